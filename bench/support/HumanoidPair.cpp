/*
 * Sets up two humanoid skeletons in the current scene and readies the default retargeter to map
 * one onto the other. Both trees are imported under the scene mutex, then one pass over the
 * graph's joints splits them by skeleton and records each joint's rotation and translation. The
 * records go to the settings node and the two joint lists to the retargeter before the mapping is
 * asked for. The result holds plain node pointers, good only while the graph keeps those nodes.
 */
#include "bench/support/HumanoidPair.h"

#include "core/Globals.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "core/values/ik/RefPostures.h"
#include "retarget/nodes/SGRetargeter.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "support/SkeletonFixtures.h"

#include <map>
#include <mutex>
#include <set>

namespace TAVO::Bench {

namespace {

// The returned value identifies the tree among the graph's joints later on. It is read from the
// first joint, so the tree must not be empty.
std::string Import(SG::SceneGraph& graph, const Testing::JointTree& tree)
{
    const std::set<std::shared_ptr<Base::BaseNode>> objects(tree.joints.begin(), tree.joints.end());
    double progress = 0.0;
    std::string text;
    graph.AddSGNodesFromBaseNodes(graph.GetCurrentScene(), objects, &progress, &text);
    return graph.GetSGNodeForBaseNode(tree.joints.front())->ValueOf<std::string>("Skeleton");
}

} // namespace

HumanoidPair MakeHumanoidPair()
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    std::scoped_lock lock(GlobalSceneMutex);
    const std::string source = Import(graph, Testing::BuildHumanoid());
    const std::string target = Import(graph, Testing::BuildHumanoid({"T_", true, 1.3, 0.8}));
    IKSolver::RefPostures rest;
    std::map<std::string, IKSolver::NamedPosture> records;
    HumanoidPair pair;
    std::vector<std::string> targets;
    for (const std::string& joint : graph.GetUUIDsOfType(ToInt(NodeType::Joint))) {
        SG::SGBaseNode* node = graph.GetSGNode(joint);
        const std::string skeleton = node->ValueOf<std::string>("Skeleton");
        // The first joint of a skeleton creates its record and later ones add to it, so the loop
        // needs no particular joint order.
        IKSolver::NamedPosture& record = records[skeleton];
        record.name = skeleton;
        record.rotations[joint] = node->ValueOf<Math::Quaternion>("Rotation");
        record.translations[joint] = Math::Vec3(node->ValueOf<double>("TransX"), node->ValueOf<double>("TransY"),
                                                node->ValueOf<double>("TransZ"));
        // Whatever is not the source counts as target, so a third skeleton in the scene would end
        // up among the targets too.
        if (skeleton != source) {
            targets.push_back(joint);
            continue;
        }
        pair.sourceIds.push_back(joint);
        pair.sourceJoints.push_back(node);
        const std::string name = node->GetObject()->GetName();
        // The limb names are matched as parts of a name, which takes in both sides; the spine must
        // match whole, so a longer name containing it stays out.
        if (name.find("Thigh") != std::string::npos || name.find("UpperArm") != std::string::npos
            || name.find("Shin") != std::string::npos || name == "Spine")
            pair.swinging.push_back(node);
    }
    for (auto& [skeleton, record] : records)
        rest.namedPostures.push_back(record);
    graph.GetSGNode(graph.GetDefaultAllSettingsNode())->SetValueOf("RestPostures", rest);
    pair.retargeter = dynamic_cast<SG::SGRetargeter*>(graph.GetSGNode(graph.GetDefaultRetargeter()));
    // Both lists are set before AutoMap, which is given no joints of its own.
    pair.retargeter->SetValueOf("Sources", pair.sourceIds);
    pair.retargeter->SetValueOf("Targets", targets);
    pair.retargeter->AutoMap();
    return pair;
}

} // namespace TAVO::Bench

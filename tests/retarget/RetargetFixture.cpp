/*
 * Builds the scene the retargeting tests share and gives them access to it by joint name. SetUp
 * must come first, since the other methods work on its Graph or its log spy; ImportPair then adds
 * the two skeletons, and MapPair goes on to save their rest poses, choose the sides and map them.
 * Nodes are handled by UUID, with NodeNamed and NameOf translating between UUIDs and names. Some
 * helpers take the scene mutex themselves, while NodeNamed, NameOf and RetargeterNode leave it to
 * the caller.
 */
#include "RetargetFixture.h"

#include "core/Globals.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "core/values/ik/RefPostures.h"
#include "scenegraph/core/SGBaseNode.h"

#include <mutex>
#include <set>

namespace TAVO::Testing {

using Math::Vec3;

// The spy is connected before the scene is made, so lines logged while making it are caught too.
// Graph is fetched after NewScene so that it points to the new scene.
void RetargetTest::SetUp()
{
    Logger = std::make_unique<Logger::TAVOLogger>();
    LogSpy = std::make_unique<QSignalSpy>(Logger.get(), &Logger::TAVOLogger::signal2log);
    SG::SceneGraph::NewScene();
    Graph = SG::SceneGraph::GetInstance();
}

std::string RetargetTest::Import(JointTree tree, const Vec3& offset)
{
    // Only the root's local translation changes, so the world transforms must be computed again
    // before the import. The joints are shared pointers: copying the tree does not copy them, and
    // the caller's joints move too.
    tree.joints.front()->SetTranslation(tree.joints.front()->GetTranslation().Add(offset));
    tree.skel->UpdateWorldTransforms();
    // The import makes the skeleton node of each root joint itself.
    const std::set<std::shared_ptr<Base::BaseNode>> objects(tree.joints.begin(), tree.joints.end());
    double progress = 0.0;
    std::string text;
    std::scoped_lock lock(GlobalSceneMutex);
    Graph->AddSGNodesFromBaseNodes(Graph->GetCurrentScene(), objects, &progress, &text);
    const SG::SGBaseNode* root = Graph->GetSGNodeForBaseNode(tree.joints.front());
    return root ? root->ValueOf<std::string>("Skeleton") : std::string();
}

void RetargetTest::ImportPair()
{
    SourceSkeleton = Import(BuildHumanoid(), Vec3());
    // Other tests count on these numbers: the chain lengths on 1.3 and 0.8, the root placement on
    // 1.3 and the offsets 2.0 and 0.5.
    TargetSkeleton = Import(BuildHumanoid({"T_", true, 1.3, 0.8}), Vec3(2.0, 0.0, 0.5));
}

void RetargetTest::MapPair()
{
    // The rest poses are saved while both skeletons still stand as imported. The steps up to
    // ChooseSides lock the scene for themselves, so the mutex is taken here only for AutoMap.
    ImportPair();
    SaveRestPoses();
    ChooseSides(JointsOf(SourceSkeleton), JointsOf(TargetSkeleton));
    std::scoped_lock lock(GlobalSceneMutex);
    RetargeterNode().AutoMap();
}

void RetargetTest::SaveRestPoses()
{
    std::scoped_lock lock(GlobalSceneMutex);
    IKSolver::RefPostures rest;
    for (const std::string& skeleton : Graph->GetUUIDsOfType(ToInt(NodeType::Skeleton))) {
        IKSolver::NamedPosture record{skeleton, {}, {}, {}};
        for (const std::string& joint : Graph->GetUUIDsOfType(ToInt(NodeType::Joint))) {
            const SG::SGBaseNode* node = Graph->GetSGNode(joint);
            // Every skeleton scans all joints of the scene and keeps its own, so each record holds
            // one skeleton's joints, keyed by UUID.
            if (node->ValueOf<std::string>("Skeleton") != skeleton)
                continue;
            record.rotations[joint] = node->ValueOf<Math::Quaternion>("Rotation");
            record.translations[joint] = Vec3(node->ValueOf<double>("TransX"), node->ValueOf<double>("TransY"),
                                              node->ValueOf<double>("TransZ"));
        }
        rest.namedPostures.push_back(std::move(record));
    }
    Graph->GetSGNode(Graph->GetDefaultAllSettingsNode())->SetValueOf("RestPostures", rest);
}

// Returns the first node whose object has this name, so joint names must differ across both
// skeletons, which the "T_" prefix ensures. An unknown name records a failure and gives an empty
// string.
std::string RetargetTest::NodeNamed(const std::string& name) const
{
    for (const auto& [uuid, node] : Graph->GetSGNodeMap())
        if (node->GetObject() && node->GetObject()->GetName() == name)
            return uuid;
    ADD_FAILURE() << "no node " << name;
    return {};
}

std::string RetargetTest::NameOf(const std::string& uuid) const
{
    const SG::SGBaseNode* node = Graph->GetSGNode(uuid);
    // An unknown UUID becomes a readable text, so a failed comparison of names shows which one was
    // missing.
    return node ? node->GetObject()->GetName() : "<missing " + uuid + ">";
}

std::vector<std::string> RetargetTest::JointsOf(const std::string& skeleton) const
{
    std::scoped_lock lock(GlobalSceneMutex);
    std::vector<std::string> joints;
    for (const std::string& joint : Graph->GetUUIDsOfType(ToInt(NodeType::Joint)))
        if (Graph->GetSGNode(joint)->ValueOf<std::string>("Skeleton") == skeleton)
            joints.push_back(joint);
    return joints;
}

SG::SGRetargeter& RetargetTest::RetargeterNode() const
{
    // Looked up anew on each call, so it stays right after a test runs SetUp a second time.
    auto* node = dynamic_cast<SG::SGRetargeter*>(Graph->GetSGNode(Graph->GetDefaultRetargeter()));
    EXPECT_NE(node, nullptr);
    return *node;
}

void RetargetTest::ChooseSides(const std::vector<std::string>& sources, const std::vector<std::string>& targets)
{
    std::scoped_lock lock(GlobalSceneMutex);
    RetargeterNode().SetValueOf("Sources", sources);
    RetargeterNode().SetValueOf("Targets", targets);
}

std::vector<std::string> RetargetTest::MappingNames() const
{
    std::scoped_lock lock(GlobalSceneMutex);
    std::vector<std::string> names;
    for (const auto& [source, target] : RetargeterNode().ValueOf<Retarget::RetargetMap>("Mapping"))
        names.push_back(NameOf(source.Name) + " -> " + NameOf(target.Name));
    return names;
}

std::vector<std::string> RetargetTest::Lines() const
{
    std::vector<std::string> lines;
    // Each recorded signal is a list of its arguments, the first being the text. The oldest comes
    // first, so back() gives the newest line.
    for (const QList<QVariant>& call : *LogSpy)
        lines.push_back(call.front().toString().toStdString());
    return lines;
}

} // namespace TAVO::Testing

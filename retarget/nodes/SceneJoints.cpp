/*
 * Answers the retargeting algorithms' questions about joints by reading scene graph attributes,
 * and carries their changes back as attribute writes. Every lookup by UUID goes through Node, and
 * an unknown UUID gives a neutral result (empty, false, identity) or makes a write do nothing, so
 * callers can climb past the top of a skeleton without testing first. The temporary effector calls
 * are used in order: create an effector with its goal, solve once, delete it.
 */
#include "retarget/nodes/SceneJoints.h"

#include "scenegraph/attributes/SGBaseAttribute.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/core/TemporaryEffector.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/values/ik/IKEnums.h"

#include <map>

namespace TAVO::Retarget {

using Math::Mat4x4;
using Math::Quaternion;

// Null for an empty UUID as well as for one the graph does not know. The other methods rely on
// this for their fallback results.
SG::SGBaseNode* SceneJoints::Node(const std::string& uuid) const
{
    return uuid.empty() ? nullptr : Graph.GetSGNode(uuid);
}

bool SceneJoints::Exists(const std::string& uuid) const
{
    return Node(uuid) != nullptr;
}

// False for a missing node, so a climb that takes Parent while IsJoint holds also ends above the
// topmost node, where Parent gives an empty string.
bool SceneJoints::IsJoint(const std::string& uuid) const
{
    SG::SGBaseNode* node = Node(uuid);
    return node && node->GetType() == ToInt(NodeType::Joint);
}

std::string SceneJoints::Parent(const std::string& uuid) const
{
    SG::SGBaseNode* node = Node(uuid);
    return node ? node->ValueOf<std::string>("Parent") : std::string();
}

std::vector<std::string> SceneJoints::Children(const std::string& uuid) const
{
    return Node(uuid) ? Graph.GetChildren(uuid) : std::vector<std::string>();
}

bool SceneJoints::Visible(const std::string& uuid) const
{
    SG::SGBaseNode* node = Node(uuid);
    return node && node->ValueOf<bool>("Visible");
}

std::string SceneJoints::Skeleton(const std::string& joint) const
{
    SG::SGBaseNode* node = Node(joint);
    return node ? node->ValueOf<std::string>("Skeleton") : std::string();
}

std::string SceneJoints::Root(const std::string& skeleton) const
{
    SG::SGBaseNode* node = Node(skeleton);
    return node ? node->ValueOf<std::string>("Root") : std::string();
}

// The name comes from the wrapped object, not from an attribute. It is empty when the node has no
// object.
std::string SceneJoints::Name(const std::string& uuid) const
{
    SG::SGBaseNode* node = Node(uuid);
    return node && node->GetObject() ? node->GetObject()->GetName() : std::string();
}

// Finds the length through the nearest common ancestor: the climb from a notes the distance to
// each node above it, and the climb from b stops at the first node noted. If that ancestor is 3
// above a and 4 above b, the result is 7. The same node twice gives 0; a missing node or no common
// ancestor gives -1, which callers must tell apart from a length.
double SceneJoints::PathLength(const std::string& a, const std::string& b) const
{
    // Measured on the graph's own world transforms, which the lazy evaluation keeps current (the
    // objects' copies may lag behind). A step from or to a node without one adds nothing.
    if (!Node(a) || !Node(b))
        return -1.0;
    const auto position = [&](const std::string& uuid, Math::Vec3& at) {
        SG::SGBaseNode* node = Node(uuid);
        if (!node || !node->HasAttribute("WorldTransform"))
            return false;
        at = node->ValueOf<Mat4x4>("WorldTransform").GetTranslation();
        return true;
    };
    // Climbs from start, calling visit(node, length so far) until it returns true; the step bound
    // ends a "Parent" loop.
    const auto climb = [&](const std::string& start, const auto& visit) {
        double length = 0.0;
        std::string current = start;
        // The bound is the number of nodes in the graph, more than a climb without a loop can
        // need.
        for (std::size_t steps = 0; steps <= NodeCount() && Node(current); ++steps) {
            // The node is visited before the step above it is added, so the start itself is seen
            // with length 0.
            if (visit(current, length))
                return true;
            const std::string parent = Parent(current);
            Math::Vec3 from;
            Math::Vec3 to;
            if (position(current, from) && position(parent, to))
                length += from.Subtract(to).Length();
            current = parent;
        }
        return false;
    };
    std::map<std::string, double> above;
    // emplace fails on a node already noted, so a loop ends this climb at its first repeated node.
    climb(a, [&](const std::string& node, double length) { return !above.emplace(node, length).second; });
    double result = -1.0;
    climb(b, [&](const std::string& node, double length) {
        const auto it = above.find(node);
        if (it != above.end())
            result = length + it->second;
        // Stopping at the first hit makes it the nearest common ancestor. Going on would overwrite
        // the result with a longer way round.
        return it != above.end();
    });
    return result;
}

// The value is of no interest: reading "ForceUpdate" is what makes the node evaluate.
void SceneJoints::Refresh(const std::string& uuid)
{
    if (SG::SGBaseNode* node = Node(uuid))
        (void)node->ValueOf<bool>("ForceUpdate");
}

Mat4x4 SceneJoints::World(const std::string& uuid) const
{
    SG::SGBaseNode* node = Node(uuid);
    return node ? node->ValueOf<Mat4x4>("WorldTransform") : Mat4x4();
}

Mat4x4 SceneJoints::Local(const std::string& uuid) const
{
    SG::SGBaseNode* node = Node(uuid);
    return node ? node->ValueOf<Mat4x4>("InternalLTMatrix") : Mat4x4();
}

Quaternion SceneJoints::Rotation(const std::string& joint) const
{
    SG::SGBaseNode* node = Node(joint);
    return node ? node->ValueOf<Quaternion>("Rotation") : Quaternion();
}

// Writes the attribute only. World transforms below the joint follow when they are next read, so a
// caller can set a rotation and ask for World straight away.
void SceneJoints::SetRotation(const std::string& joint, const Quaternion& rotation)
{
    if (SG::SGBaseNode* node = Node(joint))
        node->SetValueOf("Rotation", rotation);
}

void SceneJoints::SetTranslation(const std::string& joint, const Math::Vec3& translation)
{
    if (SG::SGBaseNode* node = Node(joint)) {
        // The translation is kept as three separate scalar attributes, so it takes three writes.
        node->SetValueOf("TransX", translation.x);
        node->SetValueOf("TransY", translation.y);
        node->SetValueOf("TransZ", translation.z);
    }
}

// The interface carries the type as a plain int. It is cast here and back again in
// SetAnatomicalType, so the numbers must remain those of the enum.
int SceneJoints::AnatomicalType(const std::string& joint) const
{
    SG::SGBaseNode* node = Node(joint);
    return node ? static_cast<int>(node->ValueOf<Skeleton::AnatomicalType>("AnatomicalType")) : 0;
}

void SceneJoints::SetAnatomicalType(const std::string& joint, int type)
{
    if (SG::SGBaseNode* node = Node(joint))
        node->SetValueOf("AnatomicalType", static_cast<Skeleton::AnatomicalType>(type));
}

void SceneJoints::SetRecruitmentLevel(const std::string& joint, int level)
{
    if (SG::SGBaseNode* node = Node(joint))
        node->SetValueOf("RecruitmentLevel", static_cast<unsigned>(level));
}

// The rest postures belong to the scene's default settings node, not to a skeleton. Without that
// node the result is default constructed.
IKSolver::RefPostures SceneJoints::RestPostures() const
{
    SG::SGBaseNode* settings = Node(Graph.GetDefaultAllSettingsNode());
    return settings ? settings->ValueOf<IKSolver::RefPostures>("RestPostures") : IKSolver::RefPostures();
}

std::size_t SceneJoints::NodeCount() const
{
    return Graph.GetSGNodeMap().size();
}

// Makes an effector on the joint with the goal as its translation target. Returns an empty string
// when none could be made; otherwise the caller has to pass the UUID to DeleteTemporaryEffector
// after solving.
std::string SceneJoints::CreateTemporaryEffector(const std::string& joint, const Math::Vec3& goal)
{
    const std::string uuid = SG::CreateTmpEffector(joint);
    SG::SGBaseNode* effector = Node(uuid);
    if (!effector)
        return {};
    effector->SetValueOf("EffectorType", IKSolver::EffectorType::Both);
    effector->SetValueOf("Priority", 0);
    effector->SetValueOf("TempEffector", true);
    effector->SetValueOf("TransGoalX", goal.x);
    effector->SetValueOf("TransGoalY", goal.y);
    effector->SetValueOf("TransGoalZ", goal.z);
    return uuid;
}

// Runs one solve by forcing the IK handler to evaluate, so the effectors and their goals must be
// in place before the call. Without a default handler nothing is solved, and the caller is not
// told.
void SceneJoints::SolveIKOnce()
{
    SG::SGBaseNode* handler = Node(Graph.GetDefaultIKHandler());
    if (!handler)
        return;
    // Set before the forced evaluation so that this solve already uses it.
    handler->SetValueOf("UseRefPos", true);
    // A dirty "AllowIKRun" is the handler's request to solve at its next evaluation.
    if (auto* allow = handler->GetAttributeAs<bool>("AllowIKRun")) {
        allow->SetValue(true);
        allow->MarkDirty();
    }
    (void)handler->ValueOf<bool>("ForceUpdate");
}

// Ignores an empty or unknown UUID, so the result of a failed CreateTemporaryEffector can be
// passed in unchanged.
void SceneJoints::DeleteTemporaryEffector(const std::string& effector)
{
    if (Node(effector))
        Graph.DeleteNode(effector, true);
}

} // namespace TAVO::Retarget

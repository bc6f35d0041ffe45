// SceneGraph: creating nodes by type id through the registry of node kinds, and the display names of
// the node types.
#include "scenegraph/core/NodeKinds.h"
#include "scenegraph/core/SceneGraph.h"

#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/nodes/SGAllSettingsNode.h"
#include "scenegraph/nodes/SGAnimationLayer.h"
#include "scenegraph/nodes/SGAnimationStack.h"
#include "scenegraph/nodes/SGDiff.h"
#include "scenegraph/nodes/SGCamStore.h"
#include "scenegraph/nodes/SGCamera.h"
#include "scenegraph/nodes/SGEuler2QuatNode.h"
#include "scenegraph/nodes/SGImageOverlay.h"
#include "scenegraph/nodes/SGInterpBezierAC.h"
#include "scenegraph/nodes/SGJoint.h"
#include "scenegraph/nodes/SGLight.h"
#include "scenegraph/nodes/SGMaterial.h"
#include "scenegraph/nodes/SGMesh.h"
#include "scenegraph/nodes/SGMirroring.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGScene.h"
#include "scenegraph/nodes/SGSkel.h"
#include "scenegraph/nodes/SGSketchSpline.h"
#include "scenegraph/nodes/SGTimeLine.h"
#include "scenegraph/nodes/SGTrajectory.h"
#include "scenegraph/nodes/SGTransform.h"

#include "core/animation/Euler2QuatNode.h"
#include "core/animation/Trajectory.h"
#include "core/objectmodel/animation/AnimationLayer.h"
#include "core/objectmodel/animation/AnimationStack.h"
#include "core/objectmodel/animation/TimeLine.h"
#include "core/objectmodel/base/Transform.h"
#include "core/objectmodel/camera/Camera.h"
#include "core/objectmodel/mesh/Material.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/scene/ImageOverlay.h"
#include "core/objectmodel/scene/Light.h"
#include "core/objectmodel/scene/Mirroring.h"
#include "core/objectmodel/scene/Scene.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/objectmodel/skeleton/Skel.h"
#include "core/objectmodel/sketch/SketchSpline.h"

#include <spdlog/spdlog.h>

#include <array>
#include <cstddef>
#include <memory>

namespace TAVO::SG {

namespace {
// LAST counts as a slot of its own, hence the + 1: arrays of this size can be indexed by each id
// from 0 up to and including LAST.
constexpr int NodeTypeCount = ToInt(NodeType::LAST) + 1;

// Indexed by type id, so the order must follow the NodeType values. A surplus name fails to
// compile, but a missing one compiles and leaves a null pointer at the end, so a new enum value
// needs its name at the matching position here.
constexpr std::array<const char*, NodeTypeCount> NodeTypeNames = {
    "None",           "Node",           "Transform",         "Joint",          "Skeleton",
    "IKHandler",      "IKEffector",     "IKPositionEffector", "IKOrientationEffector", "Camera",
    "Light",          "Diff",           "SketchSpline",      "InterpSpline",   "InterpBezierAC",
    "Bone",           "Tangent",        "CamStore",          "SketchSolver",   "Mesh",
    "Material",       "Pin",            "AnimationLayer",    "TimeLine",       "Key",
    "AllSettingsNode", "Euler2QuatNode", "ImageOverlay",     "RefPos",         "CP",
    "Trajectory",     "AnimationStack", "Scene",             "Retargeter",     "RetargetLine",
    "RetargetLineStart", "RetargetLineEnd", "Mirroring",     "Skinning",       "LAST",
};

// Node and Transform take their type id from the factory.
template <class ObjectClass>
std::shared_ptr<Base::BaseNode> MakeTypedObject(const std::string& name, int typeId)
{
    // Passes the id on to the constructor, where MakeObject drops it because its classes set their
    // own.
    return std::make_shared<ObjectClass>(name, typeId);
}

using KindTable = std::array<NodeKind, NodeTypeCount>;

// Overwrites the whole slot, so a second entry for a type replaces the first. The name comes from
// NodeTypeNames rather than from the caller. The index is not checked here: RegisterNodeKind tests
// the range before calling, and the built-in table passes enum constants.
void Enter(KindTable& table, NodeType type, ObjectMaker makeObject, NodeMaker makeNode)
{
    table[static_cast<std::size_t>(ToInt(type))] = {type, NodeTypeNames[static_cast<std::size_t>(ToInt(type))],
                                                     makeObject, makeNode};
}

// The kinds whose node classes live in this library.
KindTable SceneGraphKinds()
{
    // Value-initialised, so a slot without an entry below keeps null makers, which FindNodeKind
    // reports as not registered. IKHandler, for one, has a name but no makers until a
    // RegisterNodeKind call supplies them.
    KindTable table{};
    // Node, Diff, CamStore and AllSettingsNode share the plain object maker; what tells them apart
    // is the node class around the object.
    Enter(table, NodeType::Node, ObjectModel::MakePlainNode, MakeNode<SGNode>);
    Enter(table, NodeType::Transform, MakeTypedObject<Base::Transform>, MakeNode<SGTransform>);
    Enter(table, NodeType::Joint, MakeObject<Skeleton::Joint>, MakeNode<SGJoint>);
    Enter(table, NodeType::Skeleton, MakeObject<Skeleton::Skel>, MakeNode<SGSkel>);
    Enter(table, NodeType::Camera, MakeObject<SceneObj::Camera>, MakeNode<SGCamera>);
    Enter(table, NodeType::Light, MakeObject<SceneObj::Light>, MakeNode<SGLight>);
    Enter(table, NodeType::Diff, ObjectModel::MakePlainNode, MakeNode<SGDiff>);
    Enter(table, NodeType::SketchSpline, MakeObject<Sketch::SketchSpline>, MakeNode<SGSketchSpline>);
    Enter(table, NodeType::InterpBezierAC, MakeObject<Animation::InterpBezierAC<double>>, MakeNode<SGInterpBezierAC<double>>);
    Enter(table, NodeType::CamStore, ObjectModel::MakePlainNode, MakeNode<SGCamStore>);
    Enter(table, NodeType::Mesh, MakeObject<SceneObj::Mesh>, MakeNode<SGMesh>);
    Enter(table, NodeType::Material, MakeObject<SceneObj::Material>, MakeNode<SGMaterial>);
    Enter(table, NodeType::AnimationLayer, MakeObject<Animation::AnimationLayer>, MakeNode<SGAnimationLayer>);
    Enter(table, NodeType::TimeLine, MakeObject<Animation::TimeLine>, MakeNode<SGTimeLine>);
    Enter(table, NodeType::AllSettingsNode, ObjectModel::MakePlainNode, MakeNode<SGAllSettingsNode>);
    Enter(table, NodeType::Euler2QuatNode, MakeObject<Animation::Euler2QuatNode>, MakeNode<SGEuler2QuatNode>);
    Enter(table, NodeType::ImageOverlay, MakeObject<SceneObj::ImageOverlay>, MakeNode<SGImageOverlay>);
    Enter(table, NodeType::Trajectory, MakeObject<Animation::Trajectory>, MakeNode<SGTrajectory>);
    Enter(table, NodeType::AnimationStack, MakeObject<Animation::AnimationStack>, MakeNode<SGAnimationStack>);
    Enter(table, NodeType::Scene, MakeObject<SceneObj::Scene>, MakeNode<SGScene>);
    Enter(table, NodeType::Mirroring, MakeObject<SceneObj::Mirroring>, MakeNode<SGMirroring>);
    return table;
}

KindTable& Kinds()
{
    // Built on the first call, so registration works at whatever point of start-up it comes, with
    // the built-in kinds entered before the new one. The language guards this initialisation
    // against concurrent first calls, but not later writes to the table.
    static KindTable table = SceneGraphKinds();
    return table;
}

bool InRange(int typeId)
{
    // Accepts None and LAST as well, since both have a slot and a name; RegisterNodeKind turns
    // those two away itself.
    return typeId >= 0 && typeId < NodeTypeCount;
}

// Creating these changes what the renderer draws.
constexpr std::array<NodeType, 5> StructureChangeTypes = {NodeType::Joint, NodeType::IKEffector, NodeType::Camera,
                                                          NodeType::SketchSpline, NodeType::Mesh};
} // namespace

void RegisterNodeKind(NodeType type, ObjectMaker makeObject, NodeMaker makeNode)
{
    // Validation comes before the table is touched, so a refused call leaves an earlier
    // registration of that type in force. Logging a bad id is fine, because NodeTypeName answers
    // out-of-range ids with a fixed text.
    const int typeId = ToInt(type);
    if (!InRange(typeId) || type == NodeType::None || type == NodeType::LAST || !makeObject || !makeNode) {
        spdlog::error("RegisterNodeKind: refused kind {} ({})", NodeTypeName(typeId), typeId);
        return;
    }
    Enter(Kinds(), type, makeObject, makeNode);
}

// The pointer leads into the static table, so it stays valid until program exit and must not be
// deleted. Registering the same type again changes the entry it points to in place.
const NodeKind* FindNodeKind(int typeId)
{
    if (!InRange(typeId))
        return nullptr;
    const NodeKind& kind = Kinds()[static_cast<std::size_t>(typeId)];
    // An in-range slot still counts as unregistered unless both makers are set, so callers may
    // call either one without a further null check.
    return kind.MakeObject && kind.MakeNode ? &kind : nullptr;
}

const char* NodeTypeName(int typeId)
{
    return InRange(typeId) ? NodeTypeNames[static_cast<std::size_t>(typeId)] : "NO TYPE DETECTED";
}

// Decides whether AddMadeNode signals a structure change after adding a node: a Mesh does, a Light
// does not. Removal goes by a separate, longer list in NodeDeletion.cpp, so a new drawable type
// may need an entry in both.
bool SceneGraph::IsStructureChangeType(int nodeType)
{
    for (NodeType type : StructureChangeTypes) {
        if (nodeType == ToInt(type))
            return true;
    }
    return false;
}

bool SceneGraph::HasNodeClass(int nodeType)
{
    return FindNodeKind(nodeType) != nullptr;
}

std::string SceneGraph::GetNodeTypeName(int nodeType)
{
    return NodeTypeName(nodeType);
}

namespace {
// The creating methods go through this, so an unregistered type is logged in one place and they
// only have to return an empty result. HasNodeClass asks FindNodeKind directly and therefore logs
// nothing.
const NodeKind* RequireKind(int nodeType)
{
    const NodeKind* kind = FindNodeKind(nodeType);
    if (!kind)
        spdlog::critical("No node kind registered for {} ({}): nothing created", NodeTypeName(nodeType), nodeType);
    return kind;
}
} // namespace

// Makes the object first and then takes the same path as an imported object. An unregistered type
// returns an empty UUID before an object is made.
std::string SceneGraph::CreateNode(int nodeType, std::string name, bool quiet)
{
    const NodeKind* kind = RequireKind(nodeType);
    if (!kind)
        return {};
    return CreateSGNodeFromBaseNode(nodeType, kind->MakeObject(name, nodeType), quiet);
}

// Wraps an object that already exists, as the import does with each object's own GetType(). The
// node class follows nodeType alone; it is not compared with the object's type, so the caller must
// pass a matching pair.
std::string SceneGraph::CreateSGNodeFromBaseNode(int nodeType, std::shared_ptr<Base::BaseNode> object, bool quiet)
{
    const NodeKind* kind = RequireKind(nodeType);
    if (!kind)
        return {};
    return AddMadeNode(std::unique_ptr<SGBaseNode>(kind->MakeNode(std::move(object))), quiet);
}

// Stops short of AddMadeNode: the node is not added to the graph, no signal goes out, and the
// caller owns the result. NodeArchiveAccess::Adopt requires a node in this unregistered state.
std::unique_ptr<SGBaseNode> SceneGraph::MakeUnregisteredNode(int nodeType, std::string name)
{
    const NodeKind* kind = RequireKind(nodeType);
    if (!kind)
        return nullptr;
    return std::unique_ptr<SGBaseNode>(kind->MakeNode(kind->MakeObject(name, nodeType)));
}

std::string SceneGraph::AddMadeNode(std::unique_ptr<SGBaseNode> made, bool quiet)
{
    if (!made)
        return {};
    // The registry owns its nodes from here on.
    SGBaseNode* node = made.release();
    // Registration precedes the signal, so whatever reacts to SGStructureChanged can already find
    // the node.
    AddNode(node);
    // Copied before the signal, so the returned UUID does not depend on the node outliving the
    // slots that run during the emit.
    std::string uuid = node->GetUUID();
    if (!quiet && IsStructureChangeType(node->GetType()))
        emit SGStructureChanged();
    return uuid;
}

} // namespace TAVO::SG

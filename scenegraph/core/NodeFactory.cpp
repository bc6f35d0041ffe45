// SceneGraph: creating nodes by type id, and the display names of the node types.
#include "scenegraph/core/SceneGraph.h"

#include "scenegraph/core/ObjectModelBridge.h"
#include "core/animation/Trajectory.h"
#include "core/objectmodel/sketch/SketchSpline.h"
#include "scenegraph/nodes/SGNode.h"
#include "scenegraph/nodes/SGSketchSpline.h"
#include "scenegraph/nodes/SGTrajectory.h"

#include <array>
#include <cstdint>

namespace TAVO::SG {

namespace {
using ObjectMaker = std::shared_ptr<Base::BaseNode> (*)(const std::string& name, int typeId);
using NodeMaker = SGBaseNode* (*)(std::shared_ptr<Base::BaseNode> object);

template <class NodeClass>
SGBaseNode* MakeNode(std::shared_ptr<Base::BaseNode> object)
{
    return new NodeClass(std::move(object));
}

template <class ObjectClass>
std::shared_ptr<Base::BaseNode> MakeObjectOf(const std::string& name, int)
{
    return std::make_shared<ObjectClass>(name);
}

// One row per NodeType id: its name, the object CreateNode makes, the wrapper class. A type without
// a wrapper has no node. Node classes join their row as they are built.
struct NodeKind {
    const char* Name;
    ObjectMaker MakeObject = nullptr;
    NodeMaker MakeWrapper = nullptr;
};

constexpr int NodeTypeCount = 40;

const std::array<NodeKind, NodeTypeCount> NodeKinds = {{
    {"None"},
    {"Node", ObjectModel::MakePlainNode, MakeNode<SGNode>},
    {"Transform"},
    {"Joint"},
    {"Skeleton"},
    {"IKHandler"},
    {"IKEffector"},
    {"IKPositionEffector"},
    {"IKOrientationEffector"},
    {"Camera"},
    {"Light"},
    {"Diff"},
    {"SketchSpline", MakeObjectOf<IKSolver::SketchSpline>, MakeNode<SGSketchSpline>},
    {"InterpSpline"},
    {"InterpBezierAC"},
    {"Bone"},
    {"Tangent"},
    {"CamStore"},
    {"SketchSolver"},
    {"Mesh"},
    {"Material"},
    {"Pin"},
    {"AnimationLayer"},
    {"TimeLine"},
    {"Key"},
    {"AllSettingsNode"},
    {"Euler2QuatNode"},
    {"ImageOverlay"},
    {"RefPos"},
    {"CP"},
    {"Trajectory", MakeObjectOf<Math::Trajectory>, MakeNode<SGTrajectory>},
    {"AnimationStack"},
    {"Scene"},
    {"Retargeter"},
    {"RetargetLine"},
    {"RetargetLineStart"},
    {"RetargetLineEnd"},
    {"Mirroring"},
    {"Skinning"},
    {"LAST"},
}};

const NodeKind* FindKind(int nodeType)
{
    if (nodeType < 0 || nodeType >= NodeTypeCount)
        return nullptr;
    return &NodeKinds[static_cast<std::size_t>(nodeType)];
}

// Joint (3), IKEffector (6), Camera (9), SketchSpline (12) and Mesh (19): their creation changes what
// the renderer draws.
constexpr std::uint32_t StructureChangeMask = 0x81248;
} // namespace

bool SceneGraph::IsStructureChangeType(int nodeType)
{
    return nodeType >= 0 && nodeType <= 19 && ((StructureChangeMask >> nodeType) & 1u) != 0;
}

std::string SceneGraph::GetNodeTypeName(int nodeType)
{
    const NodeKind* kind = FindKind(nodeType);
    return kind ? kind->Name : "NO TYPE DETECTED";
}

std::string SceneGraph::CreateNode(int nodeType, std::string name, bool quiet)
{
    const NodeKind* kind = FindKind(nodeType);
    if (!kind || !kind->MakeObject || !kind->MakeWrapper)
        return {};
    return CreateSGNodeFromBaseNode(nodeType, kind->MakeObject(name, nodeType), quiet);
}

std::string SceneGraph::CreateSGNodeFromBaseNode(int nodeType, std::shared_ptr<Base::BaseNode> object, bool quiet)
{
    const NodeKind* kind = FindKind(nodeType);
    if (!kind || !kind->MakeWrapper)
        return {};
    SGBaseNode* node = kind->MakeWrapper(std::move(object));
    AddNode(node);
    std::string uuid = node->GetUUID();
    if (!quiet) {
        if (SGBaseNode* created = GetSGNode(uuid); created && IsStructureChangeType(created->GetType()))
            emit SGStructureChanged();
    }
    return uuid;
}

} // namespace TAVO::SG

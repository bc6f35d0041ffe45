// SceneGraph: creating nodes by type id, and the display names of the node types.
#include "scenegraph/core/SceneGraph.h"

#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/nodes/SGAllSettingsNode.h"
#include "scenegraph/nodes/SGAnimationLayer.h"
#include "scenegraph/nodes/SGAnimationStack.h"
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
#include "scenegraph/nodes/SGRetargeter.h"
#include "scenegraph/nodes/SGScene.h"
#include "scenegraph/nodes/SGSkel.h"
#include "scenegraph/nodes/SGSketchSpline.h"
#include "scenegraph/nodes/SGSkinning.h"
#include "scenegraph/nodes/SGTimeLine.h"
#include "scenegraph/nodes/SGTrajectory.h"
#include "scenegraph/nodes/SGTransform.h"

#include "ik/handler/IKHandler.h"
#include "ik/nodes/SGIKEffector.h"
#include "ik/nodes/SGIKHandler.h"
#include "ik/nodes/SGRefPos.h"
#include "ik/nodes/SGSketchSolver.h"
#include "ik/sketch/SketchSolver.h"

#include "core/animation/Euler2QuatNode.h"
#include "core/animation/Trajectory.h"
#include "core/objectmodel/animation/AnimationLayer.h"
#include "core/objectmodel/animation/AnimationStack.h"
#include "core/objectmodel/animation/TimeLine.h"
#include "core/objectmodel/base/Transform.h"
#include "core/objectmodel/camera/Camera.h"
#include "core/objectmodel/ik/RefPos.h"
#include "core/objectmodel/mesh/Material.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/retarget/Retargeter.h"
#include "core/objectmodel/scene/ImageOverlay.h"
#include "core/objectmodel/scene/Light.h"
#include "core/objectmodel/scene/Mirroring.h"
#include "core/objectmodel/scene/Scene.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/objectmodel/skeleton/Skel.h"
#include "core/objectmodel/sketch/SketchSpline.h"
#include "core/objectmodel/skinning/TAVOSkinning.h"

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

// Object classes that set their own type id.
template <class ObjectClass>
std::shared_ptr<Base::BaseNode> MakeObject(const std::string& name, int)
{
    return std::make_shared<ObjectClass>(name);
}

// Node and Transform take their type id from the factory.
template <class ObjectClass>
std::shared_ptr<Base::BaseNode> MakeTypedObject(const std::string& name, int typeId)
{
    return std::make_shared<ObjectClass>(name, typeId);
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
    {"Transform", MakeTypedObject<Base::Transform>, MakeNode<SGTransform>},
    {"Joint", MakeObject<Skeleton::Joint>, MakeNode<SGJoint>},
    {"Skeleton", MakeObject<Skeleton::Skel>, MakeNode<SGSkel>},
    {"IKHandler", MakeObject<IKSolver::IKHandler>, MakeNode<SGIKHandler>},
    {"IKEffector", SGIKEffector::MakeObject, MakeNode<SGIKEffector>},
    {"IKPositionEffector"},
    {"IKOrientationEffector"},
    {"Camera", MakeObject<Math::Camera>, MakeNode<SGCamera>},
    {"Light", MakeObject<SceneObj::Light>, MakeNode<SGLight>},
    {"Diff"},
    {"SketchSpline", MakeObject<Sketch::SketchSpline>, MakeNode<SGSketchSpline>},
    {"InterpSpline"},
    {"InterpBezierAC", MakeObject<Math::InterpBezierAC<double>>, MakeNode<SGInterpBezierAC<double>>},
    {"Bone"},
    {"Tangent"},
    {"CamStore", ObjectModel::MakePlainNode, MakeNode<SGCamStore>},
    {"SketchSolver", MakeObject<Sketch::SketchSolver>, MakeNode<SGSketchSolver>},
    {"Mesh", MakeObject<SceneObj::Mesh>, MakeNode<SGMesh>},
    {"Material", MakeObject<SceneObj::Material>, MakeNode<SGMaterial>},
    {"Pin"},
    {"AnimationLayer", MakeObject<Animation::AnimationLayer>, MakeNode<SGAnimationLayer>},
    {"TimeLine", MakeObject<Animation::TimeLine>, MakeNode<SGTimeLine>},
    {"Key"},
    {"AllSettingsNode", ObjectModel::MakePlainNode, MakeNode<SGAllSettingsNode>},
    {"Euler2QuatNode", MakeObject<Math::Euler2QuatNode>, MakeNode<SGEuler2QuatNode>},
    {"ImageOverlay", MakeObject<SceneObj::ImageOverlay>, MakeNode<SGImageOverlay>},
    {"RefPos", MakeObject<IKSolver::RefPos>, MakeNode<SGRefPos>},
    {"CP"},
    {"Trajectory", MakeObject<Math::Trajectory>, MakeNode<SGTrajectory>},
    {"AnimationStack", MakeObject<Animation::AnimationStack>, MakeNode<SGAnimationStack>},
    {"Scene", MakeObject<SceneObj::Scene>, MakeNode<SGScene>},
    {"Retargeter", MakeObject<Retarget::Retargeter>, MakeNode<SGRetargeter>},
    {"RetargetLine"},
    {"RetargetLineStart"},
    {"RetargetLineEnd"},
    {"Mirroring", MakeObject<SceneObj::Mirroring>, MakeNode<SGMirroring>},
    {"Skinning", MakeObject<Skinning::TAVOSkinning>, MakeNode<SGSkinning>},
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

bool SceneGraph::HasNodeClass(int nodeType)
{
    const NodeKind* kind = FindKind(nodeType);
    return kind && kind->MakeObject && kind->MakeWrapper;
}

std::string SceneGraph::GetNodeTypeName(int nodeType)
{
    const NodeKind* kind = FindKind(nodeType);
    return kind ? kind->Name : "NO TYPE DETECTED";
}

std::string SceneGraph::CreateNode(int nodeType, std::string name, bool quiet)
{
    if (!HasNodeClass(nodeType))
        return {};
    return CreateSGNodeFromBaseNode(nodeType, FindKind(nodeType)->MakeObject(name, nodeType), quiet);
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

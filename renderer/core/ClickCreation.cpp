// Creation by clicking: in the create-joints mode each left click adds a joint to a skeleton (the
// first starts a skeleton, or continues from a joint under the mouse), in the create-transforms mode
// each click adds a transform (or makes the transform under the mouse the next parent). New nodes sit
// where the mouse ray meets the plane through their parent facing the camera; with X mirroring a node
// off the mirror plane gets a twin under its parent's partner. Render thread, inside the frame.
#include "renderer/core/TAVORenderer.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/camera/Camera.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/objectmodel/skeleton/Skel.h"
#include "core/utils/Geometry.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/renderables/BaseRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <cmath>
#include <iostream>

namespace TAVO::Renderer {

using SG::SceneGraph;
using SG::SGBaseNode;

namespace {

// Name counters for the whole program run; the joint counter starts again for every new skeleton.
int SkeletonNameCounter = 1;
int SceneNameCounter = 1;
int JointNameCounter = 1;
int TransformNameCounter = 1;

// Null when there is no default camera node or its object is not a Camera; the callers then give
// up on the click position or the pick.
SceneObj::Camera* DefaultCamera()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* node = graph->GetSGNode(graph->GetDefaultCamera());
    return node ? dynamic_cast<SceneObj::Camera*>(node->GetObject().get()) : nullptr;
}

// The node's current world matrix, when it has one.
bool WorldOf(const std::string& nodeId, Mat4x4& world)
{
    // On false `world` is left untouched, so a caller must test the result before using it.
    SGBaseNode* node = SceneGraph::GetInstance()->GetSGNode(nodeId);
    if (!node || !node->HasAttribute("WorldTransform"))
        return false;
    world = node->ValueOf<Mat4x4>("WorldTransform");
    return true;
}

// A node that is missing or has no "WorldTransform" counts as standing at the origin. The first
// click of a creation relies on this, as it has no parent yet.
Vec3 WorldPosition(const std::string& nodeId)
{
    Mat4x4 world;
    return WorldOf(nodeId, world) ? world.GetTranslation() : Vec3();
}

// parent "Self" → child "Parent", and the parent's world into the child when it has one.
void HangBelow(const std::string& parent, const std::string& child)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    graph->ConnectByName(parent, "Self", child, "Parent", true);
    SGBaseNode* node = graph->GetSGNode(parent);
    // A parent without a world matrix still becomes the "Parent", but the child's
    // "ParentWorldTransform" is then not connected to it.
    if (node && node->HasAttribute("WorldTransform"))
        graph->ConnectByName(parent, "WorldTransform", child, "ParentWorldTransform", true);
}

} // namespace

// Intersects the mouse ray with the plane through the node whose normal is the viewing direction,
// so the new point lies as deep in the view as its parent. With the eye at (0, 0, 10) looking at
// the origin and a parent at z = 3, each click lands on z = 3. Only the translation of the result
// is filled in; without a camera it stays a default matrix.
Mat4x4 TAVORenderer::GetClickPointOnViewPlane(const std::string& nodeId)
{
    Mat4x4 result;
    SceneObj::Camera* camera = DefaultCamera();
    if (!camera)
        return result;
    const Vec3 q = WorldPosition(nodeId);
    Vec3 normal = camera->GetTarget().Subtract(camera->GetEye());
    normal.Normalize();
    const Vec3 origin = camera->GetPickRayOrigin(_MouseX, _MouseY, _Width, _Height);
    const Vec3 direction = camera->GetPickRayDirection(_MouseX, _MouseY, _Width, _Height);
    const double t = Common::RayPlaneIntersection(q, normal, origin, direction);
    const Vec3 p = origin.Add(direction.Scale(t));
    result.m[12] = p.x, result.m[13] = p.y, result.m[14] = p.z;
    return result;
}

// Reflects the node's offset from a reference point in X and returns the first node of the same
// kind that stands there, or an empty id. With the reference at (1, 0, 0), a node at (3, 5, 0) has
// the offset (2, 5, 0), so its opposite is looked for at (-1, 5, 0). A node on the mirror plane
// can match itself, and the twin then hangs below the same parent.
std::string TAVORenderer::FindOppositeNode(const std::string& nodeId, double tolerance, bool transforms)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    const auto all = graph->GetUUIDsOfType(ToInt(transforms ? NodeType::Transform : NodeType::Joint));
    std::cout << "allJntUUIDs Size: " << all.size() << "\n";
    SGBaseNode* node = graph->GetSGNode(nodeId);
    if (!node)
        return {};
    // Stays at the origin when a joint's "Skeleton" leads to no node.
    Vec3 reference;
    if (transforms) {
        std::string top = nodeId;
        // Bounded by the node count: a damaged "Parent" loop must not hang the frame.
        for (std::size_t step = 0; step < all.size(); ++step) {
            SGBaseNode* parent = graph->GetSGNode(graph->GetSGNode(top)->ValueOf<std::string>("Parent"));
            // The climb ends at the first parent that is not a transform, such as a scene, so the
            // reference is the topmost transform of the chain.
            if (!parent || parent->GetType() != ToInt(NodeType::Transform))
                break;
            top = parent->GetUUID();
        }
        reference = WorldPosition(top);
    } else if (SGBaseNode* skeleton = graph->GetSGNode(node->ValueOf<std::string>("Skeleton"))) {
        // Joints are mirrored about the X position of their skeleton's root, not about the world's
        // X = 0.
        reference = WorldPosition(skeleton->ValueOf<std::string>("Root"));
    }
    Vec3 g = WorldPosition(nodeId).Subtract(reference);
    g.x = -g.x;
    for (const std::string& candidate : all) {
        const Vec3 w = WorldPosition(candidate).Subtract(reference);
        // The tolerance grows with the display scale. The first candidate within it is taken, in
        // list order, even if a later one is nearer.
        if (g.Subtract(w).Length() < tolerance * RenderableDisplayScale) {
            SGBaseNode* found = graph->GetSGNode(candidate);
            std::cout << "Opposite : " << (found ? found->GetObject()->GetName() : std::string()) << "\n";
            return candidate;
        }
    }
    return {};
}

// Returns the node id of the last renderable of this kind that the mouse ray hits, in the order of
// _Renderables, or an empty id.
std::string TAVORenderer::PickLastOfKind(int kind)
{
    SceneObj::Camera* camera = DefaultCamera();
    if (!camera)
        return {};
    camera->ComputePickRay(_MouseX, _MouseY, _Width, _Height);
    const Vec3 origin = camera->GetPickRayOrigin(_MouseX, _MouseY, _Width, _Height);
    const Vec3 direction = camera->GetPickRayDirection(_MouseX, _MouseY, _Width, _Height);
    // The mouse position as fractions of the viewport, 0.5 and 0.5 at its middle, handed to
    // PickRay along with the ray.
    const double fx = static_cast<double>(_MouseX) / _Width, fy = static_cast<double>(_MouseY) / _Height;
    std::string picked;
    for (BaseRenderable* r : _Renderables) {
        // Set again for each renderable, so the hits are not compared by distance.
        double distance = 1000000.0;
        if (r->GetObjectTypeId() == kind && r->PickRay(origin, direction, &distance, fx, fy))
            picked = r->GetNodeID();
    }
    return picked;
}

// Creates the node, adds it to the store point, sets its local values and only then connects it to
// its parent. The translation must already be in the parent's space. `anatomicalType` and
// `skeleton` matter only for joints. Returns an empty id when the node could not be made.
std::string TAVORenderer::MakeCreatedNode(int kind, const std::string& name, const std::string& parent,
                                          const Vec3& translation, int anatomicalType, const std::string& skeleton)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    const std::string id = graph->CreateNode(kind, name, false);
    SGBaseNode* node = graph->GetSGNode(id);
    if (!node)
        return {};
    graph->AddNewNodeToStorePoint(id);
    if (kind == ToInt(NodeType::Joint)) {
        node->SetValueOf("Skeleton", skeleton);
        node->SetValueOf("AnatomicalType", static_cast<Skeleton::AnatomicalType>(anatomicalType));
    }
    node->SetValueOf("TransX", translation.x);
    node->SetValueOf("TransY", translation.y);
    node->SetValueOf("TransZ", translation.z);
    for (const char* scale : {"ScaleX", "ScaleY", "ScaleZ"})
        node->SetValueOf(scale, 1.0);
    HangBelow(parent, id);
    return id;
}

// Handles one click of the create-joints mode. _CreationNodeID holds the skeleton being built and
// _JointCreationID the joint the next one hangs from; both carry over from click to click. A click
// on an existing joint, possible only while no skeleton is chosen, selects it and creates nothing.
void TAVORenderer::UpdateJointCreation()
{
    if (!LeftJustPressed())
        return;
    SceneGraph* graph = SceneGraph::GetInstance();
    // Taken before _JointCreationID changes below, because the plane has to pass through the
    // parent of this click.
    const Vec3 w = GetClickPointOnViewPlane(_JointCreationID).GetTranslation();
    std::string picked;
    // Once a skeleton is under way joints are no longer picked, so a click on top of one adds a
    // new joint there.
    if (_CreationNodeID.empty())
        picked = PickLastOfKind(ToInt(NodeType::Joint));
    // The picked joint's skeleton becomes the one to continue, which also keeps the block below
    // from starting a new one.
    if (!picked.empty())
        if (SGBaseNode* joint = graph->GetSGNode(picked))
            _CreationNodeID = joint->ValueOf<std::string>("Skeleton");
    Vec3 g = w;
    // Brings the world point into the parent's space: below an unrotated, unscaled parent at (2,
    // 0, 0), a click at (5, 1, 0) becomes (3, 1, 0). Without a parent matrix the world point is
    // used as it is.
    if (Mat4x4 parentWorld; WorldOf(_JointCreationID, parentWorld))
        g = w.MultiplyMat4x4(parentWorld.Inverse());
    // The mirror flips X in the parent's space, and the result is later used as a translation
    // below the partner.
    Vec3 mirrored = g;
    mirrored.x = -mirrored.x;

    bool root = false;
    if (_CreationNodeID.empty()) {
        const std::string name = "NewSkeleton" + std::to_string(SkeletonNameCounter++);
        JointNameCounter = 1;
        auto skel = std::make_shared<Skeleton::Skel>(name);
        // Read after the increment above, so the skeleton named "NewSkeleton1" gets the id 2.
        skel->SetSkelID(SkeletonNameCounter);
        _CreationNodeID = graph->CreateSGNodeFromBaseNode(ToInt(NodeType::Skeleton), skel, false);
        graph->AddNewNodeToStorePoint(_CreationNodeID);
        if (_SkelNewScene) {
            const std::string scene =
                graph->CreateNode(ToInt(NodeType::Scene), "NewScene" + std::to_string(SceneNameCounter), false);
            graph->ConnectByName(graph->GetRootUUID(), "Self", scene, "Parent", true);
            graph->AddNewNodeToStorePoint(scene);
            ++SceneNameCounter;
            graph->ConnectByName(scene, "Self", _CreationNodeID, "Parent", true);
        } else {
            graph->ConnectByName(graph->GetCurrentScene(), "Self", _CreationNodeID, "Parent", true);
        }
        // The root joint hangs below the current scene, not below the skeleton node; the skeleton
        // reaches it through "Root", connected further down.
        _JointCreationID = graph->GetCurrentScene();
        root = true;
    }
    if (picked.empty()) {
        const std::string parent = _JointCreationID;
        const std::string joint = MakeCreatedNode(ToInt(NodeType::Joint), "Joint" + std::to_string(JointNameCounter++),
                                                  parent, g, root ? 2 : 1, _CreationNodeID);
        SGBaseNode* skeleton = graph->GetSGNode(_CreationNodeID);
        SGBaseNode* parentNode = graph->GetSGNode(parent);
        // The offset from the skeleton's root, the same reference FindOppositeNode uses for
        // joints.
        Vec3 d = w.Subtract(WorldPosition(skeleton ? skeleton->ValueOf<std::string>("Root") : std::string()));
        // 2 * |d.x| is the distance between a joint and its twin, so a pair that would nearly
        // coincide is not made: at display scale 1 an offset of 0.03 gives a twin and 0.02 does
        // not. The parent must be a joint, which rules out a twin for a root hung below a scene.
        if (_UseXMirror && 2.0 * std::abs(d.x) > 0.05 * RenderableDisplayScale && parentNode &&
            parentNode->GetType() == ToInt(NodeType::Joint)) {
            const std::string partner = FindOppositeNode(parent, 0.05, false);
            if (!partner.empty())
                MakeCreatedNode(ToInt(NodeType::Joint), "Joint" + std::to_string(JointNameCounter++), partner, mirrored,
                                1, _CreationNodeID);
        }
        // The chain goes on from the clicked joint; the twin is found again by position when the
        // next joint needs a partner.
        _JointCreationID = joint;
        if (root)
            graph->ConnectByName(joint, "Self", _CreationNodeID, "Root", true);
    } else {
        _JointCreationID = picked;
    }
    // Brings the skeleton object in line with the graph. It comes after "Root" is connected, since
    // the root joint is looked up through that attribute; without a root the step is skipped.
    if (SGBaseNode* skeleton = graph->GetSGNode(_CreationNodeID))
        if (auto skel = std::dynamic_pointer_cast<Skeleton::Skel>(skeleton->GetObject())) {
            SGBaseNode* rootNode = graph->GetSGNode(skeleton->ValueOf<std::string>("Root"));
            if (auto rootJoint = rootNode ? std::dynamic_pointer_cast<Skeleton::Joint>(rootNode->GetObject()) : nullptr) {
                skel->SetRootAndRefresh(rootJoint);
                skel->UpdateWorldTransforms();
                skel->UpdateWorld(rootNode->ValueOf<Mat4x4>("ParentWorldTransform"));
            }
        }
    _StructureChanged = true;
    _PoseChanged = true;
    // Called once at the end, after the new skeleton, scene, joint and twin have been added, so
    // that one click makes one store point.
    graph->CreateStorePoint();
    emit graph->UpdateGUISignal(false);
    emit graph->TreeModelStructureChanged();
}

// Handles one click of the create-transforms mode, with _TransformCreationID as the parent for the
// next node. There is no skeleton to keep in step, so after the node and its possible twin only
// the flags, the store point and the signals remain.
void TAVORenderer::UpdateTransformCreation()
{
    if (!LeftJustPressed())
        return;
    SceneGraph* graph = SceneGraph::GetInstance();
    const Vec3 w = GetClickPointOnViewPlane(_TransformCreationID).GetTranslation();
    // Picks on each click, unlike the joint mode after its start, so an existing transform can
    // become the next parent at any time.
    const std::string picked = PickLastOfKind(ToInt(NodeType::Transform));
    Vec3 g = w;
    if (Mat4x4 parentWorld; WorldOf(_TransformCreationID, parentWorld))
        g = w.MultiplyMat4x4(parentWorld.Inverse());
    Vec3 mirrored = g;
    mirrored.x = -mirrored.x;
    // Comes after the conversion above: with no parent yet the click point stays in world space,
    // and the new transform is then hung below the current scene.
    if (_TransformCreationID.empty())
        _TransformCreationID = graph->GetCurrentScene();
    if (picked.empty()) {
        const std::string parent = _TransformCreationID;
        _TransformCreationID = MakeCreatedNode(ToInt(NodeType::Transform),
                                               "Transform" + std::to_string(TransformNameCounter++), parent, g, 0, {});
        SGBaseNode* parentNode = graph->GetSGNode(parent);
        // Measures from the world's X = 0, where the joint mode measures from the skeleton's root.
        // The first transform below a scene gets no twin, because its parent is not a transform.
        if (_UseXMirror && 2.0 * std::abs(w.x) > 0.05 * RenderableDisplayScale && parentNode &&
            parentNode->GetType() == ToInt(NodeType::Transform)) {
            const std::string partner = FindOppositeNode(parent, 0.05, true);
            if (!partner.empty())
                MakeCreatedNode(ToInt(NodeType::Transform), "Transform" + std::to_string(TransformNameCounter++), partner,
                                mirrored, 0, {});
        }
    } else {
        // The picked transform only becomes the next parent; no node is created by this click.
        _TransformCreationID = picked;
    }
    // Set for a mere pick as well, since both branches end here.
    _StructureChanged = true;
    _PoseChanged = true;
    graph->CreateStorePoint();
    emit graph->UpdateGUISignal(false);
    emit graph->TreeModelStructureChanged();
}

} // namespace TAVO::Renderer

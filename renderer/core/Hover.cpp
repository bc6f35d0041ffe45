// Hover: after a mouse move with no left or right button held, the renderable nearest the mouse ray
// is marked and painted in the hover colour; in the add-point mode the place on a trajectory where a
// key would go is found and marked. Render thread, inside the frame.
#include "renderer/core/TAVORenderer.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/camera/Camera.h"
#include "renderer/objects/BaseRenderObject.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/renderables/BaseRenderable.h"
#include "renderer/renderables/TrajectoryRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGTrajectory.h"

namespace TAVO::Renderer {

using SG::SceneGraph;

namespace {

// Starting value for the nearest-hit search, and also its limit: a weighted distance at or above
// it can't win.
constexpr double NoHit = 1000000.0;

// Small markers win over large objects the ray also meets.
double HoverWeight(int kind)
{
    // The factor multiplies the hit distance and the smallest product wins, so a lower factor
    // gives a higher priority. A CP at distance 50 weighs 0.5 and beats a Joint at distance 4,
    // which weighs 0.8.
    switch (static_cast<NodeType>(kind)) {
    case NodeType::CP: return 0.01;
    case NodeType::Tangent: return 0.005;
    case NodeType::Transform: return 0.05;
    case NodeType::Joint: return 0.2;
    case NodeType::RetargetLineStart:
    case NodeType::RetargetLineEnd: return 0.5;
    default: return 1.0;
    }
}

// Trajectory is listed although it can be hovered: UpdateHover handles that kind in a branch of
// its own before it asks here.
bool NeverHovered(int kind)
{
    switch (static_cast<NodeType>(kind)) {
    case NodeType::Bone:
    case NodeType::Pin:
    case NodeType::Mesh:
    case NodeType::Trajectory: return true;
    default: return false;
    }
}

} // namespace

void TAVORenderer::UpdateHover()
{
    // Returning here leaves _MouseMoved set, so a move made while a button is held is not used up
    // by this function.
    if (!_MouseMoved || _MouseLeftPressed || _MouseRightPressed)
        return;
    // Cleared before UpdateRenderableStates, so that call runs with no hovered renderable.
    // _EffectorsChanged is raised for the call and is false after it, whatever it was before.
    _HoveredRenderable = nullptr;
    _EffectorsChanged = true;
    UpdateRenderableStates();
    _EffectorsChanged = false;
    _MouseMoved = false;

    SceneGraph* graph = SceneGraph::GetInstance();
    SG::SGBaseNode* cameraNode = graph->GetSGNode(graph->GetDefaultCamera());
    auto* camera = cameraNode ? dynamic_cast<SceneObj::Camera*>(cameraNode->GetObject().get()) : nullptr;
    // Hidden before the camera test, so the marker also disappears when there is no camera to
    // build a ray from. Only a hit in the add-point pass below shows it again.
    shapes.hitMarkerSphere.SetVisible(false);
    if (!camera)
        return;
    const Vec3 origin = camera->GetPickRayOrigin(_MouseX, _MouseY, _Width, _Height);
    const Vec3 direction = camera->GetPickRayDirection(_MouseX, _MouseY, _Width, _Height);

    // The curve pick of a trajectory: the ray against small spheres around its samples.
    auto trajectoryPick = [&](BaseRenderable* r, double scale, Math::ControlPoint<Vec3>& key,
                              Math::ControlPoint<Math::Quaternion>& rotation, double& distance) {
        // A node that is absent or of another type makes the cast null, which counts as a miss.
        auto* node = dynamic_cast<SG::SGTrajectory*>(graph->GetSGNode(r->GetNodeID()));
        return node && node->SampleControlPoints(scale, origin, direction, key, rotation, distance);
    };

    if (_AddTrajCP)
        for (BaseRenderable* r : _Renderables) {
            if (r->GetObjectTypeId() != ToInt(NodeType::Trajectory))
                continue;
            Math::ControlPoint<Vec3> key;
            Math::ControlPoint<Math::Quaternion> rotation;
            double distance = 0.0;
            if (!trajectoryPick(r, RenderableDisplayScale, key, rotation, distance))
                continue;
            // Distances are not compared here: when the ray meets several trajectories, the last
            // one in list order sets the target. With no hit the earlier target stays and only the
            // marker is hidden.
            _TrajToAddID = r->GetNodeID();
            _TrajCPToAdd = key;
            _TrajRotCPToAdd = rotation;
            shapes.hitMarkerSphere.SetVisible(true);
            Mat4x4 at;
            // Elements 12 to 14 hold the translation; the rest stays identity, so the marker is
            // moved but neither turned nor scaled.
            at.m[12] = key.value.x, at.m[13] = key.value.y, at.m[14] = key.value.z;
            shapes.hitMarkerSphere.SetLocalTransform(at);
        }

    double best = NoHit;
    for (BaseRenderable* r : _Renderables) {
        // Every flag is cleared during the search and the winner's is set only after the loop, so
        // at most one renderable ends up hovered.
        r->SetHovered(false);
        const int kind = r->GetObjectTypeId();
        BaseRenderObject* object = r->GetRenderObject();
        bool hit = false;
        double d = 0.0;
        if (kind == ToInt(NodeType::Trajectory)) {
            Math::ControlPoint<Vec3> key;
            Math::ControlPoint<Math::Quaternion> rotation;
            // Uses a fifth of the scale of the add-point pick, so the mouse must be closer to the
            // curve. On a miss, the visible render object is tried instead.
            hit = trajectoryPick(r, 0.2 * RenderableDisplayScale, key, rotation, d);
            if (!hit && object && r->IsVisible()) {
                hit = object->PickRay(origin, direction);
                d = object->GetNearHit();
            }
        } else if (object && !NeverHovered(kind) && r->IsVisible()) {
            hit = object->PickRay(origin, direction);
            d = object->GetNearHit();
        }
        if (!hit)
            continue;
        const double w = d * HoverWeight(kind);
        // Zero and negative distances are rejected. The strict comparison keeps the earlier
        // renderable in the list on a tie.
        if (w > 0.0 && w < best) {
            _HoveredRenderable = r;
            best = w;
        }
    }
    // In weight paint mode without _ControlInWeightMode the winner is still stored in
    // _HoveredRenderable, but gets neither the flag nor the colour.
    const bool marking = !_WeightPaintMode || _ControlInWeightMode;
    if (marking && _HoveredRenderable && best > 0.0 && best < NoHit) {
        _HoveredRenderable->SetHovered(true);
        if (BaseRenderObject* object = _HoveredRenderable->GetRenderObject())
            object->SetColor(_HoverColor.r, _HoverColor.g, _HoverColor.b, _HoverColor.a);
        // A trajectory shows the hover on its curve line too.
        if (auto* trajectory = dynamic_cast<TrajectoryRenderable*>(_HoveredRenderable))
            trajectory->GetLine()->SetColor(_HoverColor.r, _HoverColor.g, _HoverColor.b, _HoverColor.a);
    }
    _GizmoHandler.UpdateHover(camera->GetTarget(), camera->GetEye(), camera->GetUp(), origin, direction,
                              {_HoverColor.r, _HoverColor.g, _HoverColor.b, _HoverColor.a, 0.0f});
}

} // namespace TAVO::Renderer

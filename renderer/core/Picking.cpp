// The left button and the two hit tests: what a press and a release change, the click pick (the one
// renderable nearest the mouse ray, weighted so that small handles win over large objects around
// them) and the box selection. The handlers run on the GUI thread under the controller's scene
// mutex, the hit tests inside the frame.
#include "renderer/core/TAVORenderer.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/camera/Camera.h"
#include "core/utils/Geometry.h"
#include "renderer/renderables/BaseRenderable.h"
#include "renderer/renderables/ImageOverlayRenderable.h"
#include "renderer/renderables/RetargetRenderables.h"
#include "scenegraph/attributes/SGBaseAttribute.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGTrajectory.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <mutex>

namespace TAVO::Renderer {

using SG::SceneGraph;
using SG::SGBaseNode;

namespace {

// Starting value for the nearest hit and for each renderable's own distance. A weighted distance
// has to be below it to win: a mesh hit at distance 20000 weighs 20000 * 50 = 1000000 and is not
// picked.
constexpr double NoHit = 1000000.0;

// Pick weight of a kind (the hit distance is multiplied by it), or 0 for kinds that are never picked.
double PickWeight(int kind)
{
    // The smaller product wins, so a small weight lets a kind beat nearer objects. A control point
    // at distance 100 weighs 1.0 and a mesh at distance 10 weighs 500, so the control point is
    // picked even through the mesh.
    switch (static_cast<NodeType>(kind)) {
    case NodeType::Transform: return 0.05;
    case NodeType::Joint: return 0.2;
    case NodeType::IKEffector: return 1.0;
    case NodeType::Light: return 1.0;
    case NodeType::Tangent: return 0.005;
    case NodeType::Mesh: return 50.0;
    case NodeType::ImageOverlay: return 100.0;
    case NodeType::CP: return 0.01;
    case NodeType::Trajectory: return 1.0;
    case NodeType::RetargetLine: return 1.0;
    case NodeType::RetargetLineStart: return 0.5;
    case NodeType::RetargetLineEnd: return 0.5;
    case NodeType::Mirroring: return 1.0;
    default: return 0.0;
    }
}

// Narrows the pickable kinds for the box: four kinds that a click can pick are refused here.
// Everything else follows PickWeight, so a kind that is given a weight there also becomes box
// selectable unless it is listed here.
bool BoxSelectable(int kind)
{
    switch (static_cast<NodeType>(kind)) {
    case NodeType::ImageOverlay:
    case NodeType::Trajectory:
    case NodeType::RetargetLineStart:
    case NodeType::RetargetLineEnd: return false;
    default: return PickWeight(kind) > 0.0;
    }
}

// Kinds whose nodes stash their local parameters at a press (the base of a relative edit).
bool StashesLocalParams(int kind)
{
    switch (static_cast<NodeType>(kind)) {
    case NodeType::Transform:
    case NodeType::Joint:
    case NodeType::IKEffector:
    case NodeType::Light:
    case NodeType::SketchSpline:
    case NodeType::Mesh:
    case NodeType::ImageOverlay:
    case NodeType::Trajectory:
    case NodeType::Mirroring: return true;
    default: return false;
    }
}

// The renderable's node stashes its values at its next update, and an overlay's picture follows;
// a retarget end marker takes the place of the joint it follows. The caller holds
// GlobalSceneMutex.
void RequestStashOfShownNode(SceneGraph& graph, BaseRenderable& r)
{
    const int kind = r.GetObjectTypeId();
    // The two retarget end kinds are absent from StashesLocalParams, so for them the work ends
    // with this sync and the return below.
    if (kind == ToInt(NodeType::RetargetLineStart) || kind == ToInt(NodeType::RetargetLineEnd))
        if (auto* marker = dynamic_cast<RetargetEndRenderable*>(&r))
            marker->SyncWorldTransform();
    if (!StashesLocalParams(kind))
        return;
    // A renderable whose node is not in the graph is skipped. The flag is only a request; the
    // attribute is marked dirty as well as set.
    if (SGBaseNode* node = graph.GetSGNode(r.GetNodeID())) {
        node->SetValueOf("StashLocalParams", true);
        if (SG::SGBaseAttribute* attribute = node->GetAttribute("StashLocalParams"))
            attribute->MarkDirty();
        if (auto* overlay = dynamic_cast<ImageOverlayRenderable*>(&r))
            overlay->RefreshRenderObject();
    }
}

// Looks the node up afresh at each call and may return null, which the callers test before use.
SGBaseNode* SettingsNode()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    return graph->GetSGNode(graph->GetDefaultAllSettingsNode());
}

// Works on a copy of the key list and writes the whole list back. The sort is stable and the new
// key is appended last, so among keys that compare equal it ends up behind the existing ones.
template <class T>
void SortAndAppend(SGBaseNode& node, const char* name, const Math::ControlPoint<T>& key)
{
    auto keys = node.ValueOf<Math::CPs<T>>(name);
    keys.cps.push_back(key);
    std::stable_sort(keys.cps.begin(), keys.cps.end(), Math::KnotLess<T>);
    node.SetValueOf(name, keys);
}

} // namespace

// Read once per pick or box, so that all candidates are judged by the same settings. Without a
// settings node the switches keep the defaults of PickSwitches.
TAVORenderer::PickSwitches TAVORenderer::ReadPickSwitches()
{
    PickSwitches s;
    if (SGBaseNode* settings = SettingsNode()) {
        s.transform = settings->ValueOf<bool>("TransformVisible");
        s.joint = settings->ValueOf<bool>("JointVisible");
        s.effector = settings->ValueOf<bool>("IKEffectorVisible");
        s.light = settings->ValueOf<bool>("LightVisible");
        s.mesh = settings->ValueOf<bool>("MeshVisible");
        s.controlPoint = settings->ValueOf<bool>("ControlPointVisible");
    }
    return s;
}

// A hidden renderable is refused whatever its switch says. Kinds without a switch of their own,
// such as tangents and trajectories, are candidates as soon as PickWeight gives them a weight.
bool TAVORenderer::PickCandidate(BaseRenderable* r, const PickSwitches& s) const
{
    if (!r->IsVisible())
        return false;
    switch (static_cast<NodeType>(r->GetObjectTypeId())) {
    case NodeType::Transform: return s.transform;
    case NodeType::Joint: return s.joint;
    case NodeType::IKEffector: return s.effector;
    case NodeType::Light: return s.light;
    case NodeType::Mesh: return s.mesh;
    case NodeType::CP: return s.controlPoint;
    default: return PickWeight(r->GetObjectTypeId()) > 0.0;
    }
}

// Handles both edges of the left button. A press records the starting state and raises request
// flags; the click pick itself is done later by PickUnderMouse.
void TAVORenderer::SetMouseLeftPressed(bool pressed)
{
    FrameDemand::NoteChange();
    // The old state has to be saved before the next line overwrites it.
    _PrevMouseLeftPressed = _MouseLeftPressed.load();
    _MouseLeftPressed = pressed;
    SceneGraph* graph = SceneGraph::GetInstance();
    if (!pressed) {
        // A release ends any gizmo drag, so the flag is cleared on every effector node. The rest
        // of the method is for presses only.
        for (const std::string& id : graph->GetUUIDsOfType(ToInt(NodeType::IKEffector)))
            if (SGBaseNode* effector = graph->GetSGNode(id))
                effector->SetValueOf("MovingUsingGizmo", false);
        _EffectorsChanged = true;
        return;
    }
    _RefreshTempEffector = true;
    _PressX = _MouseX.load();
    _PressY = _MouseY.load();
    _GizmoHandler.StoreStartTransforms();
    // Has to come before StashLocalParams, which appends to this list. Entries left from an
    // earlier press would be toggled again by BoxSelect.
    _StashedSelection.clear();
    StashLocalParams();
    // Read once, so that the four comparisons see one value. In other modes a press requests no
    // click pick.
    const int mode = _SelectionMode;
    if (mode == 0 || mode == 1 || mode == 2 || mode == 8)
        _ClickPickRequested = true;
    if (_SketchMode) {
        const int hovered = _HoveredRenderable ? _HoveredRenderable->GetObjectTypeId() : 0;
        // A press on a control point or tangent leaves the sketch as it is; a press anywhere else,
        // empty space included, asks for a reset.
        if (hovered != ToInt(NodeType::CP) && hovered != ToInt(NodeType::Tangent)) {
            _SketchResetPending = true;
            _StoredSplineChanged = false;
            _PoseChanged = true;
        }
    }
    // The visible hit marker is the condition for inserting a key. The cast yields null for a
    // missing node as well as for one of another type, and then nothing is added.
    if (IsHitMarkerVisible())
        if (auto* trajectory = dynamic_cast<SG::SGTrajectory*>(graph->GetSGNode(_TrajToAddID))) {
            SortAndAppend(*trajectory, "ControlPoints", _TrajCPToAdd);
            trajectory->UpdateTranslationPoints(10, nullptr);
            trajectory->UpdateRotationPoints(10, nullptr);
            SortAndAppend(*trajectory, "RotControlPoints", _TrajRotCPToAdd);
            trajectory->SetValueOf("PointsChanged", true);
            (void)trajectory->ValueOf<bool>("ForceUpdate");
            _StructureChanged = true;
            _PoseChanged = true;
            std::cout << "Control Point Added\n";
        }
    _EffectorsChanged = true;
}

void TAVORenderer::OnMouseLeftReleased()
{
    FrameDemand::NoteChange();
    _RefreshGizmo = true;
    StashCameraViews();
    // Moved retarget markers snap to joints and the maps follow, and strokes reach the overlay nodes
    // (an overlay nobody painted on keeps its stored bytes), before the store point records them.
    for (BaseRenderable* r : _Renderables) {
        if (r->GetObjectTypeId() == ToInt(NodeType::Retargeter)) {
            if (auto* retargeter = dynamic_cast<RetargeterRenderable*>(r))
                retargeter->ApplyGizmoMappingChanges();
        } else if (r->GetObjectTypeId() == ToInt(NodeType::ImageOverlay)) {
            if (auto* overlay = dynamic_cast<ImageOverlayRenderable*>(r))
                overlay->WriteBackPaintedImage();
        }
    }
    SceneGraph* graph = SceneGraph::GetInstance();
    // A camera move suppresses this signal but not the store point below.
    if (!_ManipulateCamera)
        emit graph->UpdateACsSignal(true);
    graph->CreateStorePoint();
}

// The same walk as StashLocalParams, but it takes the scene mutex itself and leaves
// _StashedSelection alone.
void TAVORenderer::StashValues()
{
    std::scoped_lock lock(GlobalSceneMutex);
    SceneGraph* graph = SceneGraph::GetInstance();
    for (BaseRenderable* r : _Renderables)
        RequestStashOfShownNode(*graph, *r);
}

// Takes no lock, because the press handler that calls it already runs under the scene mutex.
void TAVORenderer::StashLocalParams()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    for (BaseRenderable* r : _Renderables) {
        // Remembers what was selected at the press, for BoxSelect to toggle against. Without
        // multiple selection the list stays empty, and a box replaces the selection.
        if (_MultipleSelection && r->IsSelected())
            _StashedSelection.push_back(r);
        RequestStashOfShownNode(*graph, *r);
    }
}

// Returns true only if a renderable was hit and its selection was set. An empty hit, a mesh in
// weight-paint mode and a click that chooses a parent all return false and leave the selection
// unchanged.
bool TAVORenderer::PickUnderMouse(Vec3 origin, Vec3 direction)
{
    _EffectorsChanged = true;
    const PickSwitches switches = ReadPickSwitches();
    // Mouse position as a fraction of the view: x = 480 in a width of 1920 gives 0.25.
    const double fx = static_cast<double>(_MouseX) / _Width, fy = static_cast<double>(_MouseY) / _Height;
    double best = NoHit;
    BaseRenderable* winner = nullptr;
    for (BaseRenderable* r : _Renderables) {
        if (!PickCandidate(r, switches))
            continue;
        double distance = NoHit;
        if (!r->PickRay(origin, direction, &distance, fx, fy))
            continue;
        // A joint at distance 10 weighs 2.0 and a transform at distance 30 weighs 1.5, so the
        // transform wins although it is farther away.
        const double weighted = distance * PickWeight(r->GetObjectTypeId());
        // Zero and negative products are refused. The strict comparison keeps the earlier
        // renderable in _Renderables when two weigh the same.
        if (weighted > 0.0 && weighted < best) {
            best = weighted;
            winner = r;
        }
    }
    // The mesh still competes in weight-paint mode, so a mesh in front hides what is behind it.
    if (winner && winner->GetObjectTypeId() == ToInt(NodeType::Mesh) && _WeightPaintMode)
        winner = nullptr;
    SceneGraph* graph = SceneGraph::GetInstance();
    // In this mode the click names a parent instead of selecting. A click on nothing passes an
    // empty id, and the mode ends after one click either way.
    if (_TransParentMode) {
        ParentPickedNode(_TransParentNodeID, winner ? winner->GetNodeID() : std::string());
        _TransParentMode = false;
        _TransParentNodeID.clear();
        return false;
    }
    if (!winner)
        return false;
    // Taken before ClearSelection, so that a click on an already selected renderable toggles it
    // off.
    bool select = !winner->IsSelected();
    if (!_MultipleSelection)
        ClearSelection();
    // While the button is held, the state is read again after the clearing. In single selection a
    // winner that was selected gave false above and gives true now, so holding keeps it selected.
    if (_PressedAndHeld)
        select = !winner->IsSelected();
    winner->SetSelection(select, 0);
    winner->SetVisible(true);
    _EffectorsChanged = true;
    // Of the clicked kinds only joints enter the queue, whereas BoxSelect enters each kind it
    // selects.
    if (winner->GetObjectTypeId() == ToInt(NodeType::Joint))
        if (SGBaseNode* settings = SettingsNode()) {
            auto queue = settings->ValueOf<std::vector<std::string>>("SelectionQueue");
            queue.push_back(winner->GetNodeID());
            settings->SetValueOf("SelectionQueue", queue);
        }
    emit graph->UpdateGUISignal(false);
    if (!_ManipulateCamera)
        emit graph->UpdateACsSignal(false);
    return true;
}

// Takes out one entry for each renderable whose id is queued. Ids that no renderable carries stay
// in the queue, as do those of RefPos renderables.
void TAVORenderer::RemoveRenderablesFromSelectionQueue()
{
    SGBaseNode* settings = SettingsNode();
    if (!settings)
        return;
    auto queue = settings->ValueOf<std::vector<std::string>>("SelectionQueue");
    for (BaseRenderable* r : _Renderables) {
        if (r->GetObjectTypeId() == ToInt(NodeType::RefPos))
            continue;
        if (auto found = std::find(queue.begin(), queue.end(), r->GetNodeID()); found != queue.end())
            queue.erase(found);
    }
    settings->SetValueOf("SelectionQueue", queue);
}

bool TAVORenderer::BoxSelect(double x1, double y1, double x2, double y2)
{
    // Has to precede the read of the queue below; otherwise the old entries would be written back
    // at the end.
    RemoveRenderablesFromSelectionQueue();
    _EffectorsChanged = true;
    SGBaseNode* settings = SettingsNode();
    std::vector<std::string> queue =
        settings ? settings->ValueOf<std::vector<std::string>>("SelectionQueue") : std::vector<std::string>();
    // Left, bottom, width and height as fractions of the view, with y counted from the bottom. In
    // a 1000 x 1000 view, (200, 750) to (600, 250) gives 0.2, 0.25, 0.4, 0.5.
    float rectangle[4] = {static_cast<float>(x1 / _Width), static_cast<float>((_Height - y1) / _Height),
                          static_cast<float>(std::abs(x2 - x1) / _Width),
                          static_cast<float>(std::abs(y2 - y1) / _Height)};

    Vec3 points[4], normals[4];
    SceneGraph* graph = SceneGraph::GetInstance();
    for (const std::string& id : graph->GetUUIDsOfType(ToInt(NodeType::Camera))) {
        SGBaseNode* node = graph->GetSGNode(id);
        auto* camera = node ? dynamic_cast<SceneObj::Camera*>(node->GetObject().get()) : nullptr;
        if (!camera)
            continue;
        // The corners go round the rectangle, so corner i and corner i + 1 share a side, and the
        // side planes below can be built from neighbours.
        const int corners[4][2] = {{static_cast<int>(x1), static_cast<int>(y1)},
                                   {static_cast<int>(x1), static_cast<int>(y2)},
                                   {static_cast<int>(x2), static_cast<int>(y2)},
                                   {static_cast<int>(x2), static_cast<int>(y1)}};
        // Normal of a plane through the world origin that faces the camera. The four corner rays
        // are cut with it to get points q at a common depth.
        Vec3 back = camera->GetEye().Subtract(camera->GetTarget());
        back.Normalize();
        Vec3 q[4], d[4];
        for (int i = 0; i < 4; ++i) {
            const Vec3 o = camera->GetPickRayOrigin(corners[i][0], corners[i][1], _Width, _Height);
            d[i] = camera->GetPickRayDirection(corners[i][0], corners[i][1], _Width, _Height);
            Vec3 normal = back;
            const double t = Common::RayPlaneIntersection(Vec3(0, 0, 0), normal, o, d[i]);
            q[i] = o.Add(d[i].Scale(t));
        }
        for (int i = 0; i < 4; ++i) {
            // Side plane i passes through the middle of its side. Its normal is the cross product
            // of the two corner rays, so the plane contains both; the modulo joins corner 3 to
            // corner 0.
            points[i] = q[i].Add(q[(i + 1) % 4]).Scale(0.5);
            normals[i] = d[i].Cross(d[(i + 1) % 4]);
            normals[i].Normalize();
        }
        // Orthographic rays are parallel, so their cross product is zero and gives no normal. The
        // camera axes stand in, in the order of the sides: left, top, right, bottom when (x1, y1)
        // is the lower left corner, each pointing into the box.
        if (camera->IsOrthographic()) {
            const Vec3 right = camera->GetRightAxis(), up = camera->GetUpAxis();
            normals[0] = right;
            normals[1] = up.Scale(-1.0);
            normals[2] = right.Scale(-1.0);
            normals[3] = up;
        }
    }

    const PickSwitches switches = ReadPickSwitches();
    std::vector<BaseRenderable*> candidates = _StashedSelection;
    for (BaseRenderable* r : _Renderables) {
        // Everything is deselected first, so the toggle below turns a renderable met once, stashed
        // or in the box, to selected.
        r->SetSelection(false, 0);
        double distance = 0.0;
        if (BoxSelectable(r->GetObjectTypeId()) && PickCandidate(r, switches) &&
            r->IntersectRay(points, normals, &distance, rectangle))
            candidates.push_back(r);
    }
    // By now the old selection is gone and the stored queue has been stripped, so an empty box
    // still deselects.
    if (candidates.empty())
        return false;
    // A renderable both stashed and inside the box is met twice and ends deselected: with Shift the
    // box toggles its contents against the selection at the press.
    for (BaseRenderable* r : candidates) {
        const bool was = r->IsSelected();
        r->SetSelection(!was, 0);
        if (!was) {
            r->SetVisible(true);
            queue.push_back(r->GetNodeID());
        }
    }
    if (settings)
        settings->SetValueOf("SelectionQueue", queue);
    _EffectorsChanged = true;
    return true;
}

// Besides drawing, this visibility decides in SetMouseLeftPressed whether a press adds a
// trajectory key.
bool TAVORenderer::IsHitMarkerVisible() const
{
    return shapes.hitMarkerSphere.IsVisible();
}

} // namespace TAVO::Renderer

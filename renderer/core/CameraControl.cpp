// Camera gestures of the viewport: tilt (left drag in camera mode), zoom (wheel), pan (middle drag,
// in the frame), the stash that folds a finished gesture into each camera's view, framing, and the
// cameras' aspect, which follows the viewport.
// Camera nodes view a stashed view plus offsets, so a gesture writes its whole offset since the press
// on every frame and never accumulates; the stash at its end makes the offsets 0 again.
#include "renderer/core/TAVORenderer.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/camera/Camera.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/objects/MeshRenderObject.h"
#include "renderer/renderables/BaseRenderable.h"
#include "renderer/renderables/MeshRenderable.h"
#include "scenegraph/attributes/SGBaseAttribute.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGCamera.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace TAVO::Renderer {

using SG::SceneGraph;
using SG::SGBaseNode;

namespace {

// Writes value (a change only when it differs) and marks the attribute dirty, so the camera acts on
// it at its next evaluation even when the value is the one it had.
template <class T>
void WriteAndMark(SGBaseNode& node, const char* name, const T& value)
{
    node.SetValueOf(name, value);
    if (SG::SGBaseAttribute* attribute = node.GetAttribute(name))
        attribute->MarkDirty();
}

std::vector<SGBaseNode*> CameraNodes()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    std::vector<SGBaseNode*> nodes;
    for (const std::string& id : graph->GetUUIDsOfType(ToInt(NodeType::Camera)))
        if (SGBaseNode* node = graph->GetSGNode(id))
            nodes.push_back(node);
    return nodes;
}

// The box around the framed positions; starts inverted, so an empty box is visible as such.
struct FramingBox {
    double minX = 1000000, maxX = -1000000, minY = 1000000, maxY = -1000000, minZ = 1000000, maxZ = -1000000;
    bool empty = true;

    void Add(const Vec3& p)
    {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
        empty = false;
    }
    Vec3 GetCenter() const { return Vec3((minX + maxX) * 0.5, (minY + maxY) * 0.5, (minZ + maxZ) * 0.5); }
    Vec3 GetSize() const { return Vec3(maxX - minX, maxY - minY, maxZ - minZ); }
};

// The point p (row-vector form) placed by the world matrix m.
Vec3 PlacePoint(const Vec3& p, const Mat4x4& m)
{
    return Vec3(p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12],
                p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
                p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]);
}

// A mesh counts with the eight corners of each part's box in the world (its node's world matrix on
// the bind-pose positions); everything else with its position.
void AddToFramingBox(FramingBox& box, BaseRenderable& r)
{
    const Mat4x4 world = r.GetWorldTransform();
    bool addedCorners = false;
    if (r.GetObjectTypeId() == ToInt(NodeType::Mesh)) {
        if (auto* mesh = dynamic_cast<MeshRenderable*>(&r)) {
            for (const MeshRenderObject* part : mesh->GetMeshParts()) {
                const BoundingBox& b = part->GetBoundingBox();
                if (b.minX > b.maxX || b.minY > b.maxY || b.minZ > b.maxZ)
                    continue;
                for (int corner = 0; corner < 8; ++corner)
                    box.Add(PlacePoint(Vec3((corner & 1) ? b.maxX : b.minX, (corner & 2) ? b.maxY : b.minY,
                                            (corner & 4) ? b.maxZ : b.minZ),
                                       world));
                addedCorners = true;
            }
        }
    }
    if (!addedCorners)
        box.Add(world.GetTranslation());
}

} // namespace

void TAVORenderer::TiltCamera()
{
    const double tiltX = 0.2 * static_cast<double>(_PressY - _MouseY);
    const double tiltY = 0.2 * static_cast<double>(_PressX - _MouseX);
    SceneGraph* graph = SceneGraph::GetInstance();
    for (const std::string& id : graph->GetUUIDsOfType(ToInt(NodeType::Camera))) {
        SGBaseNode* node = graph->GetSGNode(id);
        if (!node) {
            spdlog::critical("Camera NOT Found!");
            continue;
        }
        WriteAndMark(*node, "TiltX", tiltX);
        WriteAndMark(*node, "TiltY", tiltY);
    }
    FlagCameraChanged();
    _StoredSplineChanged = false;
}

void TAVORenderer::PanCamera()
{
    for (SGBaseNode* node : CameraNodes()) {
        WriteAndMark(*node, "PanX", (_PressX - _MouseX) * 0.002);
        WriteAndMark(*node, "PanY", (_PressY - _MouseY) * 0.002);
    }
    _SketchResetPending = true;
    _StoredSplineChanged = false;
    _PoseChanged = true;
}

void TAVORenderer::SetCameraZoom(double zoom)
{
    FrameDemand::NoteChange();
    for (SGBaseNode* node : CameraNodes()) {
        WriteAndMark(*node, "Zoom", zoom);
        (void)node->ValueOf<bool>("ForceUpdate");
    }
    FlagCameraChanged();
    _StoredSplineChanged = false;
}

void TAVORenderer::StashCameraViews()
{
    for (SGBaseNode* node : CameraNodes())
        if (auto* camera = dynamic_cast<SG::SGCamera*>(node))
            camera->CaptureView();
}

void TAVORenderer::SetMouseWheel(float v)
{
    FrameDemand::NoteChange();
    std::scoped_lock lock(GlobalSceneMutex);
    _WheelDelta = v;
    _WheelMoved = true;
    SetCameraZoom(static_cast<double>(v) * 0.1);
    StashCameraViews();
}

void TAVORenderer::SetMouseCenterPressed(bool pressed)
{
    FrameDemand::NoteChange();
    _PressX = _MouseX.load();
    _PressY = _MouseY.load();
    _MouseCenterPressed = pressed;
    if (pressed) {
        // The camera keeps its view as the base of the pan that follows.
        std::scoped_lock lock(GlobalSceneMutex);
        for (SGBaseNode* node : CameraNodes()) {
            WriteAndMark(*node, "StashCurrentView", true);
            (void)node->ValueOf<bool>("ForceUpdate");
        }
    }
    _EffectorsChanged = true;
}

void TAVORenderer::FinishCameraMove()
{
    FrameDemand::NoteChange();
    std::scoped_lock lock(GlobalSceneMutex);
    StashCameraViews();
    SceneGraph::GetInstance()->CreateStorePoint();
}

void TAVORenderer::UpdateCameraAspect()
{
    const QSize requested = GetRequestedSize();
    const int width = requested.height() > 0 ? requested.width() : _Width;
    const int height = requested.height() > 0 ? requested.height() : _Height;
    if (height <= 0 || width <= 0)
        return;
    SceneGraph* graph = SceneGraph::GetInstance();
    const double aspect = static_cast<double>(width) / height;
    for (const std::string& id : graph->GetUUIDsOfType(ToInt(NodeType::Camera)))
        if (SGBaseNode* node = graph->GetSGNode(id))
            WriteAndMark(*node, "Aspect", aspect);
    _OverlayAspectChanged = true;
}

void TAVORenderer::FrameSelection()
{
    // A retargeter and its map lines stand nowhere (their world transform is the identity): framing
    // them would pull every view to the origin. Their markers stand on the joints.
    auto placed = [](BaseRenderable* r) {
        return r->GetObjectTypeId() != ToInt(NodeType::Retargeter) && r->GetObjectTypeId() != ToInt(NodeType::RetargetLine);
    };
    std::vector<BaseRenderable*> members;
    for (BaseRenderable* r : _Renderables)
        if (placed(r) && r->IsSelected())
            members.push_back(r);
    if (members.empty())
        for (BaseRenderable* r : _Renderables) {
            const int kind = r->GetObjectTypeId();
            // A hidden icon (the mirror plane's until it is shown) and the postures, which stand at no
            // place of their own, give nothing to frame.
            if (placed(r) && kind != ToInt(NodeType::Light) && kind != ToInt(NodeType::Transform) &&
                kind != ToInt(NodeType::RefPos) && r->IsVisible())
                members.push_back(r);
        }
    // Renderables of nodes made since the last frame do not exist yet: the frame that makes them
    // frames again.
    if (_StructureChanged)
        _FramingPending = true;
    FramingBox box;
    for (BaseRenderable* r : members)
        AddToFramingBox(box, *r);
    // Nothing to frame: the inverted box would send every camera millions of units away.
    if (box.empty)
        return;
    const Vec3 centre = box.GetCenter();
    const double diagonal = box.GetSize().Length();
    for (SGBaseNode* node : CameraNodes()) {
        auto* camera = dynamic_cast<SceneObj::Camera*>(node->GetObject().get());
        if (!camera)
            continue;
        const double half = camera->GetFieldOfView() * 0.5 * std::numbers::pi / 180.0;
        const double distance =
            0.5 * std::max(RenderableDisplayScale, diagonal * std::sin(std::numbers::pi / 2 - half) / std::sin(half));
        Vec3 direction = node->ValueOf<Vec3>("EyeOut").Subtract(node->ValueOf<Vec3>("CenterOut"));
        direction.Normalize();
        WriteAndMark(*node, "Center", centre);
        WriteAndMark(*node, "Eye", centre.Add(direction.Scale(distance)));
    }
}

} // namespace TAVO::Renderer

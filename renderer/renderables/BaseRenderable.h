#pragma once
// BaseRenderable: the viewport's representative of one scene-graph node (a joint, a light, an
// effector, a key ...). A renderable owns the render objects that draw its node, reads the node's
// attributes when asked (it keeps no copy of the node's state; it holds the node itself, found by its
// UUID again whenever the node registry changed, and a node that no longer exists is no error), and
// answers the picking code's ray and box questions. The renderer holds the renderables and calls ReleaseRenderObjects, with the context
// current, before it drops one.
//
// Threads: the render thread inside the frame, which holds GlobalSceneMutex; a few calls (selection
// clearing, the left-button handling, the show-mapping switches) come from the GUI thread while the
// controller holds the same mutex. Nothing here takes that mutex.
#include "core/math/Mat4x4.h"
#include "core/math/Vec3.h"
#include "renderer/objects/StateEpoch.h"

#include <cstdint>
#include <string>

namespace TAVO::SG {
class SGBaseNode;
}

namespace TAVO::Renderer {

using Math::Mat4x4;
using Math::Vec3;

class BaseRenderObject;

// Which manipulator the gizmo handler may attach to a selected renderable.
enum class GizmoKind : int {
    ScreenTranslate = 1, // translation in the screen plane
    Transform = 2,       // 3D translate, rotate and scale
    None = 3,
};

class BaseRenderable {
public:
    explicit BaseRenderable(int gizmoKind);
    virtual ~BaseRenderable();

    BaseRenderable(const BaseRenderable&) = delete;
    BaseRenderable& operator=(const BaseRenderable&) = delete;

    virtual std::string GetNodeID() = 0;
    // Releases the GL side of every owned render object (context current).
    virtual void ReleaseRenderObjects() = 0;
    // The main render object (hover colour, gizmo placement); may be null.
    virtual BaseRenderObject* GetRenderObject() = 0;
    virtual bool IsSelected() = 0;
    // The int is ignored.
    virtual void SetSelection(bool selected, int) = 0;
    // Per-frame refresh from the node and drawing; eye, target and up are the default camera's, the
    // two flags mean what each class says.
    virtual void Update(Vec3 eye, Vec3 target, Vec3 up, bool first, bool second) = 0;
    virtual Mat4x4 GetWorldTransform() = 0;
    // Box selection: the rectangle's four side planes (unit normals) and the rectangle itself (left,
    // bottom, width, height as fractions of the viewport); on true *distance holds a hit distance.
    virtual bool IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4], double* distance,
                              float* rectangle) = 0;
    // Click test with the pick ray and the mouse position as fractions (x from the left, y from the
    // top); on true *distance holds the hit distance.
    virtual bool PickRay(Vec3 origin, Vec3 direction, double* distance, double x, double y) = 0;

    void SetType(int nodeType) { type = nodeType; }
    int GetObjectTypeId() const { return type; }
    int GetGizmoKind() const { return gizmoKind; }
    bool ShowsGizmo() const { return showGizmo; }
    void SetPickedFlag(bool picked_) { picked = picked_; }
    bool IsPicked() const { return picked; }
    void SetVisible(bool visible_) { visible = visible_; }
    bool IsVisible() const { return visible; }
    void SetHovered(bool hovered_)
    {
        if (hovered != hovered_)
            NoteRenderableStateChange();
        hovered = hovered_;
    }
    bool IsHovered() const { return hovered; }
    // The node GetNodeID names, or null. Looked up by its UUID text only when the node registry
    // changed since the last look-up, so the pointer never outlives its node.
    SG::SGBaseNode* Node();

protected:
    // For a class whose node id changes: the next Node() looks the node up again.
    void ForgetNode() { nodeFoundIn = 0; }
    // The usual forms most classes share, on the node this renderable shows. The node by UUID, or null.
    static SG::SGBaseNode* FindNode(const std::string& nodeId);
    // The node's "SelectedOut"; false when the node is missing.
    bool NodeIsSelected();
    // "SelectedIn" := selected, then "ForceUpdate" is read so that "SelectedOut" follows; nothing
    // when the node is missing.
    void SelectNode(bool selected);
    // The node's "WorldTransform"; the identity when the node is missing.
    Mat4x4 NodeWorldTransform();
    // Reads "ForceUpdate", which evaluates the node.
    static void Evaluate(SG::SGBaseNode& node);

    int type = 0;
    int gizmoKind = 3;
    bool showGizmo = true;
    bool picked = true;
    bool visible = true;
    bool hovered = false;

private:
    SG::SGBaseNode* heldNode = nullptr;
    std::uint64_t nodeFoundIn = 0; // the registry generation of the look-up; 0: none yet
};

// The world matrix of an object at p turned to face the camera at eye (row-vector form): local z
// towards the eye, local x along up × z, local y along z × x. An eye at p collapses the basis to
// zero vectors (drawn degenerate, no error).
Mat4x4 CameraFacingTransform(const Vec3& p, const Vec3& eye, const Vec3& up);

} // namespace TAVO::Renderer

#pragma once
// The retarget map in the viewport: per map entry a line from the source joint to the target joint
// with an end marker on each joint, and per retargeter node one renderable that keeps those lines in
// step with the node's "Mapping" and turns marker drags into map edits.
//
// - RetargetEndRenderable (kinds 35 start, 36 end): a camera-facing icon on the joint it follows, or
//   held where the translation gizmo put it. Its selection lives in the map's flags, not in a node.
// - RetargetMapLineRenderable (kind 34): the line between its two markers. It is selected when both
//   markers are; selecting it selects both. It takes no gizmo itself (its markers do).
// - RetargeterRenderable (kind 33): draws nothing; lines and markers are ordinary members of the
//   renderer's list, which owns them, and this renderable adds and removes them there.
//
// Pointers between them never outlive their targets: the renderer tells the lines and the retargeter
// renderables which renderables it is about to delete (ForgetMarkers, ForgetLines), and a line whose
// marker went is out of step, so the next UpdateMapping replaces it.
//
// Threads: render thread inside the frame, or the GUI thread while the controller holds the scene
// mutex (press, release, the show-mapping switch, selection clearing). Nothing here takes a lock.
// Construction builds GPU objects: the context is current.
#include "core/values/retarget/RetargetMap.h"
#include "renderer/objects/PolyLine.h"
#include "renderer/renderables/BaseRenderable.h"
#include "renderer/objects/SolidPrimitives.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class QOpenGLShaderProgram;
class QOpenGLTexture;

namespace TAVO::Renderer {

class RenderableList;
class Sprite;

class RetargetEndRenderable : public BaseRenderable {
public:
    // nodeId: the retargeter node; followedId: the joint the marker stands on.
    RetargetEndRenderable(std::string nodeId, std::string followedId, QOpenGLShaderProgram* program, double size,
                          int gizmoKind, const std::vector<QOpenGLTexture*>& textures);
    ~RetargetEndRenderable() override;

    std::string GetNodeID() override { return nodeId; }
    void ReleaseRenderObjects() override;
    BaseRenderObject* GetRenderObject() override;
    // The flag of this end in "Mapping": the first entry (in map order) naming the joint as source,
    // else as target; false when none does.
    bool IsSelected() override;
    // Sets that flag in "MappingIn" and evaluates the node; nothing when no entry names the joint.
    void SetSelection(bool selected, int) override;
    // Follows the joint unless held; draws when visible (faceCamera: turned to the eye).
    void Update(Vec3 eye, Vec3 target, Vec3 up, bool scaleWithDistance, bool faceCamera) override;
    Mat4x4 GetWorldTransform() override { return world; }
    bool IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4], double* distance,
                      float* rectangle) override;
    bool PickRay(Vec3 origin, Vec3 direction, double* distance, double x, double y) override;

    std::string GetFollowedNodeID() const { return followedId; }
    void SetFollowedNodeID(std::string id);
    // The joint's world transform becomes the marker's and the drag's origin; the hold stays as it is.
    void SyncWorldTransform();
    Mat4x4 GetDragOrigin() const { return dragOrigin; }
    // Frozen at the matrix until FindNearestJointOnScreen.
    void HoldWorldTransform(const Mat4x4& matrix);
    bool IsHeld() const { return held; }
    // Frees the marker and returns the joint whose projection (default camera) lies nearest to the
    // marker's, the followed joint when no other is nearer; earlier joints win ties.
    std::string FindNearestJointOnScreen();

private:
    SG::SGBaseNode* FollowedNode();

    std::string nodeId;
    std::string followedId;
    Mat4x4 world;
    Mat4x4 dragOrigin;
    bool held = false;
    std::unique_ptr<Sprite> marker;
    QOpenGLShaderProgram* program = nullptr; // not owned
    SG::SGBaseNode* followedNode = nullptr;
    std::uint64_t followedFoundIn = 0; // node registry generation of the look-up
};

class RetargetMapLineRenderable : public BaseRenderable {
public:
    // Makes both markers (sprites of 0.1 × size, kinds 35 and 36); the creator hands them to the
    // renderer's list with TakeMarkers.
    RetargetMapLineRenderable(std::string nodeId, const std::string& sourceId, const std::string& targetId,
                              QOpenGLShaderProgram* mainProgram, QOpenGLShaderProgram* basicProgram, double size,
                              const std::vector<QOpenGLTexture*>& textures);
    ~RetargetMapLineRenderable() override;

    std::string GetNodeID() override { return nodeId; }
    // The line's own GL objects; the markers are renderables of the list and release themselves.
    void ReleaseRenderObjects() override;
    BaseRenderObject* GetRenderObject() override { return &line; }
    bool IsSelected() override;
    void SetSelection(bool selected, int) override;
    // Draws the line between the markers' last positions; nothing once a marker went.
    void Update(Vec3 eye, Vec3 target, Vec3 up, bool scaleWithDistance, bool faceCamera) override;
    Mat4x4 GetWorldTransform() override { return Mat4x4(); }
    bool IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4], double* distance,
                      float* rectangle) override;
    bool PickRay(Vec3 origin, Vec3 direction, double* distance, double x, double y) override;

    RetargetEndRenderable* GetStartRenderable() const { return start; }
    RetargetEndRenderable* GetEndRenderable() const { return end; }
    // Ownership of the two markers, start first (once).
    std::vector<std::unique_ptr<BaseRenderable>> TakeMarkers();
    // The markers about to be deleted are forgotten.
    void ForgetMarkers(const std::unordered_set<BaseRenderable*>& gone);

private:
    std::string nodeId;
    std::unique_ptr<RetargetEndRenderable> ownedStart, ownedEnd; // until TakeMarkers
    RetargetEndRenderable* start = nullptr;
    RetargetEndRenderable* end = nullptr;
    PolyLine line;
};

class RetargeterRenderable : public BaseRenderable {
public:
    RetargeterRenderable(std::string nodeId, QOpenGLShaderProgram* mainProgram, QOpenGLShaderProgram* basicProgram,
                         double size, std::vector<QOpenGLTexture*> textures);
    ~RetargeterRenderable() override;

    std::string GetNodeID() override { return nodeId; }
    void ReleaseRenderObjects() override;
    BaseRenderObject* GetRenderObject() override { return &cube; }
    bool IsSelected() override { return false; }
    void SetSelection(bool, int) override {}
    void Update(Vec3, Vec3, Vec3, bool, bool) override {}
    Mat4x4 GetWorldTransform() override { return Mat4x4(); }
    // True as soon as one of its lines hits.
    bool IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4], double* distance,
                      float* rectangle) override;
    bool PickRay(Vec3 origin, Vec3 direction, double* distance, double x, double y) override;

    // The renderer's list, where lines and markers go (not owned).
    void SetLinkedRenderable(RenderableList* list_) { list = list_; }
    // Nothing while the lines match "Mapping" entry for entry; otherwise the old lines and markers
    // leave the list and one line per entry whose two joints exist comes in, in map order. Returns
    // whether it rebuilt.
    bool UpdateMapping(double size);
    // Forgets its lines (the list owns and releases them).
    void ReleaseLines() { lines.clear(); }
    // After a gizmo drag of markers: each moved marker snaps to the joint nearest on screen and the
    // map follows ("MappingIn"); "GizmoMappingChanged" is cleared.
    void ApplyGizmoMappingChanges();
    void ForgetLines(const std::unordered_set<BaseRenderable*>& gone);
    const std::vector<RetargetMapLineRenderable*>& GetLines() const { return lines; }

private:
    bool InStep(const Retarget::RetargetMap& map) const;

    std::string nodeId;
    std::vector<RetargetMapLineRenderable*> lines; // in map order; owned by the list
    QOpenGLShaderProgram* mainProgram = nullptr;  // not owned
    QOpenGLShaderProgram* basicProgram = nullptr; // not owned
    Cube cube; // never drawn: what GetRenderObject returns
    RenderableList* list = nullptr;
    std::vector<QOpenGLTexture*> textures;
};

} // namespace TAVO::Renderer

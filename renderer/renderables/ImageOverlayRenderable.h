#pragma once
// ImageOverlayRenderable: one image overlay node (SGImageOverlay) shown through its
// ImageOverlayRenderObject. Every frame Update reads the node's attributes, drives the picture, the
// video player and the timeline synchronisation, and draws. The node's "Image" holds the lasting
// picture (saved, restored by undo); the render object's pixels are the working copy, written back
// into "Image" at a left-button release only after strokes changed them.
//
// Shown: an overlay that is neither selected nor "IsActive" is drawn only on its own frame (within
// 0.01 of "KnotValue") or, synchronised with the timeline, from KnotValue - Left to KnotValue +
// Right, over which its video runs with the timeline (the fraction is 0 when Left + Right is not
// positive).
//
// Threads: the render thread inside the frame (scene mutex held, context current); the left-button
// handling (RefreshRenderObject, WriteBackPaintedImage) also from the GUI thread under the mutex.
#include "renderer/renderables/BaseRenderable.h"
#include "renderer/renderables/HeldValue.h"

#include "core/objectmodel/records/PixmapByteArray.h"

#include <memory>
#include <string>

class QOpenGLShaderProgram;

namespace TAVO::Renderer {

class ImageOverlayRenderObject;

class ImageOverlayRenderable : public BaseRenderable {
public:
    ImageOverlayRenderable(std::string nodeId, QOpenGLShaderProgram* mainProgram, double viewportAspect);
    ~ImageOverlayRenderable() override;

    // The tools, gated by the node's "Enabled" and "SelectedOut". Points are normalised viewport
    // coordinates (x from the left, y from the top).
    void PencilAt(double x, double y);
    void EraserAt(double x, double y);
    // Placement relative to the one stashed at the press; "Aspect" := aspect.
    void MoveFromStash(double dx, double dy, double aspect);
    void ScaleFromStash(double fx, double fy, double aspect);
    void SetAspect(double aspect);
    // Reloads the working picture when the node's "Image" differs from the bytes last loaded or
    // written back (no encoding). Nothing on a disabled node.
    void UpdateImage();
    // Ends the current stroke.
    void RefreshRenderObject();
    // After strokes: the working picture, encoded, into "Image" (true). Without strokes since the
    // last load or write: nothing (false), so the stored bytes stay as they were.
    bool WriteBackPaintedImage();

    std::string GetNodeID() override { return nodeId; }
    void ReleaseRenderObjects() override;
    BaseRenderObject* GetRenderObject() override;
    bool IsSelected() override { return NodeIsSelected(); }
    void SetSelection(bool selected, int) override { SelectNode(selected); }
    void Update(Vec3 eye, Vec3 target, Vec3 up, bool first, bool second) override;
    Mat4x4 GetWorldTransform() override;
    bool IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4], double* distance,
                      float* rectangle) override;
    bool PickRay(Vec3 origin, Vec3 direction, double* distance, double x, double y) override;

    ImageOverlayRenderObject* GetOverlayObject() const { return object.get(); }

private:
    // The node's "Enabled" and "SelectedOut" both hold.
    bool ToolsAllowed();
    void DriveVideo(SG::SGBaseNode& node);
    // x and y onto the stashed position (added) or scale (multiplied).
    void PlaceFromStash(const char* xName, double x, const char* yName, double y, double aspect, bool scale);

    std::string nodeId;
    std::unique_ptr<ImageOverlayRenderObject> object;
    std::string cachedVideoFile;
    bool cachedPlay = false;
    QOpenGLShaderProgram* program = nullptr; // not owned
    HeldVersion imageVersion{"Image"};
    std::uint64_t loadedImageVersion = 0;
};

} // namespace TAVO::Renderer

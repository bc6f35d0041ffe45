#pragma once
// BaseRenderObject: one drawable thing on the GPU (a vertex array object with its buffers, the program
// it draws with), placed by two transforms, with a name, a visibility flag, a colour, cached bounds
// and the distances of its last ray hit. The root of every primitive, mesh part, overlay quad and
// gizmo part.
//
// Placement: vertices reach the world as v × parent × S × local (row vectors), where S scales by
// GizmoDisplayScale when scaleWithGizmo is set, else by RenderableDisplayScale when
// scaleWithRenderables is set, else is the identity. Each class says which of its operations apply S.
//
// Threads: construction makes no GL call and may happen anywhere; Build, draws, colour changes and
// ReleaseGL need the render thread with the viewport's context current. Hit tests use CPU data only.
// An invisible object neither draws nor passes any hit test.
#include "core/math/Mat4x4.h"
#include "core/math/Vec3.h"
#include "renderer/objects/HitTests.h"
#include "renderer/objects/StateEpoch.h"

#include <qopengl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QOpenGLBuffer;
class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;

namespace TAVO::Renderer {

// Number of draw calls the render objects have issued in this process (render thread only; read by
// tests and benchmarks to see that instanced passes cost the same whatever the instance count).
extern std::atomic<std::uint64_t> RenderObjectDrawCalls;

struct PrimitiveArrays;

class BaseRenderObject {
public:
    explicit BaseRenderObject(std::string name);
    virtual ~BaseRenderObject();

    BaseRenderObject(const BaseRenderObject&) = delete;
    BaseRenderObject& operator=(const BaseRenderObject&) = delete;

    virtual void SetLocalTransform(const Mat4x4& m) { localTransform = m; }
    // Distances of the last successful ray test.
    virtual double GetNearHit() = 0;
    virtual double GetFarHit() = 0;
    // Stores the colour and, per class, writes it into the GPU colour data of every vertex.
    virtual void SetColor(double r, double g, double b, double a) = 0;
    // Selection-box test: the four world planes bounding the dragged rectangle (unit normals pointing
    // inwards); true when the object lies at least partly inside all four.
    virtual bool IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4]) = 0;
    // Ray test of a click or hover (unit world direction); a hit stores the distances.
    virtual bool PickRay(Vec3 origin, Vec3 direction) = 0;
    virtual void Draw() = 0;
    // Destroys the GL names and the CPU arrays; most classes can be built again afterwards.
    virtual void ReleaseGL() = 0;

    // Copy of the colour last given to SetColor (callers restore it after a highlight).
    ColourRecord GetColor() const { return colour; }
    Mat4x4 GetParentTransform() const { return parentTransform; }
    Mat4x4 GetLocalTransform() const { return localTransform; }
    void SetParentTransform(const Mat4x4& m) { parentTransform = m; }
    std::string GetName() const { return name; }
    void SetName(std::string n) { name = std::move(n); }
    QOpenGLShaderProgram* GetProgram() const { return program; }
    bool IsVisible() const { return visible; }
    void SetVisible(bool v)
    {
        if (visible != v)
            NoteRenderableStateChange();
        visible = v;
    }
    bool GetScaleWithRenderables() const { return scaleWithRenderables; }
    void SetScaleWithRenderables(bool v)
    {
        if (scaleWithRenderables != v)
            NoteRenderableStateChange();
        scaleWithRenderables = v;
    }
    bool GetScaleWithGizmo() const { return scaleWithGizmo; }
    void SetScaleWithGizmo(bool v) { scaleWithGizmo = v; }
    int GetKind() const { return kind; }

    // The size factor S chosen by the two flags.
    Mat4x4 SizeFactor() const;
    // parent × S × local, or parent × local.
    Mat4x4 WorldWithSize() const;
    Mat4x4 WorldWithoutSize() const { return parentTransform.Multiply(localTransform); }
    const BoundingBox& GetBoundingBox() const { return boundingBox; }
    const BoundingSphere& GetBoundingSphere() const { return boundingSphere; }

protected:
    // ---- GL helpers for the classes (context current) ----
    // Creates and binds the vertex array object, then uploads the arrays the way the solid primitives
    // lay them out: colour buffer with "color", vertex buffer with "position" and "normal" (and
    // "texcoord" when asked), index buffer. Leaves the vertex array object bound.
    void UploadArrays(const PrimitiveArrays& arrays, GLenum colourUsage, bool withTexcoord);
    // Looks the input up in the program and points it at the bound buffer (a missing input: nothing).
    void BindAttribute(const char* input, int byteOffset, int tupleSize, int stride);
    // Rewrites the whole colour buffer through a write-only, invalidating mapping.
    void UploadColours(const ColourRecord* colours, int count);
    // Binds the vertex array object and the buffer and rewrites the buffer's first bytes through a
    // write-only, invalidating mapping (a failed mapping copies nothing; the buffer is still unmapped).
    void MapAndCopy(QOpenGLBuffer& buffer, const void* data, int bytes);
    // S × R × T placing a shape along a segment: its y axis turned from `from` along dir (the spin
    // about it fixed by the vector (1, 1, 1)), its y extent stretched to |dir| (extentY of 0 counts as 1).
    static Mat4x4 AlongSegment(const Vec3& from, const Vec3& dir, double extentY);
    // Sets "modelmat" on the bound program (transposed into OpenGL's column-vector form).
    void SetModelMatrix(const Mat4x4& model);
    // Binds program and vertex array object, sets "modelmat", draws count indices from offset 0
    // (instanced when instances >= 0), releases both. Nothing without a program or a context.
    void DrawIndexed(GLenum mode, int count, const Mat4x4& model, int instances = -1);
    // Destroys the GL names of the buffers and the vertex array object (wrappers stay).
    void DestroyGLNames();
    // Colour upload shared by the solids: colour := (r, g, b, a), and the first four floats of every
    // colour record too (the fifth stays), then the whole buffer goes up.
    void StoreAndUploadColour(std::vector<ColourRecord>& records, double r, double g, double b, double a);

    int kind = 2;
    Mat4x4 parentTransform;
    Mat4x4 localTransform;
    std::unique_ptr<QOpenGLBuffer> vertexBuffer;
    std::unique_ptr<QOpenGLBuffer> indexBuffer;
    std::unique_ptr<QOpenGLBuffer> colourBuffer;
    std::unique_ptr<QOpenGLBuffer> blendWeightBuffer;
    std::unique_ptr<QOpenGLBuffer> extraBuffer;
    std::unique_ptr<QOpenGLVertexArrayObject> vao;
    BoundingSphere boundingSphere;
    BoundingBox boundingBox;
    bool visible = true;
    std::string name;
    ColourRecord colour;
    double pickScale = 1.0;
    QOpenGLShaderProgram* program = nullptr; // owned by the renderer
    bool scaleWithRenderables = true;
    bool scaleWithGizmo = false;
};

} // namespace TAVO::Renderer

#pragma once
// The render objects that are no closed solids besides the poly-line.
//
// Sprite: a rectangle in its own x-y plane, optionally textured (icons of lights, pins, mirrors and
// retarget markers; timeline ticks, instanced; the full-screen quads of the composite and the blit).
// Its tests always scale by RenderableDisplayScale, whatever its size flags say.
//
// GroundGrid: the line grid on the floor y = 0, its two lines through the origin in the axis colours;
// drawn with the identity model matrix, never hit.
//
// HollowRenderObject: an invisible box of eight corners that only answers hit tests (the pick volume
// of control points and gizmo handles); it has no GPU side.
#include "renderer/objects/BaseRenderObject.h"
#include "renderer/objects/PrimitiveGeometry.h"

#include <vector>

class QOpenGLTexture;

namespace TAVO::Renderer {

class Sprite : public BaseRenderObject {
public:
    Sprite();
    ~Sprite() override;

    void Build(QOpenGLShaderProgram* program, double width, double height);
    void Shape(double width, double height);
    // The textures to choose from (not owned), in order.
    void SetTextures(std::vector<QOpenGLTexture*> list) { textures = std::move(list); }
    // Which texture is drawn; an index outside the list draws untextured.
    void SetTextureIndex(int index) { textureIndex = index; }
    int GetTextureIndex() const { return textureIndex; }
    // Visible only.
    void DrawInstanced(int count);
    // Draws with that GL texture name on unit 0 (or none for -1), whatever the visibility.
    void DrawTextured(int textureName);

    double GetNearHit() override { return boundingBox.nearHit; }
    double GetFarHit() override { return boundingBox.farHit; }
    void SetColor(double r, double g, double b, double a) override;
    bool IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4]) override;
    bool PickRay(Vec3 origin, Vec3 direction) override;
    void Draw() override;
    // Forgets the textures (they are not destroyed) and the size.
    void ReleaseGL() override;

    const PrimitiveArrays& GetArrays() const { return arrays; }

private:
    // The texture drawn, or null.
    QOpenGLTexture* CurrentTexture() const;
    // parent × diag(RenderableDisplayScale) × local.
    Mat4x4 TestWorld() const;
    // Program bound: the icon uniforms around a textured draw.
    void SetStencilUniforms(bool on, bool withSize);

    PrimitiveArrays arrays;
    int indexCount = 0;
    double height = 0.0;
    double width = 0.0;
    std::vector<QOpenGLTexture*> textures;
    int textureIndex = 0;
};

class GroundGrid : public BaseRenderObject {
public:
    GroundGrid();
    ~GroundGrid() override;

    // The renderer passes 20, 20, 1, 1: 21 lines each way.
    void Build(QOpenGLShaderProgram* program, float sizeX, float sizeZ, float stepX, float stepZ);
    void Shape(float sizeX, float sizeZ, float stepX, float stepZ) { arrays = GridArrays(sizeX, sizeZ, stepX, stepZ); }

    double GetNearHit() override { return 0.0; }
    double GetFarHit() override { return 0.0; }
    // Stores the colour only: the grid keeps its own colours.
    void SetColor(double r, double g, double b, double a) override;
    bool IntersectRay(const Vec3[4], const Vec3[4]) override { return false; }
    bool PickRay(Vec3, Vec3) override { return false; }
    void Draw() override;
    void ReleaseGL() override;

    const PrimitiveArrays& GetArrays() const { return arrays; }
    int GetVertexCount() const { return static_cast<int>(arrays.vertices.size()); }

private:
    PrimitiveArrays arrays;
};

class HollowRenderObject : public BaseRenderObject {
public:
    HollowRenderObject();

    // size := s, and a cube of that size.
    void SetUniformSize(double s);
    // Extents (2 × radius, height, 2 × radius).
    void SetHeightAndRadius(double height, double radius);
    // Corners with half extents ex/2, ey/2, ez/2 in the cube's corner order.
    void SetExtents(double ex, double ey, double ez);
    void GetCorners(Vec3 out[8]) const;
    double GetSize() const { return size; }
    // Places the box along the segment p→q on top of its parent transform: raised by half its height,
    // stretched along y to the segment's length, turned so that y runs from p towards q, moved to p.
    void IntersectSegment(Vec3 p, Vec3 q);

    // Keeps only the rotation (through a quaternion) and the translation of m.
    void SetLocalTransform(const Mat4x4& m) override;
    double GetNearHit() override { return boundingBox.nearHit; }
    double GetFarHit() override { return boundingBox.farHit; }
    void SetColor(double, double, double, double) override {}
    bool IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4]) override;
    bool PickRay(Vec3 origin, Vec3 direction) override;
    void Draw() override {}
    void ReleaseGL() override {}

private:
    void FitCorners();

    double size = 0.01;
    Vec3 corners[8];
};

} // namespace TAVO::Renderer

#pragma once
// Sphere: a UV sphere drawn alone or instanced (joints, control points, markers). Its ray test is
// against the sphere placed by parent × S × local, its box test against the vertex bounds.
#include "renderer/objects/BaseRenderObject.h"
#include "renderer/objects/PrimitiveGeometry.h"

namespace TAVO::Renderer {

class Sphere : public BaseRenderObject {
public:
    Sphere();
    ~Sphere() override;

    // Shape (CPU only) and upload; needs slices, stacks >= 1 and at most 65536 vertices.
    void Build(QOpenGLShaderProgram* program, double radius, unsigned slices, unsigned stacks);
    // The geometry alone, without GL: what Build uploads. Hit tests work after it.
    void Shape(double radius, unsigned slices, unsigned stacks);
    // Draws count instances regardless of visibility (the instanced programs place them).
    void DrawInstanced(int count);

    double GetNearHit() override { return boundingSphere.nearHit; }
    double GetFarHit() override { return boundingSphere.farHit; }
    void SetColor(double r, double g, double b, double a) override;
    bool IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4]) override;
    bool PickRay(Vec3 origin, Vec3 direction) override;
    // Visible only: parent × local (no size factor).
    void Draw() override;
    void ReleaseGL() override;

    const PrimitiveArrays& GetArrays() const { return arrays; }
    unsigned GetColumns() const { return columns; }
    unsigned GetRows() const { return rows; }
    double GetRadius() const { return radius; }
    unsigned GetIndexCount() const { return indexCount; }

    // Centre := translation of parent × S × local; radius := largest local column length × radius.
    void RefreshBoundingSphere();

private:
    unsigned indexCount = 0;
    unsigned columns = 20;
    unsigned rows = 20;
    double radius = 1.0;
    PrimitiveArrays arrays;
};

} // namespace TAVO::Renderer

#pragma once
// The solid primitives besides the sphere.
//
// Cube: a box drawn alone or instanced (transforms, effectors). Its draw and its tests place it by
// parent × S × local; its tests use the eight corners.
#include "renderer/objects/BaseRenderObject.h"
#include "renderer/objects/PrimitiveGeometry.h"

namespace TAVO::Renderer {

class Cube : public BaseRenderObject {
public:
    Cube();
    ~Cube() override;

    // Box of the given sizes; its colour records stay zero (transparent black) until SetColor.
    void Build(QOpenGLShaderProgram* program, double sizeX, double sizeY, double sizeZ);
    // Box on eight corners (in the cube's corner order), red; the sizes stay as they were.
    void BuildFromCorners(QOpenGLShaderProgram* program, const Vec3 corners[8]);
    // The geometry alone, without GL.
    void Shape(double sizeX, double sizeY, double sizeZ);
    void ShapeFromCorners(const Vec3 corners[8]) { arrays = CubeArraysFromCorners(corners); }
    // Visible only.
    void DrawInstanced(int count);

    double GetNearHit() override { return boundingBox.nearHit; }
    double GetFarHit() override { return boundingBox.farHit; }
    void SetColor(double r, double g, double b, double a) override;
    bool IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4]) override;
    bool PickRay(Vec3 origin, Vec3 direction) override;
    void Draw() override;
    // GL names only; the arrays stay with the object.
    void ReleaseGL() override;

    const PrimitiveArrays& GetArrays() const { return arrays; }

private:
    double sizeX = 0.0, sizeY = 0.0, sizeZ = 0.0;
    PrimitiveArrays arrays = CubeArrays(0.0, 0.0, 0.0);
};

// Torus: a ring around the local z axis (joint rings, gizmo rotation rings). Its ray test is against
// a sphere of its major radius; its box test places it without the size factor.
class Torus : public BaseRenderObject {
public:
    Torus();
    ~Torus() override;

    void Build(QOpenGLShaderProgram* program, double majorRadius, double tubeRadiusZ, double tubeRadius,
               unsigned sides, unsigned rings, bool offsetStart);
    void Shape(double majorRadius, double tubeRadiusZ, double tubeRadius, unsigned sides, unsigned rings,
               bool offsetStart);
    // Regardless of visibility.
    void DrawInstanced(int count);

    double GetNearHit() override { return boundingSphere.nearHit; }
    double GetFarHit() override { return boundingSphere.farHit; }
    void SetColor(double r, double g, double b, double a) override;
    bool IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4]) override;
    bool PickRay(Vec3 origin, Vec3 direction) override;
    void Draw() override;
    void ReleaseGL() override;

    const PrimitiveArrays& GetArrays() const { return arrays; }
    // Centre := translation of parent × local; radius := largest local column length ×
    // RenderableDisplayScale × major radius.
    void RefreshBoundingSphere();

private:
    unsigned indexCount = 0;
    int sidesPlusOne = 20;
    int ringsPlusOne = 20;
    double tubeRadiusZ = 0.2;
    double tubeRadius = 0.2;
    double majorRadius = 0.0;
    PrimitiveArrays arrays;
};

// Cone: a truncated cone or cylinder along local +y, whole or a sector (bones, arrow heads, corner
// axes). Build turns it by the start angle about y through its local transform.
class Cone : public BaseRenderObject {
public:
    Cone();
    ~Cone() override;

    // Angles in degrees (above 360 lowered to 360); needs at least 2 segments.
    void Build(QOpenGLShaderProgram* program, double startAngle, double endAngle, double height, double bottomRadius,
               double topRadius, unsigned segments);
    void Shape(double startAngle, double endAngle, double height, double bottomRadius, double topRadius,
               unsigned segments);
    // New angles on a built cone: positions and sector indices go up again; the colour buffer and
    // the local rotation of the last Build stay.
    void SetAngles(double startAngle, double endAngle);
    // Stands the cone on q reaching p (replaces the parent transform); its spin about that axis comes
    // from the fixed vector (1, 1, 1).
    void AlignBetweenPoints(Vec3 p, Vec3 q);
    // Regardless of visibility.
    void DrawInstanced(int count);

    double GetNearHit() override { return boundingBox.nearHit; }
    double GetFarHit() override { return boundingBox.farHit; }
    void SetColor(double r, double g, double b, double a) override;
    bool IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4]) override;
    bool PickRay(Vec3 origin, Vec3 direction) override;
    void Draw() override;
    void ReleaseGL() override;

    const PrimitiveArrays& GetArrays() const { return arrays; }
    double GetStartAngle() const { return startAngle; }
    double GetEndAngle() const { return endAngle; }

private:
    unsigned indexCount = 0;
    int segments = 20;
    double bottomRadius = 0.2;
    double topRadius = 0.05;
    double height = 1.0;
    double startAngle = 0.0;
    double endAngle = 0.0;
    PrimitiveArrays arrays;
};

} // namespace TAVO::Renderer

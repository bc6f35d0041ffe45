#pragma once
// PolyLine: a strip of points drawn as plain GL lines (basic program) or as screen-space bands of
// constant width (thick-line program with its geometry stage). Its capacity is fixed at Build; points
// come and go with AddPoint, SetPoints and Clear. The points are drawn through the model matrix, while
// the ray and selection tests take them as world positions. The colour lives in the vertex records.
#include "renderer/objects/BaseRenderObject.h"
#include "renderer/objects/PrimitiveGeometry.h"

#include <vector>

namespace TAVO::Renderer {

class PolyLine : public BaseRenderObject {
public:
    PolyLine();
    ~PolyLine() override;

    // Fixes the capacity (at most 65536: 16-bit indices) and uploads the given points (at most capacity
    // of them are kept), green, until SetColor. Not built again after ReleaseGL.
    void Build(QOpenGLShaderProgram* program, const std::vector<Vec3>& points, double thickness, int colourMode,
               unsigned capacity);
    // Appends one point in the line colour; a full line logs "PolyLine is Full, cannot add any more
    // vertices" and stays as it is.
    void AddPoint(const Vec3& p);
    // Replaces the points; more than capacity logs "Point Array size too large ( > {capacity} )" and
    // changes nothing.
    void SetPoints(const std::vector<Vec3>& list);
    // Removes every point (their records are zeroed on the GPU too).
    void Clear();
    std::vector<Vec3> GetPoints() const { return points; }

    // Visible only: with adjacency the strip goes to the thick-line stage as adjacency primitives.
    void DrawThick(bool adjacency);
    // Visible only and count > 0: the first four indices as one adjacency strip, count instances.
    void DrawInstanced(int count);

    double GetNearHit() override { return nearHit; }
    double GetFarHit() override { return NoHitDistance; }
    // Line colour and base colour; rewrites the colour of every current point.
    void SetColor(double r, double g, double b, double a) override;
    // Whether some segment ends, or crosses into, the four planes.
    bool IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4]) override;
    // Whether the ray passes through a thin square prism around some segment (half width 0.01).
    bool PickRay(Vec3 origin, Vec3 direction) override;
    void Draw() override;
    void ReleaseGL() override;

    unsigned GetCapacity() const { return capacity; }
    double GetThickness() const { return thickness; }
    const std::vector<VertexRecord>& GetVertices() const { return vertices; }
    const std::vector<uint16_t>& GetIndices() const { return indices; }

private:
    // Writes record i (position and line colour) and index i on the CPU.
    void WriteRecord(std::size_t i, const Vec3& p);
    // Uploads the first n records and indices at offset 0.
    void UploadPrefix(std::size_t n);
    void DrawStrip(GLenum mode, int count, int instances);

    std::vector<VertexRecord> vertices;
    std::vector<uint16_t> indices;
    std::vector<Vec3> points;
    int colourMode = 0;
    double thickness = 0.0;
    unsigned capacity = 10000;
    ColourRecord lineColour;
    double nearHit = NoHitDistance;
    bool released = false;
};

} // namespace TAVO::Renderer

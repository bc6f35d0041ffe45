#pragma once
// The hit tests every render object shares, on CPU data only (no GL): a ray against a sphere or an
// axis-aligned box, a box against the four side planes of a selection rectangle, and the change of
// world points and directions into an object's own space. Distances are ray parameters.
#include "core/math/Mat4x4.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/records/VertexInfo.h"

#include <cstdint>
#include <vector>

namespace TAVO::Renderer {

using Math::Mat4x4;
using Math::Vec3;

// Distance of "no hit": what fresh records hold and what a missed sphere test leaves.
inline constexpr double NoHitDistance = 1000000.0;

// One colour as the colour buffers hold it: r, g, b, a and a fifth float that stays 0 (20 bytes).
struct ColourRecord {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
    float spare = 0.0f;
};
static_assert(sizeof(ColourRecord) == 20, "colour buffers hold 20-byte records");

struct BoundingSphere {
    Vec3 centre;
    double radius = 0.0;
    double nearHit = NoHitDistance;
    double farHit = NoHitDistance;

    // direction is taken as a unit vector. Both distances start at NoHitDistance and stay there on a
    // miss; a sphere behind the origin hits with negative distances.
    bool IntersectRay(const Vec3& origin, const Vec3& direction);
};

// Object-space bounds and the distances of the last ray hit.
struct BoundingBox {
    double nearHit = NoHitDistance;
    double farHit = NoHitDistance;
    double minX = NoHitDistance, maxX = -NoHitDistance;
    double minY = NoHitDistance, maxY = -NoHitDistance;
    double minZ = NoHitDistance, maxZ = -NoHitDistance;

    // Empties the bounds (hit distances stay).
    void ResetBounds();
    // Widens the bounds to hold the point.
    void Include(double x, double y, double z);
    // Bounds of the positions of the vertex records.
    void FitVertices(const std::vector<SceneObj::VertexRecord>& vertices);
    // The eight corners in the order (minX, minY, minZ), (minX, maxY, minZ), (maxX, maxY, minZ),
    // (maxX, minY, minZ), then the same four at maxZ.
    void Corners(Vec3 out[8]) const;
    // Whether some corner lies strictly on the side of the plane (point, unit normal) that the normal
    // points to; a corner on the plane does not count.
    bool HasCornerInFront(const Vec3& planePoint, const Vec3& planeNormal) const;
    // Slab test in single precision, without rejecting boxes behind the origin; the direction need not
    // be a unit vector (zero components divide to infinities). A hit stores both distances; a miss
    // leaves them as they were.
    bool IntersectRay(const Vec3& origin, const Vec3& direction);
};

// The matrix that takes world points and directions into the space of an object placed by world
// (row-vector form): the transpose of its inverse, used in column-vector form. A singular world
// matrix gives the zero matrix, so everything lands on the origin.
Mat4x4 WorldToObject(const Mat4x4& world);

// Selection-box test of bounds placed by world: true when for each of the four planes (world points
// and normals) some corner lies in front of it. Every plane is evaluated; hit distances stay.
bool BoxInsidePlanes(const BoundingBox& bounds, const Mat4x4& world, const Vec3 planePoints[4],
                     const Vec3 planeNormals[4]);

// Ray test of bounds placed by world: the ray goes into object space (the direction is not
// normalised there, so distances stay world ray parameters).
bool RayHitsBox(BoundingBox& bounds, const Mat4x4& world, const Vec3& origin, const Vec3& direction);

// Whether the point lies on the inner side of, or on, every one of the four planes.
bool PointInsidePlanes(const Vec3& point, const Vec3 planePoints[4], const Vec3 planeNormals[4]);

// Largest length of the three columns of the matrix's upper 3x3: how much it scales a radius.
double LargestColumnLength(const Mat4x4& m);

} // namespace TAVO::Renderer

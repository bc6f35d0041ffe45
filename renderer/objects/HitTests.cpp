/*
 * Answers ray picks and rectangle selection on CPU data. RayHitsBox and BoxInsidePlanes bring the
 * ray or the planes into the object's space through WorldToObject and leave the geometry to
 * BoundingBox, so the bounds themselves are not transformed. Those bounds must have been filled
 * first, by FitVertices or Include. A ray test returns whether it hit and leaves the distances in
 * the tested record, where the caller reads them afterwards. BoundingSphere and PointInsidePlanes
 * work directly in the space their arguments are given in.
 */
#include "renderer/objects/HitTests.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace TAVO::Renderer {

bool BoundingSphere::IntersectRay(const Vec3& origin, const Vec3& direction)
{
    nearHit = NoHitDistance;
    farHit = NoHitDistance;
    const Vec3 toCentre = centre.Subtract(origin);
    const double along = toCentre.Dot(direction);
    // The bracket is the squared distance of the centre from the ray's line, by Pythagoras, which
    // holds only for a unit direction. A centre 5 ahead with radius 1 gives along 5 and disc 1, so
    // the hits are at 4 and 6.
    const double disc = radius * radius - (toCentre.Dot(toCentre) - along * along);
    if (disc < 0.0)
        return false;
    const double half = std::sqrt(disc);
    nearHit = along - half;
    farHit = along + half;
    return true;
}

void BoundingBox::ResetBounds()
{
    // The range starts inverted so that the first Include sets both ends; with no vertices min
    // stays above max.
    minX = minY = minZ = NoHitDistance;
    maxX = maxY = maxZ = -NoHitDistance;
}

void BoundingBox::Include(double x, double y, double z)
{
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
    minZ = std::min(minZ, z);
    maxZ = std::max(maxZ, z);
}

void BoundingBox::FitVertices(const std::vector<SceneObj::VertexRecord>& vertices)
{
    ResetBounds();
    for (const SceneObj::VertexRecord& v : vertices)
        Include(v.position[0], v.position[1], v.position[2]);
}

void BoundingBox::Corners(Vec3 out[8]) const
{
    out[0] = {minX, minY, minZ};
    out[1] = {minX, maxY, minZ};
    out[2] = {maxX, maxY, minZ};
    out[3] = {maxX, minY, minZ};
    out[4] = {minX, minY, maxZ};
    out[5] = {minX, maxY, maxZ};
    out[6] = {maxX, maxY, maxZ};
    out[7] = {maxX, minY, maxZ};
}

bool BoundingBox::HasCornerInFront(const Vec3& planePoint, const Vec3& planeNormal) const
{
    Vec3 corners[8];
    Corners(corners);
    for (const Vec3& corner : corners) {
        Vec3 towards = corner.Subtract(planePoint);
        towards.Normalize(); // a corner on the plane becomes the zero vector and does not count
        // The angle to the normal is below a right angle exactly when the cosine is positive.
        if (towards.Dot(planeNormal) > 0.0)
            return true;
    }
    return false;
}

bool BoundingBox::IntersectRay(const Vec3& origin, const Vec3& direction)
{
    auto slab = [](double low, double high, double o, double d) {
        float t1 = static_cast<float>((low - o) / d);
        float t2 = static_cast<float>((high - o) / d);
        // A negative direction component meets the high side first. With low 1, high 2, origin 3
        // and direction -1 the pair comes out as 2, 1 and is swapped to 1, 2.
        if (t1 > t2)
            std::swap(t1, t2);
        return std::pair{t1, t2};
    };
    const auto [tx1, tx2] = slab(minX, maxX, origin.x, direction.x);
    const auto [ty1, ty2] = slab(minY, maxY, origin.y, direction.y);
    if (tx1 > ty2 || ty1 > tx2)
        return false;
    float tmin = std::max(ty1, tx1);
    float tmax = std::min(ty2, tx2);
    const auto [tz1, tz2] = slab(minZ, maxZ, origin.z, direction.z);
    if (tmin > tz2 || tz1 > tmax)
        return false;
    // The ray is inside the box from the latest entry to the earliest exit: slabs 2..5, 3..6 and
    // 1..4 give near 3 and far 4.
    tmin = std::max(tz1, tmin);
    tmax = std::min(tz2, tmax);
    nearHit = tmin;
    farHit = tmax;
    return true;
}

Mat4x4 WorldToObject(const Mat4x4& world)
{
    return world.Inverse().Transpose();
}

bool BoxInsidePlanes(const BoundingBox& bounds, const Mat4x4& world, const Vec3 planePoints[4],
                     const Vec3 planeNormals[4])
{
    const Mat4x4 toObject = WorldToObject(world);
    bool inside = true;
    for (int i = 0; i < 4; ++i) {
        const Vec3 point = toObject.TransformPointProjective(planePoints[i]);
        Vec3 normal = toObject.TransformDirection(planeNormals[i]);
        normal.Normalize();
        // The call stands left of && so that a failed plane does not skip the next ones. Different
        // corners may satisfy different planes, so a box that is only partly inside passes too.
        inside = bounds.HasCornerInFront(point, normal) && inside;
    }
    return inside;
}

bool RayHitsBox(BoundingBox& bounds, const Mat4x4& world, const Vec3& origin, const Vec3& direction)
{
    const Mat4x4 toObject = WorldToObject(world);
    // With a box of half extent 1 scaled by 2 and a ray from z = -10 along +z, the object-space
    // origin is -5 and the direction 0.5 long: (-1 + 5) / 0.5 = 8, the world distance.
    return bounds.IntersectRay(toObject.TransformPointProjective(origin), toObject.TransformDirection(direction));
}

bool PointInsidePlanes(const Vec3& point, const Vec3 planePoints[4], const Vec3 planeNormals[4])
{
    for (int i = 0; i < 4; ++i) {
        Vec3 towards = point.Subtract(planePoints[i]);
        towards.Normalize(); // a point on the plane counts as inside
        if (towards.Dot(planeNormals[i]) < 0.0)
            return false;
    }
    return true;
}

double LargestColumnLength(const Mat4x4& m)
{
    double largest = 0.0;
    for (int column = 0; column < 3; ++column) {
        const Vec3 c{m.m[column], m.m[4 + column], m.m[8 + column]};
        largest = std::max(largest, c.Length());
    }
    return largest;
}

} // namespace TAVO::Renderer

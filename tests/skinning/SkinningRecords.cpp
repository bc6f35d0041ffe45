/*
 * Builds joint records and polygon soups in memory from a few numbers. A soup is a list of points
 * plus polygons that hold indices into it, so shapes can be merged by shifting indices and then
 * copied into a mesh as they are. Joints are linked one at a time, and the order of the calls
 * decides which becomes the root.
 */
#include "SkinningRecords.h"

#include "core/objectmodel/mesh/Mesh.h"

#include <cmath>
#include <numbers>

namespace TAVO::Testing {

using Skinning::JointRecord;
using Skinning::PolygonSoup;

void AddRecordJoint(JointRecord& record, const std::string& uuid, const Math::Vec3& position, const std::string& parent,
                    bool visible, bool isJoint)
{
    // Adding the same uuid again overwrites these fields but lists it once more among its parent's
    // children.
    Skinning::SkinJoint& joint = record.nodes[uuid];
    joint.isJoint = isJoint;
    joint.world = Math::Mat4x4();
    // The position is the joint's place in the world, not an offset from its parent: B of the
    // chain stores 2 in m[13] although A already stands at 1.
    joint.world.m[12] = position.x;
    joint.world.m[13] = position.y;
    joint.world.m[14] = position.z;
    joint.visible = visible;
    joint.parent = parent;
    if (!parent.empty())
        record.nodes[parent].children.push_back(uuid);
    // The first joint added to a record without a root becomes the root, even if it names a
    // parent.
    if (record.root.empty())
        record.root = uuid;
}

JointRecord ChainRecord()
{
    JointRecord record;
    AddRecordJoint(record, "R", {0, 0, 0}, "");
    AddRecordJoint(record, "A", {0, 1, 0}, "R");
    AddRecordJoint(record, "B", {0, 2, 0}, "A");
    return record;
}

PolygonSoup BoxSoup(const Math::Vec3& lo, const Math::Vec3& hi)
{
    PolygonSoup soup;
    // Bits 0, 1 and 2 of i choose hi over lo for x, y and z: corner 5 (binary 101) is (hi.x, lo.y,
    // hi.z).
    for (int i = 0; i < 8; ++i)
        soup.points.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
    // With lo below hi on each axis, every face runs counter-clockwise seen from outside.
    soup.polygons = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    return soup;
}

PolygonSoup CylinderSoup(double radius, double y0, double y1, int segments, int rings)
{
    PolygonSoup soup;
    for (int r = 0; r <= rings; ++r) {
        // There are rings + 1 rows of points, so y0 = 0, y1 = 4 and rings = 2 give y = 0, 2, 4.
        // rings must be at least 1 because it divides here.
        const double y = y0 + (y1 - y0) * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double a = 2.0 * std::numbers::pi * s / segments;
            soup.points.push_back({radius * std::cos(a), y, radius * std::sin(a)});
        }
    }
    // The modulo closes the seam: with 8 segments, at(1, 8) is point 8, the same as at(1, 0).
    auto at = [segments](int r, int s) { return static_cast<std::size_t>(r * segments + (s % segments)); };
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s)
            soup.polygons.push_back({at(r, s), at(r, s + 1), at(r + 1, s + 1), at(r + 1, s)});
    }
    std::vector<std::size_t> bottom;
    std::vector<std::size_t> top;
    for (int s = 0; s < segments; ++s) {
        // The bottom runs backwards (0, 7, 6, ... 1 for 8 segments) and the top forwards, so each
        // cap crosses its shared edges against the direction of the side quads.
        bottom.push_back(at(0, segments - s));
        top.push_back(at(rings, s));
    }
    soup.polygons.push_back(bottom);
    soup.polygons.push_back(top);
    return soup;
}

void AppendSoup(PolygonSoup& a, const PolygonSoup& b)
{
    // Taken before the insert, while it still counts only a's points: with 8 of them, b's index 3
    // becomes 11.
    const std::size_t base = a.points.size();
    a.points.insert(a.points.end(), b.points.begin(), b.points.end());
    for (auto polygon : b.polygons) {
        for (std::size_t& index : polygon)
            index += base;
        a.polygons.push_back(std::move(polygon));
    }
}

std::shared_ptr<SceneObj::Mesh> MeshFromSoup(const std::string& name, const PolygonSoup& soup)
{
    auto mesh = std::make_shared<SceneObj::Mesh>(name);
    SceneObj::VertexInfo vertices(soup.points.size());
    for (std::size_t i = 0; i < soup.points.size(); ++i) {
        vertices[i].position[0] = static_cast<float>(soup.points[i].x);
        vertices[i].position[1] = static_cast<float>(soup.points[i].y);
        vertices[i].position[2] = static_cast<float>(soup.points[i].z);
    }
    SceneObj::PrimitiveInfo primitives;
    for (const auto& polygon : soup.polygons) {
        SceneObj::PrimitiveRecord record;
        // Polygons keep their corner count; a cylinder's cap stays one polygon and is not split
        // into triangles.
        record.indices.assign(polygon.begin(), polygon.end());
        primitives.push_back(record);
    }
    mesh->SetGeometry(vertices, primitives);
    mesh->SetIsSkinable(false);
    return mesh;
}

} // namespace TAVO::Testing

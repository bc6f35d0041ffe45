/*
 * Turns a scene mesh into per-material triangle lists and derives tangent frames for a vertex
 * list. SplitMesh first fans the polygons into checked triangles, then groups these by material id
 * and either passes the whole mesh through as one part or rebuilds a compact vertex list for each
 * id. The rebuild finds equal vertices through a hash table whose hash and equality both read a
 * record as a flat run of floats. ComputeTangentFrames is a separate step that rewrites the
 * tangents and bitangents of its vertex list in place. The functions keep no state between calls.
 */
#include "renderer/objects/MeshSplitting.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <unordered_map>

namespace TAVO::Renderer {

using SceneObj::VertexRecord;

namespace {

constexpr int FloatsPerRecord = 26;
// Hashing and comparison walk the record as 26 consecutive floats. A field added to it stops the
// build here instead of being left out of the vertex comparison unnoticed.
static_assert(sizeof(VertexRecord) == FloatsPerRecord * sizeof(float));

const float* FloatsOf(const VertexRecord& v)
{
    return reinterpret_cast<const float*>(&v);
}

// A NaN compares unequal even to itself, so a record holding one could be put in the hash table
// but never found again. SplitMesh asks this before it touches the table.
bool HasNaN(const VertexRecord& v)
{
    const float* f = FloatsOf(v);
    for (int k = 0; k < FloatsPerRecord; ++k)
        if (std::isnan(f[k]))
            return true;
    return false;
}

// Float equality over the record; records holding a NaN never reach the table.
struct SameRecord {
    bool operator()(const VertexRecord* a, const VertexRecord* b) const
    {
        const float* x = FloatsOf(*a);
        const float* y = FloatsOf(*b);
        for (int k = 0; k < FloatsPerRecord; ++k)
            if (x[k] != y[k])
                return false;
        return true;
    }
};

// Consistent with SameRecord: -0 and +0 hash alike.
struct RecordHash {
    std::size_t operator()(const VertexRecord* v) const
    {
        const float* f = FloatsOf(*v);
        std::uint64_t h = 1469598103934665603ull;
        for (int k = 0; k < FloatsPerRecord; ++k) {
            // Replaces -0 by +0 before the bits are read: the two compare equal in SameRecord but
            // differ in their sign bit, and equal keys must hash alike.
            const float value = f[k] == 0.0f ? 0.0f : f[k];
            std::uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            h = (h ^ bits) * 1099511628211ull;
        }
        // Folds the high bits into the low ones, so that tables which pick a bucket from the low
        // bits also profit from them.
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// Called once for each vertex appended to a merged part, which keeps the weight list at exactly
// four entries per part vertex, in vertex order.
void AppendRecordWeights(SceneObj::WeightInfo& weights, const VertexRecord& v)
{
    for (int k = 0; k < 4; ++k)
        weights.push_back({JointIndexOfWord(v.jointIndices[k]), v.jointWeights[k]});
}

struct Triangle {
    uint32_t i[3];
    // Index into the original polygon list, not a running count, so it stays right when polygons
    // or triangles before it were dropped.
    int polygon; // its polygon, for the material name and id
};

std::vector<Triangle> Triangulate(const SceneObj::PrimitiveInfo& polygons, std::size_t vertexCount)
{
    std::vector<Triangle> triangles;
    triangles.reserve(polygons.size());
    for (std::size_t p = 0; p < polygons.size(); ++p) {
        const SceneObj::PolygonIndices& idx = polygons[p].indices;
        if (idx.size() < 3) {
            spdlog::warn("priminfo._polygonndices.size() is wrong {}", idx.size());
            continue;
        }
        // Every triangle shares corner 0: indices {4, 5, 6, 7} give (4, 5, 6) and (4, 6, 7). A bad
        // index costs only the triangles that name it; the rest of the polygon stays.
        for (std::size_t k = 1; k + 1 < idx.size(); ++k) {
            const int32_t corners[3] = {idx[0], idx[k], idx[k + 1]};
            bool inside = true;
            for (int32_t c : corners)
                if (c < 0 || static_cast<std::size_t>(c) >= vertexCount) {
                    spdlog::error("vertexindex >= vinfo._VertexData.size() : {} >= {}", c, vertexCount);
                    inside = false;
                    break;
                }
            if (inside)
                triangles.push_back({{static_cast<uint32_t>(corners[0]), static_cast<uint32_t>(corners[1]),
                                      static_cast<uint32_t>(corners[2])},
                                     static_cast<int>(p)});
        }
    }
    return triangles;
}

} // namespace

int32_t JointIndexOfWord(float word)
{
    // Must come before the cast, since converting a NaN, an infinity or a float beyond the int
    // range is undefined behaviour. Values that pass lose their fraction: 3.9 gives 3.
    if (!std::isfinite(word) || std::fabs(word) >= 2147483520.0f)
        return -1;
    return static_cast<int32_t>(word);
}

std::vector<MeshPartData> SplitMesh(const SceneObj::VertexInfo& vertices, const SceneObj::PrimitiveInfo& polygons,
                                    const SceneObj::WeightInfo& weights)
{
    const std::vector<Triangle> triangles = Triangulate(polygons, vertices.size());

    // Ids in order of first appearance, and each triangle's part slot.
    std::vector<int32_t> ids;
    std::vector<int> firstTriangle;
    std::unordered_map<int32_t, int> slotOfId;
    std::vector<int> slotOfTriangle(triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const int32_t id = polygons[triangles[t].polygon].materialIndex;
        // The candidate slot is the current length of ids, which is where the id lands if it is
        // new; a known id keeps its old slot. Material ids 7, 3, 7 give ids {7, 3} and slots 0, 1,
        // 0.
        auto [it, inserted] = slotOfId.emplace(id, static_cast<int>(ids.size()));
        if (inserted) {
            ids.push_back(id);
            firstTriangle.push_back(static_cast<int>(t));
        }
        slotOfTriangle[t] = it->second;
    }

    std::vector<MeshPartData> parts;
    // Also taken when no triangle survived: the part then keeps its default id and empty name, has
    // no indices, and still carries all vertices. The weights are copied without a check of their
    // length.
    if (ids.size() < 2) {
        MeshPartData part;
        if (!ids.empty()) {
            part.materialId = ids[0];
            part.materialName = polygons[triangles[firstTriangle[0]].polygon].materialName;
        }
        part.vertices = vertices;
        part.weights = weights;
        part.indices.reserve(triangles.size() * 3);
        for (const Triangle& t : triangles)
            part.indices.insert(part.indices.end(), t.i, t.i + 3);
        part.vertexIndexMap.resize(vertices.size());
        for (std::size_t v = 0; v < vertices.size(); ++v)
            part.vertexIndexMap[v] = static_cast<int32_t>(v);
        parts.push_back(std::move(part));
        return parts;
    }

    // Bucketing the triangles first lets each part visit only its own, still in their original
    // order, which decides the numbering of the part's vertices.
    std::vector<std::vector<int>> trianglesOfSlot(ids.size());
    for (std::size_t t = 0; t < triangles.size(); ++t)
        trianglesOfSlot[slotOfTriangle[t]].push_back(static_cast<int>(t));

    parts.resize(ids.size());
    for (std::size_t s = 0; s < ids.size(); ++s) {
        MeshPartData& part = parts[s];
        part.materialId = ids[s];
        part.materialName = polygons[triangles[firstTriangle[s]].polygon].materialName;
        part.indices.reserve(trianglesOfSlot[s].size() * 3);
        // Scene records already in the part, keyed by their floats, to the part vertex they became.
        std::unordered_map<const VertexRecord*, int32_t, RecordHash, SameRecord> known;
        known.reserve(trianglesOfSlot[s].size() * 2);
        // Scene vertex -> part vertex, so a vertex met again costs no hashing.
        std::unordered_map<uint32_t, int32_t> seen;
        seen.reserve(trianglesOfSlot[s].size() * 2);
        for (int t : trianglesOfSlot[s])
            for (uint32_t i : triangles[t].i) {
                if (auto hit = seen.find(i); hit != seen.end()) {
                    part.indices.push_back(static_cast<uint32_t>(hit->second));
                    continue;
                }
                const VertexRecord& record = vertices[i];
                const bool comparable = !HasNaN(record);
                if (comparable) {
                    if (auto match = known.find(&record); match != known.end()) {
                        // If scene vertices 5 and 9 are equal and 5 came first as part vertex 0,
                        // the map holds 5 for it and the pair (0, 9) is stored here. Entering 9 in
                        // seen keeps the pair from being stored again at its next corner.
                        part.mergedVertices.emplace_back(match->second, static_cast<int32_t>(i));
                        seen.emplace(i, match->second);
                        part.indices.push_back(static_cast<uint32_t>(match->second));
                        continue;
                    }
                }
                // Taken before the push, so it is the index the new vertex gets. Vertices, weights
                // and index map grow together here and must stay parallel.
                const auto j = static_cast<int32_t>(part.vertices.size());
                part.vertices.push_back(record);
                AppendRecordWeights(part.weights, record);
                part.vertexIndexMap.push_back(static_cast<int32_t>(i));
                part.indices.push_back(static_cast<uint32_t>(j));
                // A record with a NaN enters neither table, so each corner that uses it gets a
                // part vertex of its own, and its scene index then appears repeatedly in
                // vertexIndexMap.
                if (comparable) {
                    known.emplace(&record, j);
                    seen.emplace(i, j);
                }
            }
    }
    for (const MeshPartData& part : parts) {
        std::cout << "+++++++++ MESH SPLITTING : No Of Vertices in This Mesh: " << part.vertices.size() << "\n";
        std::cout << "Indices for This Mesh : " << part.indices.size() << "\n";
    }
    return parts;
}

// Works in two passes: triangles add their u direction to their three corners, then each vertex
// turns its sum into a frame. A vertex without a usable triangle ends with zero tangent and
// bitangent.
void ComputeTangentFrames(SceneObj::VertexInfo& vertices, const std::vector<uint32_t>& indices)
{
    struct Acc {
        double x = 0, y = 0, z = 0;
    };
    std::vector<Acc> tangents(vertices.size());
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        if (i0 >= vertices.size() || i1 >= vertices.size() || i2 >= vertices.size())
            continue;
        const VertexRecord& v0 = vertices[i0];
        const VertexRecord& v1 = vertices[i1];
        const VertexRecord& v2 = vertices[i2];
        float e1[3], e2[3];
        for (int k = 0; k < 3; ++k) {
            e1[k] = v1.position[k] - v0.position[k];
            e2[k] = v2.position[k] - v0.position[k];
        }
        const float du1 = v1.texcoord[0] - v0.texcoord[0], dv1 = v1.texcoord[1] - v0.texcoord[1];
        const float du2 = v2.texcoord[0] - v0.texcoord[0], dv2 = v2.texcoord[1] - v0.texcoord[1];
        // Reciprocal of the determinant of the texture edges. Edges (1,0,0) and (0,1,0) with
        // texture steps (1,0) and (0,1) give r = 1 and the tangent (1,0,0).
        const float r = 1.0f / (du1 * dv2 - du2 * dv1);
        if (!std::isfinite(r))
            continue; // degenerate texture coordinates give no direction
        const double tx = (e1[0] * dv2 - e2[0] * dv1) * r;
        const double ty = (e1[1] * dv2 - e2[1] * dv1) * r;
        const double tz = (e1[2] * dv2 - e2[2] * dv1) * r;
        // Contributions are summed at their full length, not normalised, so triangles whose
        // position changes faster with u weigh more.
        for (uint32_t i : {i0, i1, i2}) {
            tangents[i].x += tx;
            tangents[i].y += ty;
            tangents[i].z += tz;
        }
    }
    // Vec3::Normalize's rule: a length at most 1e-5 gives the zero vector.
    auto normalise = [](double& x, double& y, double& z) {
        const double length = std::sqrt(x * x + y * y + z * z);
        if (length <= 1e-5) {
            x = y = z = 0.0;
            return;
        }
        x /= length;
        y /= length;
        z /= length;
    };
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        VertexRecord& v = vertices[i];
        double nx = v.normal[0], ny = v.normal[1], nz = v.normal[2];
        const double dot = nx * tangents[i].x + ny * tangents[i].y + nz * tangents[i].z;
        // Removes the part of the sum that lies along the normal, which for a unit normal leaves a
        // tangent in the surface plane.
        double tx = tangents[i].x - nx * dot, ty = tangents[i].y - ny * dot, tz = tangents[i].z - nz * dot;
        normalise(tx, ty, tz);
        normalise(nx, ny, nz);
        // Normal × tangent: (0,0,1) and (1,0,0) give (0,1,0). The normalised normal is a local
        // copy; the record's own is not written.
        double bx = ny * tz - nz * ty, by = nz * tx - nx * tz, bz = nx * ty - ny * tx;
        normalise(bx, by, bz);
        v.tangent[0] = static_cast<float>(tx);
        v.tangent[1] = static_cast<float>(ty);
        v.tangent[2] = static_cast<float>(tz);
        v.bitangent[0] = static_cast<float>(bx);
        v.bitangent[1] = static_cast<float>(by);
        v.bitangent[2] = static_cast<float>(bz);
    }
}

} // namespace TAVO::Renderer

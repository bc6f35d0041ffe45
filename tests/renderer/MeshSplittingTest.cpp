// Splitting a scene mesh into material parts, tangent frames, and the records a part takes from its
// node on a data sync: CPU rules, no context needed.
#include "renderer/objects/MeshSplitting.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace TAVO::Renderer {
namespace {

using SceneObj::PrimitiveRecord;
using SceneObj::VertexInfo;
using SceneObj::VertexRecord;
using SceneObj::WeightInfo;

VertexRecord At(float x, float y, float z = 0.0f, float s = 0.0f, float t = 0.0f)
{
    VertexRecord v;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.normal[2] = 1.0f;
    v.texcoord[0] = s;
    v.texcoord[1] = t;
    return v;
}

PrimitiveRecord Polygon(std::vector<int32_t> indices, int32_t id = 0, std::string material = "M0")
{
    PrimitiveRecord p;
    p.materialIndex = id;
    p.materialName = std::move(material);
    p.indices = std::move(indices);
    return p;
}

VertexInfo Square()
{
    return {At(0, 0), At(1, 0), At(1, 1), At(0, 1)};
}

TEST(MeshSplitting, PolygonsBecomeFansAndShortOnesAreDroppedWithTheWarning)
{
    struct Case {
        std::vector<int32_t> polygon;
        std::vector<uint32_t> triangles;
        bool warned;
    };
    const VertexInfo vertices{At(0, 0), At(1, 0), At(1, 1), At(0, 1), At(-1, 1)};
    for (const Case& c : {Case{{0, 1, 2}, {0, 1, 2}, false}, Case{{0, 1, 2, 3}, {0, 1, 2, 0, 2, 3}, false},
                          Case{{4, 0, 1, 2, 3}, {4, 0, 1, 4, 1, 2, 4, 2, 3}, false}, Case{{0, 1}, {}, true},
                          Case{{3}, {}, true}}) {
        Testing::LogCapture log;
        const auto parts = SplitMesh(vertices, {Polygon(c.polygon)}, {});
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0].indices, c.triangles) << "polygon of " << c.polygon.size();
        EXPECT_EQ(log.Contains("priminfo._polygonndices.size() is wrong " + std::to_string(c.polygon.size())), c.warned);
    }
}

TEST(MeshSplitting, OneMaterialIdKeepsEveryVertexWithTheIdentityMap)
{
    VertexInfo vertices = Square();
    vertices.push_back(vertices[0]); // an identical record is kept apart in a single part
    WeightInfo weights(vertices.size() * 4, {1, 0.25f});
    const auto parts = SplitMesh(vertices, {Polygon({0, 1, 2}, 7), Polygon({4, 2, 3}, 7)}, weights);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].vertices, vertices);
    EXPECT_EQ(parts[0].vertexIndexMap, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(parts[0].weights, weights);
    EXPECT_TRUE(parts[0].mergedVertices.empty());
    EXPECT_EQ(parts[0].materialId, 7);
}

TEST(MeshSplitting, PartsFollowFirstAppearanceAndMergeIdenticalRecords)
{
    // Vertices 0..3 a square; 4 repeats 1 exactly, 5 repeats 2 with -0 for +0 in its position z,
    // 6 repeats 3 with a NaN, 7 repeats 6.
    VertexInfo vertices = Square();
    vertices[1].jointIndices[0] = 2;
    vertices[1].jointWeights[0] = 0.75f;
    vertices.push_back(vertices[1]);
    vertices.push_back(vertices[2]);
    vertices[5].position[2] = -0.0f;
    VertexRecord nan = vertices[3];
    nan.color[0] = std::numeric_limits<float>::quiet_NaN();
    vertices.push_back(nan);
    vertices.push_back(nan);

    const auto parts = SplitMesh(vertices,
                                 {Polygon({0, 1, 2}, 5, "Second"), Polygon({4, 5, 6}, 3, "First"),
                                  Polygon({0, 4, 7}, 5, "Second"), Polygon({1, 2, 6, 7}, 3, "First")},
                                 {});
    ASSERT_EQ(parts.size(), 2u);
    // Id 5 appears first, whatever the ids' values or the mesh's material order.
    EXPECT_EQ(parts[0].materialId, 5);
    EXPECT_EQ(parts[0].materialName, "Second");
    EXPECT_EQ(parts[1].materialName, "First");

    // Part of id 5: triangles (0,1,2), (0,4,7). 4 merges into 1; 7 is a NaN record of its own.
    EXPECT_EQ(parts[0].vertexIndexMap, (std::vector<int32_t>{0, 1, 2, 7}));
    EXPECT_EQ(parts[0].indices, (std::vector<uint32_t>{0, 1, 2, 0, 1, 3}));
    EXPECT_EQ(parts[0].mergedVertices, (std::vector<std::pair<int32_t, int32_t>>{{1, 4}}));

    // Part of id 3: triangles (4,5,6), (1,2,6), (1,6,7). 1 merges into 4, 2 into 5 (-0 == +0);
    // 6 and 7 hold a NaN and never match, not even themselves: each use is a new vertex.
    EXPECT_EQ(parts[1].vertexIndexMap, (std::vector<int32_t>{4, 5, 6, 6, 6, 7}));
    EXPECT_EQ(parts[1].indices, (std::vector<uint32_t>{0, 1, 2, 0, 1, 3, 0, 4, 5}));
    EXPECT_EQ(parts[1].mergedVertices, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 2}}));

    // Every scene vertex a part uses is listed exactly once: first in the map, or merged.
    for (const MeshPartData& part : parts)
        for (const auto& [partVertex, scene] : part.mergedVertices) {
            EXPECT_EQ(part.vertices[partVertex], vertices[scene]);
            EXPECT_NE(part.vertexIndexMap[partVertex], scene);
        }

    // Weights of a merged part come from the records themselves.
    ASSERT_EQ(parts[0].weights.size(), 16u);
    EXPECT_EQ(parts[0].weights[4], (SceneObj::WeightRecord{2, 0.75f}));
}

TEST(MeshSplitting, HashedSplitEqualsTheFirstMatchSearch)
{
    // A mesh with many repeated records over three materials: the part layout must equal a plain
    // first-match search over the part's vertices.
    VertexInfo vertices;
    for (int i = 0; i < 300; ++i)
        vertices.push_back(At(static_cast<float>(i % 37), static_cast<float>(i % 11), i % 5 == 0 ? -0.0f : 0.0f));
    SceneObj::PrimitiveInfo polygons;
    for (int i = 0; i + 3 < 300; i += 2)
        polygons.push_back(Polygon({i, i + 1, i + 3, i + 2}, (i / 2) % 3));
    const auto parts = SplitMesh(vertices, polygons, {});
    ASSERT_EQ(parts.size(), 3u);
    for (int id = 0; id < 3; ++id) {
        VertexInfo expected;
        std::vector<uint32_t> indices;
        for (const PrimitiveRecord& p : polygons) {
            if (p.materialIndex != parts[id].materialId)
                continue;
            for (std::size_t k = 1; k + 1 < p.indices.size(); ++k)
                for (int32_t i : {p.indices[0], p.indices[k], p.indices[k + 1]}) {
                    std::size_t j = 0;
                    while (j < expected.size() && !(expected[j] == vertices[i]))
                        ++j;
                    if (j == expected.size())
                        expected.push_back(vertices[i]);
                    indices.push_back(static_cast<uint32_t>(j));
                }
        }
        EXPECT_EQ(parts[id].vertices, expected) << "material " << id;
        EXPECT_EQ(parts[id].indices, indices) << "material " << id;
    }
}

TEST(MeshSplitting, TrianglesNamingMissingVerticesAreDropped)
{
    Testing::LogCapture log;
    const auto parts = SplitMesh(Square(), {Polygon({0, 1, 9}), Polygon({0, -1, 2}), Polygon({0, 2, 3})}, {});
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].indices, (std::vector<uint32_t>{0, 2, 3}));
    EXPECT_TRUE(log.Contains("vertexindex >= vinfo._VertexData.size() : 9 >= 4"));
}

TEST(MeshSplitting, TangentFramesFollowTheTextureDirections)
{
    // A quad in the xy plane whose s runs along +x and t along +y, and one whose s runs along -y.
    struct Case {
        float sx, sy, tx, ty; // texture coordinates as functions of x and y
        float tangent[3];
    };
    for (const Case& c : {Case{1, 0, 0, 1, {1, 0, 0}}, Case{0, -1, 1, 0, {0, -1, 0}}}) {
        VertexInfo quad;
        for (auto [x, y] : {std::pair{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}})
            quad.push_back(At(x, y, 0, c.sx * x + c.sy * y, c.tx * x + c.ty * y));
        ComputeTangentFrames(quad, {0, 1, 2, 0, 2, 3});
        for (const VertexRecord& v : quad) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(v.tangent[k], c.tangent[k], 1e-6);
            // bitangent = normal × tangent, unit length; the normal is left as it was.
            const float b[3] = {-c.tangent[1], c.tangent[0], 0};
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(v.bitangent[k], b[k], 1e-6);
            EXPECT_EQ(v.normal[2], 1.0f);
        }
    }
    // Degenerate texture coordinates give no tangent rather than a NaN.
    VertexInfo flat{At(0, 0), At(1, 0), At(0, 1)};
    ComputeTangentFrames(flat, {0, 1, 2});
    for (const VertexRecord& v : flat)
        for (float f : v.tangent)
            EXPECT_EQ(f, 0.0f);
}

TEST(MeshSplitting, SyncGathersEachPartVertexRecordsInPartOrder)
{
    VertexInfo vertices;
    WeightInfo weights, extras;
    for (int v = 0; v < 8; ++v) {
        vertices.push_back(At(static_cast<float>(v), 0));
        for (int k = 0; k < 4; ++k) {
            weights.push_back({4 * v + k, 0.1f * static_cast<float>(k)});
            extras.push_back({0, static_cast<float>(4 * v + k)});
        }
    }
    const std::vector<int32_t> map{7, 3, 7};
    const auto records = GatherPartRecords(map, vertices, 1);
    ASSERT_TRUE(records);
    EXPECT_EQ(*records, (VertexInfo{vertices[7], vertices[3], vertices[7]}));
    const auto w = GatherPartRecords(map, weights, 4);
    ASSERT_TRUE(w);
    std::vector<int32_t> joints;
    for (const auto& r : *w)
        joints.push_back(r.jointIndex);
    EXPECT_EQ(joints, (std::vector<int32_t>{28, 29, 30, 31, 12, 13, 14, 15, 28, 29, 30, 31}));
    const auto e = GatherPartRecords(map, extras, 4);
    ASSERT_TRUE(e);
    EXPECT_EQ((*e)[4].weight, 12.0f);
    // A vertex beyond a list (the mesh changed its vertex count): nothing to give.
    EXPECT_FALSE(GatherPartRecords(std::vector<int32_t>{8}, vertices, 1));
    EXPECT_FALSE(GatherPartRecords(std::vector<int32_t>{7}, WeightInfo(31), 4));
}

} // namespace
} // namespace TAVO::Renderer

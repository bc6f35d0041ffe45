// The primitives' geometry as it goes to the GPU, made without a context.
#include "renderer/objects/PrimitiveGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace TAVO::Renderer {
namespace {

// An index equal to n would already read past the vertices. An empty index list passes too, so the
// tests also check the index count.
bool IndicesBelow(const PrimitiveArrays& a, std::size_t n)
{
    return std::all_of(a.indices.begin(), a.indices.end(), [n](uint16_t i) { return i < n; });
}

TEST(PrimitiveGeometryTest, SphereTwentyByTwenty)
{
    const PrimitiveArrays sphere = SphereArrays(2.0, 20, 20);
    // Twenty divisions need 21 points each way, hence 21 × 21 = 441 vertices, and 20 × 20 quads of
    // six indices give 2400. A wrong count stops the test here, before the fixed subscripts below
    // are used.
    ASSERT_EQ(sphere.vertices.size(), 441u);
    ASSERT_EQ(sphere.indices.size(), 2400u);
    EXPECT_TRUE(IndicesBelow(sphere, 441));
    EXPECT_FLOAT_EQ(sphere.vertices[0].position[2], 2.0f) << "vertex 0 at the +z pole";
    EXPECT_FLOAT_EQ(sphere.vertices[20].position[2], -2.0f) << "vertex 20 at the -z pole";
    EXPECT_NEAR(sphere.vertices[20].position[0], 0.0f, 1e-6);
    // The last column repeats the first; vertex and colour records carry the same red.
    EXPECT_NEAR(sphere.vertices[440 - 10].position[0], sphere.vertices[10].position[0], 1e-6);
    EXPECT_EQ(sphere.colours[7].r, 1.0f);
    EXPECT_EQ(sphere.vertices[7].color[3], 1.0f);
    EXPECT_EQ(sphere.vertices[7].normal[0], 0.0f) << "normals stay zero";
    // The first quad's two triangles.
    const std::vector<uint16_t> first(sphere.indices.begin(), sphere.indices.begin() + 6);
    // One row holds 21 vertices, so 21 and 22 lie beside 0 and 1 in the next row, and the two
    // triangles share the diagonal from 0 to 22.
    EXPECT_EQ(first, (std::vector<uint16_t>{0, 1, 22, 22, 21, 0}));
}

TEST(PrimitiveGeometryTest, CubeCornersAndColours)
{
    const PrimitiveArrays cube = CubeArrays(1, 2, 3);
    ASSERT_EQ(cube.vertices.size(), 8u);
    EXPECT_FLOAT_EQ(cube.vertices[6].position[0], 0.5f);
    EXPECT_FLOAT_EQ(cube.vertices[6].position[1], 1.0f);
    EXPECT_FLOAT_EQ(cube.vertices[6].position[2], 1.5f);
    EXPECT_EQ(cube.colours[3].r + cube.colours[3].a, 0.0f) << "colour records stay zero until SetColor";
    EXPECT_EQ(cube.vertices[2].color[2], 1.0f) << "corner 2 is blue";
    EXPECT_EQ(cube.indices.size(), 36u);
    EXPECT_TRUE(IndicesBelow(cube, 8));

    Vec3 corners[8];
    CubeCorners(1, 1, 1, corners);
    const PrimitiveArrays fromCorners = CubeArraysFromCorners(corners);
    EXPECT_EQ(fromCorners.colours[5].r, 1.0f) << "built from corners: red colour records";
    EXPECT_EQ(fromCorners.indices, cube.indices);
}

TEST(PrimitiveGeometryTest, TorusClosingQuads)
{
    // The vertex grid has one row and one column more than the divisions, 4 × 5 = 20 vertices. Six
    // indices are kept for each vertex, closing quads included, which makes 120.
    const unsigned sides = 4, rings = 3, nJ = sides + 1, nI = rings + 1;
    const PrimitiveArrays open = TorusArrays(1.0, 0.2, 0.2, sides, rings, false);
    const PrimitiveArrays offset = TorusArrays(1.0, 0.2, 0.2, sides, rings, true);
    ASSERT_EQ(open.vertices.size(), nI * nJ);
    ASSERT_EQ(open.indices.size(), 6u * nI * nJ);
    EXPECT_TRUE(IndicesBelow(open, nI * nJ));
    // The closing quad after row 0 (the sixth quad of the row).
    const std::size_t rowClose = 6 * (nJ - 1);
    // With nJ = 5, rowClose is 24, past the four quads between the row's five vertices. The
    // closing quad then joins the last vertices 4 and 9 of two neighbouring rows to their first
    // vertices 0 and 5.
    const std::vector<uint16_t> joined(open.indices.begin() + rowClose, open.indices.begin() + rowClose + 6);
    EXPECT_EQ(joined, (std::vector<uint16_t>{4, 9, 5, 5, 0, 4}));
    EXPECT_TRUE(std::all_of(offset.indices.begin() + rowClose, offset.indices.begin() + rowClose + 6,
                            [](uint16_t i) { return i == 0; }))
        << "with offsetStart every closing quad is six zeros";
    const std::vector<uint16_t> corner(open.indices.end() - 6, open.indices.end());
    // The last quad wraps in both directions: from vertex 19, the end of the last row, to 15 at
    // that row's start, and to 4 and 0 in row 0.
    EXPECT_EQ(corner, (std::vector<uint16_t>{19, 4, 0, 0, 15, 19}));
    EXPECT_TRUE(std::all_of(offset.indices.end() - 6, offset.indices.end(), [](uint16_t i) { return i == 0; }));
    // The ring lies in the x-y plane: vertex 0 at (R + rt, 0, 0).
    EXPECT_FLOAT_EQ(open.vertices[0].position[0], 1.2f);
    EXPECT_FLOAT_EQ(open.vertices[0].position[2], 0.0f);
}

TEST(PrimitiveGeometryTest, ConeWholeTurnAndSector)
{
    const unsigned c = 5;
    const PrimitiveArrays prism = ConeArrays(0, 360, 2.0, 1.0, 1.0, c);
    // Vertices 0 and 1 are the centres of the two ends; two rings of c vertices follow, 2 to 6 and
    // 7 to 11 for c = 5.
    ASSERT_EQ(prism.vertices.size(), 2 * c + 2);
    ASSERT_EQ(prism.indices.size(), 12u * c);
    EXPECT_TRUE(IndicesBelow(prism, 2 * c + 2));
    // A four-sided prism: the fifth ring vertex repeats the first.
    EXPECT_NEAR(prism.vertices[2 + 4].position[0], prism.vertices[2].position[0], 1e-6);
    EXPECT_NEAR(prism.vertices[2 + 4].position[2], prism.vertices[2].position[2], 1e-6);
    EXPECT_NEAR(prism.vertices[2 + 1].position[2], -1.0, 1e-6) << "the ring runs towards negative angles";
    // The twelve indices from 6 × (c - 1) = 24 on are reserved for the two flat faces that close a
    // sector. A whole turn has no opening to close, so they are zeros, and a triangle with three
    // equal corners draws nothing.
    const auto sector = prism.indices.begin() + 6 * (c - 1);
    EXPECT_TRUE(std::all_of(sector, sector + 12, [](uint16_t i) { return i == 0; }));

    const PrimitiveArrays quarter = ConeArrays(0, 90, 2.0, 1.0, 0.5, c);
    const std::vector<uint16_t> faces(quarter.indices.begin() + 6 * (c - 1), quarter.indices.begin() + 6 * (c - 1) + 12);
    // The first two triangles span the centres and the rings' last vertices 6 and 11, the other
    // two the centres and the first vertices 2 and 7.
    EXPECT_EQ(faces, (std::vector<uint16_t>{0, 11, 6, 1, 11, 0, 2, 1, 0, 7, 1, 2}));
    EXPECT_NEAR(quarter.vertices[2 + c - 1].position[2], -1.0, 1e-6) << "ends at -90 degrees";
    EXPECT_FLOAT_EQ(quarter.vertices[1].position[1], 2.0f);
    EXPECT_EQ(quarter.colours[0].g, 1.0f);

    EXPECT_TRUE(ConeArrays(0, 360, 1, 1, 1, 1).vertices.empty()) << "too few segments build nothing";
    EXPECT_TRUE(ConeArrays(0, 360, 1, 1, 1, 0).indices.empty());
}

TEST(PrimitiveGeometryTest, ReshapedConeMatchesAFreshOne)
{
    PrimitiveArrays cone = ConeArrays(0, 360, 1.0, 0.5, 0.1, 8);
    // Going from a whole turn to a sector has to fill in the flat faces that were zeros, so the
    // indices are compared as well. The vertices must match exactly, without a tolerance.
    ReshapeCone(cone, 30, 120, 1.0, 0.5, 0.1, 8);
    const PrimitiveArrays fresh = ConeArrays(30, 120, 1.0, 0.5, 0.1, 8);
    EXPECT_EQ(cone.indices, fresh.indices);
    for (std::size_t i = 0; i < cone.vertices.size(); ++i)
        EXPECT_TRUE(cone.vertices[i] == fresh.vertices[i]) << i;
}

TEST(PrimitiveGeometryTest, SpriteBothWindings)
{
    const PrimitiveArrays sprite = SpriteArrays(2.0, 4.0);
    ASSERT_EQ(sprite.vertices.size(), 4u);
    // The last six indices repeat the first two triangles with their order reversed, so the sprite
    // shows from both sides even with face culling.
    EXPECT_EQ(sprite.indices, (std::vector<uint16_t>{3, 2, 1, 1, 0, 3, 1, 2, 3, 3, 0, 1}));
    EXPECT_FLOAT_EQ(sprite.vertices[1].position[1], 2.0f);
    EXPECT_FLOAT_EQ(sprite.vertices[2].texcoord[0], 1.0f);
    EXPECT_FLOAT_EQ(sprite.vertices[2].texcoord[1], 1.0f);
    EXPECT_EQ(sprite.colours[0].g, 1.0f);
}

TEST(PrimitiveGeometryTest, GroundGridLinesAndAxisColours)
{
    const PrimitiveArrays grid = GridArrays(20, 20, 1, 1);
    // Size 20 in steps of 1 gives 21 lines each way with two vertices a line: 2 × (21 + 21) = 84.
    // The second set of lines therefore begins at vertex 42.
    ASSERT_EQ(grid.vertices.size(), 84u);
    ASSERT_EQ(grid.indices.size(), 84u);
    // Line 10 of the z lines is z = 0 along X; line 10 of the x lines is x = 0 along Z.
    const auto& alongX = grid.vertices[20];
    EXPECT_FLOAT_EQ(alongX.position[2], 0.0f);
    EXPECT_EQ(std::vector<float>(alongX.color, alongX.color + 4), (std::vector<float>{1.0f, 0.3f, 0.0f, 1.0f}));
    const auto& alongZ = grid.vertices[42 + 20];
    EXPECT_FLOAT_EQ(alongZ.position[0], 0.0f);
    EXPECT_EQ(std::vector<float>(alongZ.color, alongZ.color + 4), (std::vector<float>{0.0f, 0.3f, 1.0f, 1.0f}));
    EXPECT_EQ(grid.colours[0].r, 0.5f);
    EXPECT_EQ(grid.colours[20].g, 0.3f);

    // A step that does not divide the size: the last line lies beyond half the size.
    const PrimitiveArrays uneven = GridArrays(20, 20, 3, 3);
    // Lines start at -10 and go on by 3 until half the size is passed: -10, -7, -4, -1, 2, 5, 8,
    // 11, so eight each way.
    EXPECT_EQ(uneven.vertices.size(), 2u * (8 + 8));
    EXPECT_FLOAT_EQ(uneven.vertices[2 * 7].position[2], 11.0f);
    // A pair straddling 0 colours the line just below it.
    const PrimitiveArrays straddling = GridArrays(3, 3, 1, 1);
    EXPECT_FLOAT_EQ(straddling.vertices[2].position[2], -0.5f);
    EXPECT_EQ(straddling.vertices[2].color[0], 1.0f);

    EXPECT_TRUE(GridArrays(20, 20, 0, 0).vertices.empty()) << "a zero step makes no lines, and no endless loop";
}

} // namespace
} // namespace TAVO::Renderer

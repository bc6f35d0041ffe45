// The merged skinning mesh: joining, triangulating, closing and its integrity check.
#include "SkinningRecords.h"

#include "skinning/mesh/SkinMesh.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace TAVO::Testing {
namespace {

using Skinning::SkinMesh;

// The number of connected pieces of the mesh, walking twins.
int Pieces(const SkinMesh& mesh)
{
    std::vector<int> piece(mesh.HalfEdges.size(), -1);
    int pieces = 0;
    for (std::size_t start = 0; start < mesh.HalfEdges.size(); ++start) {
        if (piece[start] >= 0)
            continue;
        std::vector<std::size_t> stack{start};
        while (!stack.empty()) {
            const std::size_t h = stack.back();
            stack.pop_back();
            if (piece[h] >= 0)
                continue;
            piece[h] = pieces;
            stack.push_back(static_cast<std::size_t>(mesh.HalfEdges[h].prev));
            stack.push_back(static_cast<std::size_t>(mesh.HalfEdges[h].twin));
        }
        ++pieces;
    }
    return pieces;
}

TEST(SkinMesh, TwoBoxesSharingASeamBecomeOneClosedMesh)
{
    // An open lower box without its top and an open upper box without its bottom: their borders
    // meet with duplicated corner points.
    Skinning::PolygonSoup soup = BoxSoup({0, 0, 0}, {1, 1, 1});
    soup.polygons.erase(soup.polygons.begin() + 3);
    Skinning::PolygonSoup upper = BoxSoup({0, 1, 0}, {1, 2, 1});
    upper.polygons.erase(upper.polygons.begin() + 2);
    AppendSoup(soup, upper);
    const SkinMesh mesh(soup);
    ASSERT_TRUE(mesh.IsValid());
    EXPECT_EQ(mesh.Vertices.size(), 12u);
    EXPECT_EQ(Pieces(mesh), 1);
}

TEST(SkinMesh, QuadsAreTriangulatedAndTwoCornerPolygonsDropped)
{
    Skinning::PolygonSoup soup = BoxSoup({0, 0, 0}, {1, 1, 1});
    soup.polygons.push_back({0, 7});
    const SkinMesh mesh(soup);
    ASSERT_TRUE(mesh.IsValid());
    EXPECT_EQ(mesh.Vertices.size(), 8u);
    EXPECT_EQ(mesh.HalfEdges.size(), 12u * 3u); // 12 triangles, every half-edge with its twin
    for (std::size_t h = 0; h < mesh.HalfEdges.size(); ++h) {
        const auto& e = mesh.HalfEdges;
        EXPECT_EQ(e[static_cast<std::size_t>(e[static_cast<std::size_t>(e[h].prev)].prev)].prev, static_cast<int>(h));
    }
}

TEST(SkinMesh, OpenPlaneIsClosedByHoleFilling)
{
    Skinning::PolygonSoup plane;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x)
            plane.points.push_back({double(x), 0.0, double(y)});
    }
    for (std::size_t y = 0; y < 2; ++y) {
        for (std::size_t x = 0; x < 2; ++x)
            plane.polygons.push_back({y * 3 + x, y * 3 + x + 1, (y + 1) * 3 + x + 1, (y + 1) * 3 + x});
    }
    const SkinMesh mesh(plane);
    EXPECT_TRUE(mesh.IsValid());
    EXPECT_EQ(mesh.Vertices.size(), 9u);
}

TEST(SkinMesh, EmptySoupGivesAValidEmptyMesh)
{
    const SkinMesh mesh(Skinning::PolygonSoup{});
    EXPECT_TRUE(mesh.IsValid());
    EXPECT_TRUE(mesh.Vertices.empty());
    EXPECT_TRUE(mesh.IntegrityCheck());
}

TEST(SkinMesh, IntegrityCheckNamesABrokenTwin)
{
    SkinMesh mesh(BoxSoup({0, 0, 0}, {1, 1, 1}));
    ASSERT_TRUE(mesh.IsValid());
    // A half-edge below its twin made its own twin: the "twin != i" check fires before the mutual one.
    std::size_t i = 0;
    while (mesh.HalfEdges[i].twin < static_cast<int>(i))
        ++i;
    mesh.HalfEdges[i].twin = static_cast<int>(i);
    std::ostringstream text;
    std::streambuf* saved = std::cout.rdbuf(text.rdbuf());
    const bool passed = mesh.IntegrityCheck();
    std::cout.rdbuf(saved);
    EXPECT_FALSE(passed);
    EXPECT_EQ(text.str(), "Mesh integrity error: edges[i].twin != i\n");
}

} // namespace
} // namespace TAVO::Testing

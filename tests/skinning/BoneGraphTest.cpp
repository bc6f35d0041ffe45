// The bone graph of gathered joint hierarchies: numbering, parents, end vertices, hidden joints.
#include "SkinningRecords.h"

#include "skinning/mesh/BoneGraph.h"

#include <gtest/gtest.h>

namespace TAVO::Testing {
namespace {

using Skinning::BoneGraph;

// End vertices sit at computed places such as 2.0 - 0.2, so each component is compared within
// 1e-12 instead of exactly.
void ExpectAt(const Math::Vec3& actual, const Math::Vec3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-12);
    EXPECT_NEAR(actual.y, expected.y, 1e-12);
    EXPECT_NEAR(actual.z, expected.z, 1e-12);
}

TEST(BoneGraph, ChainGetsAnEndVertexAFifthBackTowardItsParent)
{
    const Skinning::JointRecord record = ChainRecord();
    const BoneGraph graph(record);
    EXPECT_EQ(graph.Parents(), (std::vector<int>{-1, 0, 1, 2}));
    EXPECT_EQ(graph.GetVertexName(3), BoneGraph::EndVertexName("B"));
    EXPECT_EQ(graph.GetVertexName(3).size(), 4u);
    EXPECT_EQ(graph.GetVertexJoint(3), "B");
    // The bone from A at y = 1 to B at y = 2 has length 1, so B's end vertex lies a fifth of that
    // back from B, at y = 1.8.
    ExpectAt(graph.Positions()[3], {0, 2.0 - 0.2, 0});
    EXPECT_EQ(graph.BoneCount(), 3);
    EXPECT_TRUE(graph.Usable());
    // The chain has four vertices, 0 to 3. A number past the last one gives an empty string, and
    // an unknown name gives -1.
    EXPECT_EQ(graph.GetVertexName(4), "");
    EXPECT_EQ(graph.GetVertexJoint(9), "");
    EXPECT_EQ(graph.GetVertexIndex("nobody"), -1);
}

TEST(BoneGraph, TwoLeavesAreNumberedDepthFirst)
{
    Skinning::JointRecord record;
    AddRecordJoint(record, "R", {0, 0, 0}, "");
    AddRecordJoint(record, "A", {1, 0, 0}, "R");
    AddRecordJoint(record, "C", {-1, 0, 0}, "R");
    const BoneGraph graph(record);
    // Depth first means A's end vertex takes number 2 before C is reached, so C is 3 and its own
    // end vertex 4.
    EXPECT_EQ(graph.Parents(), (std::vector<int>{-1, 0, 1, 0, 3}));
    EXPECT_EQ(graph.GetVertexName(3), "C");
    EXPECT_EQ(graph.Neighbours()[0], (std::vector<int>{1, 3}));
}

TEST(BoneGraph, HiddenJointsHangWhatIsBelowThemOnTheirVisibleAncestor)
{
    Skinning::JointRecord record;
    AddRecordJoint(record, "R", {0, 0, 0}, "");
    AddRecordJoint(record, "A", {0, 1, 0}, "R");
    AddRecordJoint(record, "H", {0, 2, 0}, "A", false);
    AddRecordJoint(record, "B", {0, 3, 0}, "H");
    AddRecordJoint(record, "M", {0, 3, 0}, "B", true, false); // a mesh below B: B is no leaf
    AddRecordJoint(record, "L", {1, 1, 0}, "A");
    AddRecordJoint(record, "HL", {2, 1, 0}, "L", false); // a hidden leaf
    const BoneGraph graph(record);
    // R, A, B (no end vertex: its only child is a mesh), L, the hidden leaf's end vertex.
    EXPECT_EQ(graph.Parents(), (std::vector<int>{-1, 0, 1, 1, 3}));
    EXPECT_EQ(graph.GetVertexIndex("H"), -1);
    EXPECT_EQ(graph.GetVertexIndex("B"), 2);
    // HL has no vertex under its own name, but its end vertex still answers with HL as its joint
    // and hangs on L, vertex 3.
    EXPECT_EQ(graph.GetVertexJoint(4), "HL");
    // L is at x = 1 and HL at x = 2, so a fifth back from HL gives x = 1.8.
    ExpectAt(graph.Positions()[4], {2.0 - 0.2, 1, 0});
    EXPECT_TRUE(graph.Usable());
}

TEST(BoneGraph, LoneRootGetsItsEndVertexAlongZ)
{
    Skinning::JointRecord record;
    AddRecordJoint(record, "R", {1, 2, 3}, "");
    const BoneGraph graph(record);
    // This must stop the test on failure, because the next check reads position 1.
    ASSERT_EQ(graph.VertexCount(), 2);
    // A lone root has no parent to measure a fifth toward. The end vertex goes a fixed 0.2 along
    // +z instead: 3 becomes 3.2.
    ExpectAt(graph.Positions()[1], {1, 2, 3.2});
    EXPECT_TRUE(graph.Usable());
}

TEST(BoneGraph, UnusableGraphs)
{
    Skinning::JointRecord hiddenRoot;
    AddRecordJoint(hiddenRoot, "R", {0, 0, 0}, "", false);
    AddRecordJoint(hiddenRoot, "A", {0, 1, 0}, "R");
    // Copied before C is added, so hiddenRoot keeps one child and both shapes below a hidden root
    // are tried.
    Skinning::JointRecord hiddenRootTwoChildren = hiddenRoot;
    AddRecordJoint(hiddenRootTwoChildren, "C", {0, 1, 1}, "R");
    Skinning::JointRecord notAJoint;
    AddRecordJoint(notAJoint, "T", {0, 0, 0}, "", true, false);
    Skinning::JointRecord noRoot;
    for (const Skinning::JointRecord* record : {&hiddenRoot, &hiddenRootTwoChildren, &notAJoint, &noRoot})
        EXPECT_FALSE(BoneGraph(*record).Usable());
}

} // namespace
} // namespace TAVO::Testing

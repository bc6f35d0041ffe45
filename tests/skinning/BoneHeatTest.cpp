// Bone-heat weights: the heat, visibility, clamping and list rules, and a solve on a closed cylinder.
#include "SkinningRecords.h"

#include "skinning/mesh/BoneGraph.h"
#include "skinning/mesh/SkinMesh.h"
#include "skinning/weights/BoneHeat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <sstream>

namespace TAVO::Testing {
namespace {

using namespace Skinning;

// The expected heat is the number of bones that count as nearest, divided by the square of the
// nearest distance plus 1e-8. Distances 1.0 and 1.000001 share the heat, giving 2 / m², while
// 1.0001 is beyond the factor 1.00001 and adds nothing. The 1e-8 keeps a vertex lying on a bone
// finite: distance 0 gives 1e16.
TEST(BoneHeat, HeatComesFromEveryBoneWithinTheToleranceOfTheNearest)
{
    const double m = 1.0 + 1e-8;
    const struct {
        std::vector<double> distances;
        double heat;
    } cases[] = {
        {{1.0, 2.0}, 1.0 / (m * m)},
        {{1.0, 1.000001, 3.0}, 2.0 / (m * m)}, // equally near within 1.00001: two shares
        {{1.0, 1.0001}, 1.0 / (m * m)},
        {{0.0}, 1.0 / (1e-8 * 1e-8)},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(VertexHeat(c.distances, 1.0), c.heat);
}

TEST(BoneHeat, BoneBehindTheSurfaceIsNotVisible)
{
    // Three normals leaning slightly around +y stand for the faces at one vertex. The cone is
    // narrower than the half-space above them: (1, 0.5, 0) has the positive dot products 0.5, 0.6
    // and 0.4 with them and is still expected to be outside.
    const std::vector<Math::Vec3> normals{{0, 1, 0}, {0.1, 1, 0}, {-0.1, 1, 0}};
    const struct {
        Math::Vec3 v;
        bool inCone;
    } cases[] = {{{0, 1, 0}, true}, {{0.5, 1, 0}, true}, {{1, 0.5, 0}, false}, {{0, -1, 0}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(VectorInCone(c.v, normals), c.inCone) << c.v.x << " " << c.v.y;
    // The nearest point must stay on the segment from y = 0 to y = 2. A point beside it projects
    // straight across to x = 0, and points at y = 5 and y = -5 stop at the ends, 2 and 0.
    EXPECT_EQ(ProjectOntoSegment({5, 1, 0}, {0, 0, 0}, {0, 2, 0}).x, 0.0);
    EXPECT_EQ(ProjectOntoSegment({0, 5, 0}, {0, 0, 0}, {0, 2, 0}).y, 2.0);
    EXPECT_EQ(ProjectOntoSegment({0, -5, 0}, {0, 0, 0}, {0, 2, 0}).y, 0.0);
}

TEST(BoneHeat, SolvedValuesAreClampedAndTinyOnesDropped)
{
    BoneHeatResult result;
    // KeepSolvedValues adds to one list per vertex, so the three lists have to exist before the
    // call.
    result.sparseWeights.assign(3, {});
    // The solution for bone 3, one value per vertex: 1.3 is cut to 1.0, 5e-9 leaves no entry at
    // all, and 0.5 is stored unchanged.
    KeepSolvedValues(3, {1.3, 5e-9, 0.5}, result);
    EXPECT_EQ(result.sparseWeights[0], (std::vector<std::pair<int, double>>{{3, 1.0}}));
    EXPECT_TRUE(result.sparseWeights[1].empty());
    EXPECT_EQ(result.sparseWeights[2], (std::vector<std::pair<int, double>>{{3, 0.5}}));
}

// A chain R -> J1 -> ... -> J6 along +y, one unit apart: bone b is credited to joint b.
JointRecord LongChain()
{
    JointRecord record;
    AddRecordJoint(record, "R", {0, 0, 0}, "");
    std::string parent = "R";
    for (int j = 1; j <= 6; ++j) {
        const std::string name = std::string(1, 'J').append(std::to_string(j));
        AddRecordJoint(record, name, {0, double(j), 0}, parent);
        parent = name;
    }
    return record;
}

// Pairs in a vector keep the order of the list and any joint named twice. Both matter to the
// comparisons, and a map would lose them.
std::vector<std::pair<std::string, float>> Named(const JointWeightList& list)
{
    std::vector<std::pair<std::string, float>> named;
    for (const JointWeight& w : list)
        named.emplace_back(w.joint, w.weight);
    return named;
}

// A list takes up to four solved weights, largest first, and empty places get the nearest joints
// not yet in it at 0.0001. At (0, 5, 0) three weights leave one place, which goes to J5. With six
// weights the last two, 0.06 and 0.04, are dropped. With none, a vertex at y = 3.2 takes J3, J4,
// J2 and J5, at distances 0.2, 0.8, 1.2 and 1.8. The branching skeleton has just three joints, so
// R comes a second time to reach four.
TEST(BoneHeat, WeightListsTakeTheFourLargestAndFillWithTheNearestJoints)
{
    const JointRecord chain = LongChain();
    const BoneGraph graph(chain);
    JointRecord branching;
    AddRecordJoint(branching, "R", {0, 0, 0}, "");
    AddRecordJoint(branching, "A", {1, 0, 0}, "R");
    AddRecordJoint(branching, "C", {-1, 0, 0}, "R");
    const BoneGraph branched(branching);
    const float f = 0.0001f;
    const struct {
        const BoneGraph* graph;
        Math::Vec3 at;
        std::vector<std::pair<int, double>> sparse;
        std::vector<std::pair<std::string, float>> listA; // before normalising
        // The companion list repeats the joints of the solved weights with weight 0, and names the
        // root with the filler weight wherever the first list was filled up.
        std::vector<std::pair<std::string, float>> listB;
    } cases[] = {
        {&graph, {0, 5, 0}, {{0, 0.5}, {1, 0.3}, {2, 0.2}}, {{"R", 0.5f}, {"J1", 0.3f}, {"J2", 0.2f}, {"J5", f}},
         {{"R", 0.f}, {"J1", 0.f}, {"J2", 0.f}, {"R", f}}},
        {&graph, {0, 0, 0}, {{0, 0.3}, {1, 0.25}, {2, 0.2}, {3, 0.15}, {4, 0.06}, {5, 0.04}},
         {{"R", 0.3f}, {"J1", 0.25f}, {"J2", 0.2f}, {"J3", 0.15f}}, {{"R", 0.f}, {"J1", 0.f}, {"J2", 0.f}, {"J3", 0.f}}},
        {&graph, {0, 3.2, 0}, {}, {{"J3", f}, {"J4", f}, {"J2", f}, {"J5", f}}, {{"R", f}, {"R", f}, {"R", f}, {"R", f}}},
        // The bone from C to the root goes to the root, not to the end vertex numbered before C.
        {&branched, {-1, 0, 0}, {{2, 1.0}}, {{"R", 1.f}, {"C", f}, {"A", f}, {"R", f}},
         {{"R", 0.f}, {"R", f}, {"R", f}, {"R", f}}},
    };
    for (const auto& c : cases) {
        SkinMesh mesh;
        mesh.Vertices.push_back({c.at, 0});
        BoneHeatResult result;
        result.sparseWeights = {c.sparse};
        std::vector<JointWeightList> weights;
        std::vector<JointWeightList> companions;
        BuildJointWeightLists(result, mesh, *c.graph, weights, companions);
        ASSERT_EQ(weights.size(), 1u);
        float sum = 0.f;
        // The filler weights count in the sum as well. Four kept weights of 0.3, 0.25, 0.2 and
        // 0.15 add up to 0.9, so the first becomes 0.3333.
        for (const auto& [name, weight] : c.listA)
            sum += weight;
        auto expected = c.listA;
        for (auto& entry : expected)
            entry.second /= sum;
        const auto named = Named(weights[0]);
        ASSERT_EQ(named.size(), expected.size());
        for (std::size_t k = 0; k < named.size(); ++k) {
            EXPECT_EQ(named[k].first, expected[k].first) << k;
            EXPECT_NEAR(named[k].second, expected[k].second, 1e-6) << k;
        }
        // Companions are compared exactly, because they are not normalised and hold just the
        // literals 0 and f.
        EXPECT_EQ(Named(companions[0]), c.listB);
    }
}

TEST(BoneHeat, ClosedCylinderAroundAChainGetsNormalisedWeightsFadingFromTheLeaf)
{
    SkinningProblem problem;
    problem.joints = ChainRecord(); // R (0,0,0) -> A (0,1,0) -> B (0,2,0)
    problem.soup = CylinderSoup(0.3, -0.1, 2.1, 16, 22);
    std::vector<JointWeightList> weights;
    std::vector<JointWeightList> companions;
    std::vector<Math::Vec3> positions;
    std::ostringstream quiet;
    std::streambuf* saved = std::cout.rdbuf(quiet.rdbuf());
    const BoneHeatOutcome outcome = ComputeBoneHeatWeights(problem, 1.0, weights, companions, positions);
    // std::cout gets its own buffer back before the first ASSERT. A failing ASSERT returns from
    // the test, and the stream would be left pointing at the destroyed buffer of quiet.
    std::cout.rdbuf(saved);
    ASSERT_EQ(outcome, BoneHeatOutcome::Weighted);
    ASSERT_EQ(weights.size(), positions.size());
    ASSERT_EQ(companions.size(), positions.size());
    // The leaf's weight, averaged per height.
    std::map<long, std::pair<double, int>> leafByHeight;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        ASSERT_GE(weights[i].size(), 4u);
        ASSERT_GE(companions[i].size(), 4u);
        double sum = 0.0;
        double leaf = 0.0;
        for (const JointWeight& w : weights[i]) {
            sum += w.weight;
            // The chain's joints are R, A and B, so a name starting with Q would mean that a
            // weight went to something that is no joint.
            EXPECT_NE(w.joint.front(), 'Q');
            // Added up rather than assigned, since filling can name one joint twice in the same
            // list.
            if (w.joint == "B")
                leaf += w.weight;
        }
        EXPECT_NEAR(sum, 1.0, 1e-5);
        // Heights are keyed in rounded tenths, so y = 2.1 becomes 21 and rounding noise can't
        // split one ring of vertices into two entries.
        auto& [total, count] = leafByHeight[std::lround(positions[i].y * 10.0)];
        total += leaf;
        ++count;
    }
    // The walk goes from the top down. It starts from 1.0, the largest possible weight, and each
    // ring's mean may exceed the one above it by no more than 1e-6.
    double above = 1.0;
    for (auto it = leafByHeight.rbegin(); it != leafByHeight.rend(); ++it) {
        const double mean = it->second.first / it->second.second;
        EXPECT_LE(mean, above + 1e-6) << "height " << it->first / 10.0;
        above = mean;
    }
    // At the tip B's end bone and the bone from A end at the same point: the heat splits there.
    EXPECT_GT(leafByHeight.rbegin()->second.first / leafByHeight.rbegin()->second.second, 0.4);
    EXPECT_LT(leafByHeight.begin()->second.first / leafByHeight.begin()->second.second, 0.01);
}

TEST(BoneHeat, RefusalsLeaveTheWeightsEmpty)
{
    SkinningProblem hiddenRoot;
    AddRecordJoint(hiddenRoot.joints, "R", {0, 0, 0}, "", false);
    AddRecordJoint(hiddenRoot.joints, "A", {0, 1, 0}, "R");
    hiddenRoot.soup = BoxSoup({-1, -1, -1}, {1, 1, 1});
    // The box is a proper closed mesh, so the hidden root alone is the reason for this refusal.
    SkinningProblem emptyMesh;
    // The soup stays empty. SkinMesh itself calls an empty mesh valid, yet the weighting refuses
    // it as InvalidMesh.
    emptyMesh.joints = ChainRecord();
    const struct {
        const SkinningProblem* problem;
        BoneHeatOutcome outcome;
    } cases[] = {{&hiddenRoot, BoneHeatOutcome::UnusableSkeleton}, {&emptyMesh, BoneHeatOutcome::InvalidMesh}};
    for (const auto& c : cases) {
        std::vector<JointWeightList> weights;
        std::vector<JointWeightList> companions;
        std::vector<Math::Vec3> positions;
        EXPECT_EQ(ComputeBoneHeatWeights(*c.problem, 1.0, weights, companions, positions), c.outcome);
        EXPECT_TRUE(weights.empty());
        EXPECT_TRUE(companions.empty());
    }
}

} // namespace
} // namespace TAVO::Testing

// The trajectory tables filled from ghost postures: whatever an earlier solve left in them, a fill
// gives exactly what a fill into empty tables gives, bit for bit.
#include "ik/handler/TrajectoryTables.h"
#include "tests/support/SkeletonFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace TAVO::IKSolver {
namespace {

// The five-joint tree behind node UUIDs "u0" … "u4", and "u-loose", a UUID without a joint.
struct TablesFixture {
    Testing::JointTree tree = Testing::BuildFiveJointTree();
    GhostProblem problem;

    TablesFixture()
    {
        for (size_t j = 0; j < tree.joints.size(); ++j) {
            const std::string uuid = "u" + std::to_string(j);
            problem.joints[uuid] = tree.joints[j];
            problem.uuids[tree.joints[j].get()] = uuid;
        }
    }

    // A posture with values that depend on frame and seed. complete: every map holds every key;
    // otherwise u1 has no rotation, u2 no translation and only u0 a scale (the fallbacks).
    static posture Pose(double frame, double seed, bool complete)
    {
        posture pose;
        for (const std::string uuid : {"u0", "u1", "u2", "u3", "u4", "u-loose"}) {
            const double v = frame + seed + static_cast<double>(uuid.size()) + (uuid.back() - '0') * 0.25;
            Math::Mat4x4 world;
            world.m[12] = v;
            world.m[13] = -v;
            pose.matrices[uuid] = world;
            if (complete || uuid != "u1")
                pose.rotations[uuid] = Math::Quaternion(0.1 * v, 0.2, 0.3, 0.9);
            if (complete || uuid != "u2")
                pose.translations[uuid] = Math::Vec3(v, 2.0 * v, 0.5);
            if (complete || uuid == "u0")
                pose.scales[uuid] = Math::Vec3(1.0 + v, 1.0, 2.0);
        }
        return pose;
    }
};

template <class Value>
bool SameBits(const Value& a, const Value& b)
{
    return std::memcmp(&a, &b, sizeof(Value)) == 0;
}

template <class Table>
void ExpectSameTable(const Table& got, const Table& want, const char* name)
{
    ASSERT_EQ(got.size(), want.size()) << name;
    for (auto g = got.begin(), w = want.begin(); g != got.end(); ++g, ++w) {
        ASSERT_EQ(g->first, w->first) << name;
        ASSERT_EQ(g->second.size(), w->second.size()) << name << " at frame " << g->first;
        for (auto gj = g->second.begin(), wj = w->second.begin(); gj != g->second.end(); ++gj, ++wj) {
            EXPECT_EQ(gj->first, wj->first) << name << " at frame " << g->first;
            EXPECT_TRUE(SameBits(gj->second, wj->second)) << name << " at frame " << g->first << ", joint " << gj->first->GetName();
        }
    }
}

using Frames = std::vector<std::pair<double, const posture*>>;

struct EarlierContent {
    const char* name;
    std::function<void(TablesFixture&, TrajectoryTables&)> leave;
};

TEST(TrajectoryTables, AFillOverAnyEarlierContentEqualsAFillIntoEmptyTables)
{
    for (const bool complete : {true, false}) {
        TablesFixture fixture;
        // Frames 0, 1, 2; frame 2's posture lacks u3, so its keys differ from the first frame's.
        std::vector<posture> poses = {TablesFixture::Pose(0, 0, complete), TablesFixture::Pose(1, 0, complete), TablesFixture::Pose(2, 0, complete)};
        poses[2].matrices.erase("u3");
        const Frames frames = {{0.0, &poses[0]}, {1.0, &poses[1]}, {2.0, &poses[2]}};
        TrajectoryTables fresh;
        fresh.Fill(fixture.problem, frames);
        ASSERT_EQ(fresh.worlds.at(0.0).size(), 5u);
        ASSERT_EQ(fresh.worlds.at(2.0).size(), 4u);

        // What solves and earlier updates leave behind.
        const Testing::JointTree stranger = Testing::BuildChain(1);
        std::vector<posture> other = {TablesFixture::Pose(0, 7, !complete), TablesFixture::Pose(1, 7, !complete), TablesFixture::Pose(2, 7, !complete)};
        const EarlierContent cases[] = {
            {"nothing", [](TablesFixture&, TrajectoryTables&) {}},
            {"the same joints with other values",
             [&](TablesFixture& f, TrajectoryTables& t) { t.Fill(f.problem, {{0.0, &other[0]}, {1.0, &other[1]}, {2.0, &other[2]}}); }},
            {"a joint the solve entered",
             [&](TablesFixture& f, TrajectoryTables& t) {
                 t.Fill(f.problem, frames);
                 t.worlds[1.0].erase(f.tree.joints[4]);
                 t.rotations[1.0][f.tree.joints[3]] = Math::Quaternion();
                 t.scales[2.0][f.tree.joints[3]] = Math::Vec3(5.0, 5.0, 5.0);
             }},
            {"another skeleton's joint in place of one",
             [&](TablesFixture& f, TrajectoryTables& t) {
                 t.Fill(f.problem, frames);
                 t.translations[0.0].erase(f.tree.joints[4]);
                 t.translations[0.0][stranger.joints[0]] = Math::Vec3();
             }},
            {"frames of another update",
             [&](TablesFixture& f, TrajectoryTables& t) { t.Fill(f.problem, {{1.0, &other[0]}, {3.0, &other[1]}, {4.0, &other[2]}}); }},
            {"the first frame's keys at every frame",
             [&](TablesFixture& f, TrajectoryTables& t) { t.Fill(f.problem, {{0.0, &other[0]}, {1.0, &other[0]}, {2.0, &other[0]}}); }},
        };
        for (const EarlierContent& earlier : cases) {
            SCOPED_TRACE(std::string(earlier.name) + (complete ? ", complete postures" : ", postures with fallbacks"));
            TrajectoryTables tables;
            earlier.leave(fixture, tables);
            tables.Fill(fixture.problem, frames);
            ExpectSameTable(tables.worlds, fresh.worlds, "worlds");
            ExpectSameTable(tables.rotations, fresh.rotations, "rotations");
            ExpectSameTable(tables.translations, fresh.translations, "translations");
            ExpectSameTable(tables.scales, fresh.scales, "scales");
        }
    }
}

// What each entry holds: the posture's value under the joint's UUID, else the fallback (identity
// rotation, the joint's own translation, unit scale); a UUID without a joint is left out.
TEST(TrajectoryTables, EntriesTakeThePosturesValuesOrTheFallbacks)
{
    TablesFixture fixture;
    const posture pose = TablesFixture::Pose(3, 0, false);
    TrajectoryTables tables;
    tables.Fill(fixture.problem, {{3.0, &pose}});
    const auto& joints = fixture.tree.joints;
    ASSERT_EQ(tables.worlds.at(3.0).size(), joints.size());
    for (size_t j = 0; j < joints.size(); ++j) {
        const std::string uuid = "u" + std::to_string(j);
        SCOPED_TRACE(uuid);
        EXPECT_TRUE(SameBits(tables.worlds.at(3.0).at(joints[j]), pose.matrices.at(uuid)));
        EXPECT_TRUE(SameBits(tables.rotations.at(3.0).at(joints[j]), j == 1 ? Math::Quaternion() : pose.rotations.at(uuid)));
        EXPECT_TRUE(SameBits(tables.translations.at(3.0).at(joints[j]), j == 2 ? joints[j]->GetTranslation() : pose.translations.at(uuid)));
        EXPECT_TRUE(SameBits(tables.scales.at(3.0).at(joints[j]), j == 0 ? pose.scales.at(uuid) : Math::Vec3(1.0, 1.0, 1.0)));
    }
    tables.Fill(fixture.problem, {});
    EXPECT_TRUE(tables.worlds.empty() && tables.rotations.empty() && tables.translations.empty() && tables.scales.empty());
}

} // namespace
} // namespace TAVO::IKSolver

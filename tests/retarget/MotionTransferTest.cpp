// Posture transfer between the two humanoids: bones aimed at their goals, limbs following their
// source bones, the root placed by the transfer scale with only X and Z offset, and the refusals.
#include "RetargetFixture.h"

#include "core/Globals.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/retarget/Retargeter.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/utils/Geometry.h"
#include "scenegraph/core/SGBaseNode.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>

namespace TAVO::Testing {
namespace {

using Math::Quaternion;
using Math::Vec3;

// Angle between two directions in radians, from 0 to pi. The vectors are taken by value because
// Normalize changes them in place. Rounding can push the dot product of two parallel unit vectors
// just past 1, where acos would give NaN, so it is clamped first.
double Angle(Vec3 a, Vec3 b)
{
    a.Normalize();
    b.Normalize();
    return std::acos(std::clamp(a.Dot(b), -1.0, 1.0));
}

// MapPair leaves both humanoids at rest and mapped. A test then poses source joints, calls
// Transfer and compares the two skeletons by the world positions and attributes of their nodes.
class MotionTransferTest : public RetargetTest {
protected:
    void SetUp() override
    {
        RetargetTest::SetUp();
        MapPair();
    }
    // Takes no lock itself; WorstGoalError and BoneAngle hold the scene mutex around their calls.
    Vec3 At(const std::string& name) const
    {
        return Graph->GetSGNode(NodeNamed(name))->ValueOf<Math::Mat4x4>("WorldTransform").GetTranslation();
    }
    // Sets absolute local rotations on the named joints only. The others keep what an earlier call
    // gave them, so successive poses add up.
    void Pose(const std::map<std::string, Vec3>& eulerDegrees)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        for (const auto& [name, euler] : eulerDegrees)
            Graph->GetSGNode(NodeNamed(name))
                ->SetValueOf("Rotation", Quaternion::FromEulerDegrees(euler.x, euler.y, euler.z));
    }
    bool Transfer(bool recomputeScale, bool captureTargetRoot)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return RetargeterNode().TransferPosture(recomputeScale, captureTargetRoot);
    }
    // The largest angle between a posed bone and the direction to its goal on the chain's goal
    // points (the fraction walked with the current bone lengths).
    double WorstGoalError()
    {
        std::scoped_lock lock(GlobalSceneMutex);
        double worst = 0.0;
        for (const Retarget::RetargetChain& chain : RetargeterNode().GetRetargeter()->Chains) {
            // Chains without goal points have nothing to aim at and add nothing to the result.
            if (chain.TargetChainPoints.empty())
                continue;
            double walked = 0.0;
            // Runs from the second-last joint down to index 0, because the last joint is the upper
            // end of the walk and only serves as a parent. Four joints give i = 2, 1, 0; a chain
            // of one joint gives no step.
            for (std::size_t i = chain.TargetJoints.size() - 1; i-- > 0;) {
                const Vec3 joint = At(NameOf(chain.TargetJoints[i]));
                const Vec3 parent = At(NameOf(chain.TargetJoints[i + 1]));
                // The bone is added before its goal is looked up, so the goal belongs to the
                // bone's lower end. Bones of 0.6 and 0.4 on a chain of length 1.0 look at the
                // fractions 0.6 and 1.0.
                walked += joint.Subtract(parent).Length();
                const Vec3 goal = Common::PolylinePointAtFraction(chain.TargetChainPoints, walked / chain.TargetLength);
                // Only the direction is compared: a bone may point straight at its goal and still
                // end short of it or beyond it.
                const double error = Angle(joint.Subtract(parent), goal.Subtract(parent));
                EXPECT_LT(error, 1e-3) << NameOf(chain.TargetJoints[i]);
                worst = std::max(worst, error);
            }
        }
        return worst;
    }
    // Compares a source bone with the target bone of the same name behind "T_". Only directions
    // count, so the longer legs and shorter arms of the target do not matter.
    double BoneAngle(const std::string& from, const std::string& to)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Angle(At(to).Subtract(At(from)), At("T_" + to).Subtract(At("T_" + from)));
    }
};

TEST_F(MotionTransferTest, EveryPosedBoneMeetsItsGoalAndLimbsFollowTheirSourceBones)
{
    // A swing: arms and legs forward and back, knees and elbows bent, the spine leaning.
    const std::vector<std::map<std::string, Vec3>> frames = {
        {{"LeftUpperArm", {0, 0, -60}}, {"LeftForearm", {0, 40, 0}}, {"LeftThigh", {30, 0, 0}}, {"RightShin", {-40, 0, 0}}},
        {{"LeftUpperArm", {0, 30, -30}}, {"LeftForearm", {0, 10, 0}}, {"LeftThigh", {-20, 0, 5}}, {"RightShin", {-10, 0, 0}},
         {"Spine", {10, 0, 5}}},
        {{"RightUpperArm", {0, -20, 50}}, {"RightForearm", {0, -30, 0}}, {"RightThigh", {25, 0, 0}}, {"Hips", {0, 15, 0}}},
    };
    // Only the first frame asks for a new scale and a new capture of the target root; the later
    // frames work with what that call left.
    bool first = true;
    for (const auto& frame : frames) {
        SCOPED_TRACE(frames.size());
        Pose(frame);
        ASSERT_TRUE(Transfer(first, first));
        first = false;
        EXPECT_LT(WorstGoalError(), 1e-3);
        // The limbs get a looser limit than the goals: 0.05 radians is about 2.9 degrees, 1e-3
        // about 0.06.
        for (const auto& [from, to] : std::vector<std::pair<const char*, const char*>>{
                 {"LeftUpperArm", "LeftForearm"}, {"LeftForearm", "LeftHand"}, {"RightUpperArm", "RightForearm"},
                 {"RightForearm", "RightHand"}, {"LeftThigh", "LeftShin"}, {"LeftShin", "LeftFoot"},
                 {"RightThigh", "RightShin"}, {"RightShin", "RightFoot"}})
            EXPECT_LT(BoneAngle(from, to), 0.05) << from << " -> " << to;
    }
}

TEST_F(MotionTransferTest, TheRootTakesTheScaledHeightAndKeepsOnlyItsCapturedXAndZ)
{
    Pose({{"Hips", {0, 30, 0}}});
    {
        // The block gives the mutex back before Transfer, which takes it itself.
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SGBaseNode* hips = Graph->GetSGNode(NodeNamed("Hips"));
        hips->SetValueOf("TransX", 0.4);
        hips->SetValueOf("TransY", 0.9);
        SG::SGBaseNode* target = Graph->GetSGNode(NodeNamed("T_Hips"));
        // Both attributes start from values other than the expected 2 and 0, so the checks at the
        // end show that the transfer wrote them.
        target->SetValueOf("AnatomicalType", Skeleton::AnatomicalType(1));
        target->SetValueOf("RecruitmentLevel", 3u);
    }
    ASSERT_TRUE(Transfer(true, true));
    std::scoped_lock lock(GlobalSceneMutex);
    // The legs' chains give the scale: 1.3 times longer on the target.
    EXPECT_NEAR(RetargeterNode().GetRetargeter()->TransferScale, 1.3, 1e-9);
    SG::SGBaseNode* target = Graph->GetSGNode(NodeNamed("T_Hips"));
    // X is 0.4 * 1.3 + 2.0 = 2.52 and Z is just 0.5, the offsets ImportPair gave the target. Y is
    // 0.9 * 1.3 = 1.17 with nothing added.
    EXPECT_NEAR(target->ValueOf<double>("TransX"), 0.4 * 1.3 + 2.0, 1e-9);
    EXPECT_NEAR(target->ValueOf<double>("TransY"), 0.9 * 1.3, 1e-9);
    EXPECT_NEAR(target->ValueOf<double>("TransZ"), 0.5, 1e-9);
    EXPECT_TRUE(target->ValueOf<Quaternion>("Rotation").Equals(Quaternion::FromEulerDegrees(0, 30, 0)));
    EXPECT_EQ(static_cast<int>(target->ValueOf<Skeleton::AnatomicalType>("AnatomicalType")), 2);
    EXPECT_EQ(target->ValueOf<unsigned>("RecruitmentLevel"), 0u);
}

TEST_F(MotionTransferTest, ATransferRefusesWithoutRestPosesPairsOrJointsAndChangesNothing)
{
    const auto orange = [](const std::string& text) { return "<br><span style='color:orange'>" + text + "</span>"; };
    struct Row {
        const char* Case;
        std::function<void()> Break;
        std::string Message;
    };
    // The lambdas reach Graph and the retargeter node through the fixture when they run, so they
    // act on the scene the loop has just made, not on the one present when the table was built.
    const Row rows[] = {
        {"no rest poses",
         [&] { Graph->GetSGNode(Graph->GetDefaultAllSettingsNode())->SetValueOf("RestPostures", IKSolver::RefPostures()); },
         orange("No rest pose saved, use Set Reset Pose(s) first")},
        {"missing joint",
         [&] {
             auto mapping = RetargeterNode().ValueOf<Retarget::RetargetMap>("Mapping");
             mapping[{"nothing", false}] = {NodeNamed("T_Neck"), false};
             RetargeterNode().SetValueOf("MappingIn", mapping);
         },
         orange("Source/target does not exist, recompute the mapping")},
        {"no pairs", [&] { RetargeterNode().SetValueOf("MappingIn", Retarget::RetargetMap()); },
         orange("Cannot Transfer motion, make sure a mapping exists")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        // Called again for each row to get a new scene, mapping and log, so that one row's damage
        // does not reach the next.
        SetUp();
        // Without a posed source thigh an unchanged T_LeftThigh would prove nothing, since a
        // transfer from rest might leave it as it was.
        Pose({{"LeftThigh", {30, 0, 0}}});
        std::scoped_lock lock(GlobalSceneMutex);
        row.Break();
        const Quaternion before = Graph->GetSGNode(NodeNamed("T_LeftThigh"))->ValueOf<Quaternion>("Rotation");
        // Drops the lines of the setup, so the last line can only come from the refused transfer.
        LogSpy->clear();
        EXPECT_FALSE(RetargeterNode().TransferPosture(true, true));
        ASSERT_FALSE(Lines().empty());
        EXPECT_EQ(Lines().back(), row.Message);
        EXPECT_TRUE(Graph->GetSGNode(NodeNamed("T_LeftThigh"))->ValueOf<Quaternion>("Rotation").Equals(before));
    }
}

} // namespace
} // namespace TAVO::Testing

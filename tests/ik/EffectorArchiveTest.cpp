// Effector nodes built through their own interface survive the object archive, under their
// registered names, and solve the same afterwards.
#include "IKFixtures.h"

#include "core/archive/ObjectArchive.h"
#include "core/archive/ObjectRegistry.h"

#include <gtest/gtest.h>

namespace TAVO::IKSolver {
namespace {

TEST(EffectorArchive, RoundTripKeepsTasksGoalsAndOwnerUnderRegisteredNames)
{
    auto arm = Testing::BuildArm(3);
    auto node = Testing::MakeEffectorNode(arm.joints[2], EffectorType::Translation, 2);
    node->SetPositionGoal(Math::Vec3(0.5, 1.5, 0.2));
    node->GetPositionEffector()->SetOffset(Math::Vec3(0.0, 0.3, 0.0));
    node->SetOrientationGoal(Math::Quaternion::FromEulerDegrees(10.0, 20.0, 30.0).ToMat3x3());
    node->SetTrajectoryEffector(true);

    const std::string bytes = Persist::SaveObjectArchive(node);
    // The tasks are archived through pointers of their own class, so only the node's name shows.
    EXPECT_NE(bytes.find("TAVO::IKSolver::IKEffector"), std::string::npos);
    auto loaded = std::dynamic_pointer_cast<IKEffector>(Persist::LoadObjectArchive(bytes));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetEffectorType(), EffectorType::Translation);
    ASSERT_NE(loaded->GetActivePositionEffector(), nullptr);
    EXPECT_EQ(loaded->GetActiveOrientationEffector(), nullptr) << "the parked task stays parked";
    const auto position = loaded->GetPositionEffector();
    EXPECT_EQ(position->GetIKEffector(), loaded);
    EXPECT_EQ(position->GetPriority(), 2);
    EXPECT_TRUE(position->GetGoal().Equals(Math::Vec3(0.5, 1.5, 0.2)));
    EXPECT_TRUE(position->GetOffset().Equals(Math::Vec3(0.0, 0.3, 0.0)));
    EXPECT_TRUE(loaded->GetOrientationEffector()->GetGoal().Equals(node->GetOrientationEffector()->GetGoal()));
    EXPECT_TRUE(loaded->GetTrajectoryEffector());
    EXPECT_EQ(loaded->GetJointChain().size(), 3u);
    EXPECT_EQ(loaded->GetEndJoint(), loaded->GetJointChain().front());
    // The tasks' chain copies are not archived; the node hands them over again (joints come
    // back without parent links, so the rebuilt chain is the end joint alone).
    EXPECT_TRUE(position->GetJointChain().empty());
    loaded->UpdateJointChain();
    EXPECT_EQ(position->GetJointChain(), loaded->GetJointChain());
    EXPECT_EQ(loaded->GetOrientationEffector()->GetJointChain(), loaded->GetJointChain());
}

} // namespace
} // namespace TAVO::IKSolver

// Effector drags under a moved, turned and scaled parent frame: goals are world values, so a zero
// drag gives the stashed goals back and a drag brings the end joint to where the gizmo is, with each
// CPU solver (the OpenCL module builds this file again for the OpenCL solver on the machine's runtime).
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/gizmos/GizmoHandler.h"
#include "renderer/gizmos/Orient3DGizmo.h"
#include "renderer/gizmos/Translate3DGizmo.h"
#include "renderer/core/TAVORenderer.h"
#include "tests/ik/IKSceneFixture.h"
#include "tests/renderer/StandInRenderable.h"

#include <gtest/gtest.h>

namespace TAVO::Testing {
namespace {

using IKSolver::EffectorType;
using IKSolver::IKSolverType;
using Math::Mat4x4;
using Math::Quaternion;
using Math::Vec3;

#ifndef POSEWRIGHT_GIZMO_DRAG_SOLVERS
#define POSEWRIGHT_GIZMO_DRAG_SOLVERS IKSolverType::Sequential, IKSolverType::MultiCore
#endif

class GizmoEffectorDragTest : public IKSceneTest, public testing::WithParamInterface<IKSolverType> {};

TEST_P(GizmoEffectorDragTest, ZeroDragsKeepTheStashedGoalsAndADragBringsTheJointToTheGizmo)
{
    JointTree arm = ImportArm(4);
    SG::SGBaseNode* effector = AddEffector(arm.joints[3], EffectorType::Both);
    Set(Handler(), "IKSolverType", GetParam());
    if (GetParam() == IKSolverType::OpenCL && !Handler()->GetIKHandler()->IsOpenCLPresent())
        GTEST_SKIP() << "no OpenCL platform or device on this machine; test skipped";
    const Mat4x4 top = Mat4x4::FromQuaternionScaleTranslation(Quaternion::FromEulerDegrees(20, 40, 60), {0.01, 0.01, 0.01},
                                                              {3, -2, 1});
    Set(effector, "ParentWorldTransform", top);
    Set(effector, "StashLocalParams", true);
    effector->GetAttribute("StashLocalParams")->MarkDirty();
    (void)effector->ValueOf<bool>("ForceUpdate");
    const Vec3 startGoal = Goal(effector);
    const Quaternion startTurn = Get<Quaternion>(effector, "RotGoal");

    Renderer::GizmoHandler handler;
    StandIn owner(NodeType::IKEffector, 1.0, effector->GetUUID());
    Renderer::Translate3DGizmo translate;
    Renderer::Orient3DGizmo rotate;
    Mat4x4 at;
    at.m[12] = startGoal.x, at.m[13] = startGoal.y, at.m[14] = startGoal.z;
    translate.SetLocalTransform(at);
    rotate.SetLocalTransform(at);
    handler.ApplyTranslateDrag(&owner, &translate, {}, false);
    handler.ApplyRotateDrag(&owner, &rotate, Quaternion(), false);
    EXPECT_TRUE(Goal(effector).Equals(startGoal));
    EXPECT_TRUE(Get<Quaternion>(effector, "RotGoal").Equals(startTurn));

    // The gizmo dragged sideways: the end joint follows as far as the solver's tolerance.
    const Vec3 target = startGoal.Add({0.6, -0.4, 0.2});
    at.m[12] = target.x, at.m[13] = target.y, at.m[14] = target.z;
    translate.SetLocalTransform(at);
    handler.ApplyTranslateDrag(&owner, &translate, {}, false);
    EXPECT_TRUE(Goal(effector).Equals(target));
    RunIK();
    EXPECT_LT(WorldPositionOf(arm.joints[3]).Subtract(target).Length(), 1e-2);
}

INSTANTIATE_TEST_SUITE_P(Solvers, GizmoEffectorDragTest,
                         testing::Values(POSEWRIGHT_GIZMO_DRAG_SOLVERS),
                         [](const testing::TestParamInfo<IKSolverType>& info) {
                             switch (info.param) {
                             case IKSolverType::Sequential:
                                 return "Sequential";
                             case IKSolverType::MultiCore:
                                 return "MultiCore";
                             default:
                                 return "OpenCL";
                             }
                         });

} // namespace
} // namespace TAVO::Testing

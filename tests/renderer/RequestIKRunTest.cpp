// The renderer's immediate IK request: it returns with the solved pose, also when the handler's
// "AllowIKRun" already held true (a written value is not dirty by itself).
#include "renderer/core/TAVORenderer.h"
#include "tests/ik/IKSceneFixture.h"

#include <gtest/gtest.h>

namespace TAVO::Testing {
namespace {

using Math::Vec3;

using RequestIKRunTest = IKSceneTest;

TEST_F(RequestIKRunTest, ReturnsWithTheSolvedWorldTransformWhateverAllowIKRunHeld)
{
    JointTree arm = ImportArm(4);
    SG::SGBaseNode* effector = AddEffector(arm.joints[3]);
    Handler();
    Renderer::TAVORenderer renderer;
    struct Case {
        Vec3 goal;
        bool allowedBefore; // "AllowIKRun" written true (and not marked dirty) before the request
    };
    for (const Case& c : {Case{Vec3(1.0, 2.2, 0.4), false}, Case{Vec3(-0.8, 2.4, 0.3), true}}) {
        SetGoal(effector, c.goal);
        if (c.allowedBefore)
            Handler()->GetAttributeAs<bool>("AllowIKRun")->SetValue(true);
        renderer.RequestIKRun();
        EXPECT_LT(WorldPositionOf(arm.joints[3]).Subtract(c.goal).Length(), 1e-2)
            << "AllowIKRun held before: " << c.allowedBefore;
    }
}

} // namespace
} // namespace TAVO::Testing

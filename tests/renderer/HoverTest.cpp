// Hover after a mouse move: the joint under the mouse is marked unless weight painting hides the mark,
// nothing is hovered while a button is held, and in the add-point mode a trajectory under the mouse
// shows the marker where a left press then inserts a key.
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/renderables/BaseRenderable.h"
#include "scenegraph/nodes/SGTrajectory.h"
#include "tests/renderer/MouseScene.h"
#include "tests/renderer/PresentationScene.h"
#include "tests/renderer/RendererFixture.h"
#include "tests/renderer/StandInRenderable.h"

#include <gtest/gtest.h>

#include <mutex>

namespace TAVO::Renderer {
namespace {

using SG::SceneGraph;
using SG::SGBaseNode;
using Testing::RendererGLTest;

class HoverTest : public Testing::CloseViewTest {
protected:
    void BuildScene() override { joint = Testing::MakeNode(NodeType::Joint, "Hovered"); }
    BaseRenderable* JointRenderable() const { return renderer->GetJointRenderables().at(joint->GetUUID()); }
    void MoveTo(QPoint pixel)
    {
        renderer->SetMouse(pixel.x(), pixel.y());
        renderer->Render();
    }

    SGBaseNode* joint = nullptr;
};

TEST_F(HoverTest, TheJointUnderTheMouseIsMarkedAndForgottenWhenTheMouseLeaves)
{
    MoveTo(ScreenPoint(Vec3(0, 0, 0)));
    EXPECT_EQ(renderer->GetHoveredRenderable(), JointRenderable());
    EXPECT_TRUE(JointRenderable()->IsHovered());
    MoveTo(QPoint(5, 5));
    EXPECT_EQ(renderer->GetHoveredRenderable(), nullptr);
    EXPECT_FALSE(JointRenderable()->IsHovered());

    // A held button keeps the hover state as it was.
    MoveTo(ScreenPoint(Vec3(0, 0, 0)));
    Testing::PressLeft(*renderer);
    MoveTo(QPoint(5, 5));
    EXPECT_TRUE(JointRenderable()->IsHovered());
    Testing::ReleaseLeft(*renderer);
}

TEST_F(HoverTest, WeightPaintingWithoutItsControlModeClearsEveryMark)
{
    MoveTo(ScreenPoint(Vec3(0, 0, 0)));
    ASSERT_TRUE(JointRenderable()->IsHovered());
    {
        std::scoped_lock lock(GlobalSceneMutex);
        renderer->SetWeightPaintMode(true);
    }
    MoveTo(ScreenPoint(Vec3(0, 0, 0)) + QPoint(1, 0));
    EXPECT_FALSE(JointRenderable()->IsHovered());
    renderer->SetControlInWeightMode(true);
    MoveTo(ScreenPoint(Vec3(0, 0, 0)));
    EXPECT_TRUE(JointRenderable()->IsHovered());
}

TEST_F(HoverTest, InTheAddPointModeATrajectoryShowsTheMarkerAndAPressInsertsAKey)
{
    // A straight path from (-0.5, 0.2, 0) to (0.5, 0.2, 0) over ten frames, shown by a stand-in
    // renderable of the trajectory kind.
    SceneGraph* graph = SceneGraph::GetInstance();
    SG::SGTrajectory* trajectory = nullptr;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        trajectory = dynamic_cast<SG::SGTrajectory*>(
            graph->GetSGNode(graph->CreateNode(ToInt(NodeType::Trajectory), "Path", true)));
        Math::ControlPoint<Vec3> a, b;
        a.value = a.tanIn = Vec3(-0.5, 0.2, 0);
        a.tanOut = Vec3(-0.3, 0.2, 0);
        b.value = b.tanOut = Vec3(0.5, 0.2, 0);
        b.tanIn = Vec3(0.3, 0.2, 0);
        b.knot = 10;
        trajectory->SetValueOf("ControlPoints", Math::CPs<Vec3>{{a, b}});
        (void)trajectory->ValueOf<Mat4x4>("WorldTransform");
    }
    ASSERT_NE(trajectory, nullptr);
    renderer->AddRenderable(std::make_unique<Testing::StandIn>(NodeType::Trajectory, -1.0, trajectory->GetUUID()));

    MoveTo(ScreenPoint(Vec3(0.1, 0.2, 0)));
    EXPECT_FALSE(renderer->IsHitMarkerVisible()) << "only in the add-point mode";
    renderer->SetAddTrajCPMode(true);
    MoveTo(ScreenPoint(Vec3(0.1, 0.2, 0)) + QPoint(1, 0));
    ASSERT_TRUE(renderer->IsHitMarkerVisible());
    EXPECT_EQ(renderer->GetTrajToAddID(), trajectory->GetUUID());

    const std::size_t rotationKeys = trajectory->ValueOf<Math::CPs<Math::Quaternion>>("RotControlPoints").cps.size();
    Testing::PressLeft(*renderer);
    const auto keys = trajectory->ValueOf<Math::CPs<Vec3>>("ControlPoints").cps;
    ASSERT_EQ(keys.size(), 3u);
    // The earliest sample within the pick radius of the ray, inserted in time order.
    EXPECT_LT(keys[0].knot, keys[1].knot);
    EXPECT_LT(keys[1].knot, keys[2].knot);
    EXPECT_LT(keys[1].value.Subtract(Vec3(0.1, 0.2, 0)).Length(), 0.06);
    EXPECT_EQ(trajectory->ValueOf<Math::CPs<Math::Quaternion>>("RotControlPoints").cps.size(), rotationKeys + 1);
    Testing::ReleaseLeft(*renderer);

    MoveTo(QPoint(5, 5));
    EXPECT_FALSE(renderer->IsHitMarkerVisible());
}

} // namespace
} // namespace TAVO::Renderer

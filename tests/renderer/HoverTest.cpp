// Hover after a mouse move: the joint under the mouse is marked unless weight painting hides the mark,
// nothing is hovered while a button is held, and in the add-point mode a trajectory under the mouse
// shows the marker where a left press then inserts a key.
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/camera/Camera.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/renderables/BaseRenderable.h"
#include "scenegraph/nodes/SGTrajectory.h"
#include "tests/renderer/MouseScene.h"
#include "tests/renderer/PresentationScene.h"
#include "tests/renderer/RendererFixture.h"
#include "tests/renderer/StandInRenderable.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace TAVO::Renderer {
namespace {

using SG::SceneGraph;
using SG::SGBaseNode;
using Testing::RendererGLTest;
using Testing::StandIn;

// A straight path from (-0.5, y, 0) to (0.5, y, 0) over ten frames.
SG::SGTrajectory* MakeStraightPath(double y)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    std::scoped_lock lock(GlobalSceneMutex);
    auto* trajectory =
        dynamic_cast<SG::SGTrajectory*>(graph->GetSGNode(graph->CreateNode(ToInt(NodeType::Trajectory), "Path", true)));
    if (!trajectory)
        return nullptr;
    Math::ControlPoint<Vec3> a, b;
    a.value = a.tanIn = Vec3(-0.5, y, 0);
    a.tanOut = Vec3(-0.3, y, 0);
    b.value = b.tanOut = Vec3(0.5, y, 0);
    b.tanIn = Vec3(0.3, y, 0);
    b.knot = 10;
    trajectory->SetValueOf("ControlPoints", Math::CPs<Vec3>{{a, b}});
    (void)trajectory->ValueOf<Mat4x4>("WorldTransform");
    return trajectory;
}

// The display scale a test sets, back to 1 when it ends.
struct DisplayScaleGuard {
    explicit DisplayScaleGuard(double scale) { RenderableDisplayScale = scale; }
    ~DisplayScaleGuard() { RenderableDisplayScale = 1.0; }
};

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
    SG::SGTrajectory* trajectory = MakeStraightPath(0.2);
    ASSERT_NE(trajectory, nullptr);
    renderer->AddRenderable(std::make_unique<Testing::StandIn>(NodeType::Trajectory, -1.0, trajectory->GetUUID()));

    MoveTo(ScreenPoint(Vec3(0.1, 0.2, 0)));
    EXPECT_FALSE(renderer->IsHitMarkerVisible()) << "only in the add-point mode";
    renderer->SetAddTrajCPMode(true);
    MoveTo(ScreenPoint(Vec3(0.1, 0.2, 0)) + QPoint(1, 0));
    ASSERT_TRUE(renderer->IsHitMarkerVisible());
    EXPECT_EQ(renderer->GetTrajToAddID(), trajectory->GetUUID());

    const std::size_t rotationKeys = trajectory->ValueOf<Math::CPs<Math::Quaternion>>("RotControlPoints").cps.size();
    testing::internal::CaptureStdout();
    Testing::PressLeft(*renderer);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Control Point Added\n"), std::string::npos);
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

// Stand-ins with spheres on the rays of their own pixels, in front of the close camera.
class HoverWeighingTest : public Testing::CloseViewTest {
protected:
    // The mouse ray of the pixel, from the default camera.
    std::pair<Vec3, Vec3> Ray(QPoint pixel) const
    {
        auto* camera = dynamic_cast<SceneObj::Camera*>(Testing::DefaultCameraNode()->GetObject().get());
        return {camera->GetPickRayOrigin(pixel.x(), pixel.y(), Width, Height),
                camera->GetPickRayDirection(pixel.x(), pixel.y(), Width, Height)};
    }
    // A stand-in of that kind whose sphere the pixel's ray first meets at distance d.
    StandIn* AddOnRay(NodeType kind, QPoint pixel, double d)
    {
        // Small against the gap between the rays of pixels 18 apart at that distance.
        const double radius = 0.01 * d;
        const auto [origin, direction] = Ray(pixel);
        auto made = std::make_unique<StandIn>(kind, -1.0, "id" + std::to_string(next++));
        made->PlaceSphere(origin.Add(direction.Scale(d + radius)), radius);
        StandIn* view = made.get();
        renderer->AddRenderable(std::move(made));
        return view;
    }
    BaseRenderable* HoveredAt(QPoint pixel)
    {
        renderer->SetMouse(pixel.x(), pixel.y());
        renderer->Render();
        return renderer->GetHoveredRenderable();
    }

    int next = 0;
};

TEST_F(HoverWeighingTest, EachKindWeighsItsNearHitAndBonesPinsAndMeshesAreNeverHovered)
{
    // Against a light (weight 1) met at 0.01, a kind met 2% nearer than 0.01 / weight is hovered and
    // 2% farther is not. Each row has its own pixel, so only its pair lies on the ray.
    const std::vector<std::pair<NodeType, double>> weights = {
        {NodeType::CP, 0.01},          {NodeType::Tangent, 0.005},          {NodeType::Transform, 0.05},
        {NodeType::Joint, 0.2},        {NodeType::RetargetLineStart, 0.5}, {NodeType::RetargetLineEnd, 0.5},
        {NodeType::IKEffector, 1.0},   {NodeType::Mirroring, 1.0},
    };
    struct Row {
        NodeType kind;
        QPoint pixel;
        StandIn* candidate;
        StandIn* reference;
        bool wins;
    };
    std::vector<Row> rows;
    int column = 10;
    for (const auto& [kind, weight] : weights)
        for (const double factor : {0.98, 1.02}) {
            const QPoint pixel(column, 20 + (column / 300) * 40);
            column = column + 18;
            rows.push_back({kind, pixel, AddOnRay(kind, pixel, factor * 0.01 / weight),
                            AddOnRay(NodeType::Light, pixel, 0.01), factor < 1.0});
        }
    for (const NodeType never : {NodeType::Bone, NodeType::Pin, NodeType::Mesh}) {
        const QPoint pixel(column % 300, 200);
        column += 25;
        rows.push_back({never, pixel, AddOnRay(never, pixel, 0.01), nullptr, false});
    }
    // Without a render object nothing is hovered either.
    const QPoint bare(150, 220);
    auto made = std::make_unique<StandIn>(NodeType::Joint, 0.001, "bare");
    StandIn* bareView = made.get();
    renderer->AddRenderable(std::move(made));
    renderer->Render();

    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << ToInt(row.kind) << " at " << row.pixel.x() << ","
                                        << row.pixel.y());
        BaseRenderable* hovered = HoveredAt(row.pixel);
        EXPECT_EQ(hovered == row.candidate, row.wins);
        EXPECT_EQ(row.candidate->IsHovered(), row.wins);
        if (row.reference)
            EXPECT_EQ(hovered == row.reference, !row.wins);
    }
    EXPECT_NE(HoveredAt(bare), bareView);
}

TEST_F(HoverWeighingTest, OfTwoAtTheSameWeightedDistanceTheEarlierStaysHovered)
{
    const QPoint pixel(Width / 2, 30);
    StandIn* first = AddOnRay(NodeType::Light, pixel, 0.3);
    StandIn* second = AddOnRay(NodeType::IKEffector, pixel, 0.3);
    renderer->Render();
    EXPECT_EQ(HoveredAt(pixel), first);
    EXPECT_TRUE(first->IsHovered());
    EXPECT_FALSE(second->IsHovered());
}

// A path shown by a stand-in of the trajectory kind: the hover meets it through the curve pick, with
// spheres of 0.05 × 0.2 × the display scale around its samples; the add-point mode uses the full scale.
TEST_F(HoverWeighingTest, ATrajectoryIsHoveredThroughItsCurvePickAtAFifthOfTheDisplayScale)
{
    SG::SGTrajectory* trajectory = MakeStraightPath(0.3);
    ASSERT_NE(trajectory, nullptr);
    auto made = std::make_unique<StandIn>(NodeType::Trajectory, -1.0, trajectory->GetUUID());
    StandIn* path = made.get();
    renderer->AddRenderable(std::move(made));
    renderer->Render();
    struct Row {
        double scale;
        double offset; // from the curve, in world units
        bool hovered;
        bool marked; // in the add-point mode
    };
    for (const Row row : {Row{1, 0.0, true, true}, Row{1, 0.02, false, true}, Row{4, 0.02, true, true},
                          Row{4, 0.06, false, true}, Row{1, 0.08, false, false}}) {
        SCOPED_TRACE(testing::Message() << "scale " << row.scale << ", " << row.offset << " off the curve");
        DisplayScaleGuard scale(row.scale);
        const QPoint pixel = ScreenPoint(Vec3(0.1, 0.3 + row.offset, 0));
        renderer->SetAddTrajCPMode(false);
        renderer->SetMouse(5, 5);
        renderer->Render();
        EXPECT_EQ(HoveredAt(pixel) == path, row.hovered);
        EXPECT_EQ(path->IsHovered(), row.hovered);
        renderer->SetAddTrajCPMode(true);
        renderer->SetMouse(5, 5);
        renderer->Render();
        HoveredAt(pixel);
        EXPECT_EQ(renderer->IsHitMarkerVisible(), row.marked);
    }
}

} // namespace
} // namespace TAVO::Renderer

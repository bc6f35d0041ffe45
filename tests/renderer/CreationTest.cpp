// Creation by clicking through whole frames: a new skeleton and its chain of joints, transforms that
// count on across runs and take a clicked transform as their parent, and the X-mirror threshold.
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "renderer/objects/DisplayScale.h"
#include "tests/renderer/MouseScene.h"
#include "tests/renderer/PresentationScene.h"
#include "tests/renderer/RendererFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TAVO::Renderer {
namespace {

using SG::SceneGraph;
using SG::SGBaseNode;
using Testing::RendererGLTest;

// The nodes of that kind with that name.
std::vector<SGBaseNode*> Named(NodeType kind, const std::string& name)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    std::vector<SGBaseNode*> found;
    for (const std::string& id : graph->GetUUIDsOfType(ToInt(kind)))
        if (SGBaseNode* node = graph->GetSGNode(id); node && node->GetObject()->GetName() == name)
            found.push_back(node);
    return found;
}

class CreationTest : public Testing::CloseViewTest {
protected:
    int Count(NodeType kind) const
    {
        return static_cast<int>(SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(kind)).size());
    }
};

TEST_F(CreationTest, ClicksStartASkeletonAndChainJointsAtTheirParentsDepth)
{
    renderer->SetCreateJoints(true);
    Testing::ClickAt(*renderer, QPoint(Width / 2, Height / 2));
    const auto skeletons = Named(NodeType::Skeleton, "NewSkeleton1");
    const auto first = Named(NodeType::Joint, "Joint1");
    ASSERT_EQ(skeletons.size(), 1u);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(skeletons[0]->ValueOf<std::string>("Root"), first[0]->GetUUID());
    EXPECT_EQ(static_cast<int>(first[0]->ValueOf<Skeleton::AnatomicalType>("AnatomicalType")), 2);
    EXPECT_NEAR(first[0]->ValueOf<Mat4x4>("WorldTransform").GetTranslation().Length(), 0.0, 1e-9)
        << "the view centre on the plane through the origin";

    Testing::ClickAt(*renderer, QPoint(Width / 2 + 40, Height / 2));
    const auto second = Named(NodeType::Joint, "Joint2");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]->ValueOf<std::string>("Parent"), first[0]->GetUUID());
    EXPECT_EQ(static_cast<int>(second[0]->ValueOf<Skeleton::AnatomicalType>("AnatomicalType")), 1);
    const Vec3 at = second[0]->ValueOf<Mat4x4>("WorldTransform").GetTranslation();
    EXPECT_GT(at.x, 0.1);
    EXPECT_NEAR(at.z, 0.0, 1e-9) << "at the parent's depth";
    EXPECT_EQ(Count(NodeType::Joint), 2) << "one joint per click";
}

TEST_F(CreationTest, ASecondSkeletonCountsOnWhileItsJointsStartAgainAtJoint1)
{
    renderer->SetCreateJoints(true);
    Testing::ClickAt(*renderer, ScreenPoint(Vec3(-0.4, 0.2, 0)));
    Testing::ClickAt(*renderer, ScreenPoint(Vec3(-0.4, 0.0, 0)));
    renderer->SetCreateJoints(false);
    renderer->SetCreateJoints(true);
    Testing::ClickAt(*renderer, ScreenPoint(Vec3(0.4, 0.2, 0))); // empty space: a new skeleton
    const auto second = Named(NodeType::Skeleton, "NewSkeleton2");
    ASSERT_EQ(second.size(), 1u);
    const auto roots = Named(NodeType::Joint, "Joint1"); // one per skeleton, in no set order
    ASSERT_EQ(roots.size(), 2u);
    const std::string root = second[0]->ValueOf<std::string>("Root");
    ASSERT_TRUE(root == roots[0]->GetUUID() || root == roots[1]->GetUUID());
    EXPECT_EQ(SceneGraph::GetInstance()->GetSGNode(root)->ValueOf<std::string>("Skeleton"), second[0]->GetUUID());
}

TEST_F(CreationTest, TransformsCountOnAcrossRunsAndAClickedTransformBecomesTheParent)
{
    renderer->SetCreateTrans(true);
    Testing::ClickAt(*renderer, QPoint(Width / 2, Height / 2));
    ASSERT_EQ(Named(NodeType::Transform, "Transform1").size(), 1u);
    renderer->SetCreateTrans(false);
    renderer->SetCreateTrans(true);
    Testing::ClickAt(*renderer, QPoint(40, 40));
    const auto second = Named(NodeType::Transform, "Transform2");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]->ValueOf<std::string>("Parent"), SceneGraph::GetInstance()->GetCurrentScene());

    // A click on Transform1 makes it the parent of the next one, and makes none itself.
    renderer->Render();
    SGBaseNode* first = Named(NodeType::Transform, "Transform1")[0];
    const int transforms = Count(NodeType::Transform);
    Testing::ClickAt(*renderer, ScreenPoint(Vec3(0, 0, 0)));
    EXPECT_EQ(Count(NodeType::Transform), transforms);
    Testing::ClickAt(*renderer, QPoint(Width - 40, 40));
    const auto third = Named(NodeType::Transform, "Transform3");
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0]->ValueOf<std::string>("Parent"), first->GetUUID());
}

TEST_F(CreationTest, XMirrorTwinsAppearOnlyBeyondTheThresholdFromTheRootsPlane)
{
    renderer->SetUseXMirror(true);
    renderer->SetCreateJoints(true);
    const int cx = Width / 2, cy = Height / 2;
    Testing::ClickAt(*renderer, QPoint(cx, cy)); // the root, on the mirror plane: it never gets a twin
    Testing::ClickAt(*renderer, QPoint(cx, cy - 30));
    EXPECT_EQ(Count(NodeType::Joint), 2) << "on the plane";
    Testing::ClickAt(*renderer, QPoint(cx + 3, cy - 60)); // about 0.016 from the plane
    EXPECT_EQ(Count(NodeType::Joint), 3) << "within 0.025 × the display scale";
    Testing::ClickAt(*renderer, QPoint(cx + 8, cy - 90)); // about 0.041 from the plane
    EXPECT_EQ(Count(NodeType::Joint), 5) << "beyond it: a twin under the parent's partner";
    const Vec3 made = Named(NodeType::Joint, "Joint4")[0]->ValueOf<Mat4x4>("WorldTransform").GetTranslation();
    const auto twin = Named(NodeType::Joint, "Joint5");
    ASSERT_EQ(twin.size(), 1u);
    // Joint3 lies within the partner tolerance of its own mirror image, so it is its own partner.
    EXPECT_EQ(twin[0]->ValueOf<std::string>("Parent"), Named(NodeType::Joint, "Joint3")[0]->GetUUID());
    const Vec3 mirrored = twin[0]->ValueOf<Mat4x4>("WorldTransform").GetTranslation();
    const Vec3 parent = Named(NodeType::Joint, "Joint3")[0]->ValueOf<Mat4x4>("WorldTransform").GetTranslation();
    EXPECT_NEAR(mirrored.x - parent.x, -(made.x - parent.x), 1e-9);
    EXPECT_NEAR(mirrored.y, made.y, 1e-9);
}

TEST_F(CreationTest, TheXMirrorThresholdGrowsWithTheDisplayScale)
{
    // Each row starts a new skeleton (its root 0.3 apart from the last one's), then clicks once at x
    // from the root's mirror plane: a twin appears when x exceeds 0.025 × the display scale.
    struct Row {
        double scale;
        double x;
        int made;
    };
    renderer->SetUseXMirror(true);
    double rootX = -0.45;
    for (const Row row : {Row{1, 0.012, 1}, Row{1, 0.04, 2}, Row{2, 0.035, 1}, Row{2, 0.075, 2}}) {
        SCOPED_TRACE(testing::Message() << "scale " << row.scale << ", x " << row.x);
        RenderableDisplayScale = row.scale;
        renderer->SetCreateJoints(true);
        Testing::ClickAt(*renderer, ScreenPoint(Vec3(rootX, 0.2, 0)));
        const int before = Count(NodeType::Joint);
        Testing::ClickAt(*renderer, ScreenPoint(Vec3(rootX + row.x, 0.05, 0)));
        EXPECT_EQ(Count(NodeType::Joint) - before, row.made);
        renderer->SetCreateJoints(false);
        RenderableDisplayScale = 1.0;
        rootX += 0.3;
    }
}

// While joints or transforms are being created, the one to be placed is drawn under the mouse (on the
// view plane through the node it will hang from), not at the origin.
TEST_F(CreationTest, TheNodeBeingPlacedFollowsTheMouse)
{
    struct Case {
        bool joints;
        const char* what;
    };
    for (const Case& c : {Case{true, "joint"}, Case{false, "transform"}}) {
        if (c.joints)
            renderer->SetCreateJoints(true);
        else
            renderer->SetCreateTrans(true);
        for (const QPoint pixel : {QPoint(Width / 2, Height / 2), QPoint(Width / 4, Height / 3)}) {
            renderer->SetMouse(pixel.x(), pixel.y());
            renderer->Render();
            std::scoped_lock lock(GlobalSceneMutex);
            const std::vector<float> records =
                c.joints ? renderer->JointMatrixRecords() : renderer->TransformMatrixRecords();
            ASSERT_GE(records.size(), 16u) << c.what;
            const Vec3 placed(records[records.size() - 4], records[records.size() - 3], records[records.size() - 2]);
            const QPoint drawn = ScreenPoint(placed);
            EXPECT_LE((drawn - pixel).manhattanLength(), 2) << c.what << " at " << drawn.x() << "," << drawn.y();
        }
        renderer->SetCreateJoints(false);
        renderer->SetCreateTrans(false);
    }
}

} // namespace
} // namespace TAVO::Renderer

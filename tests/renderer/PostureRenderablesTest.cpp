// The preferred postures and the mirror plane in the viewport: a stored posture is drawn where the
// joints stood when it was captured, in its node's colour, only while it matters, and building or
// refreshing it leaves the live skeleton as it was; the mirror icon shows only while switched on.
#include "core/Globals.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/records/Color.h"
#include "core/values/ik/IKEnums.h"
#include "core/values/ik/SkelRefPos.h"
#include "ik/nodes/SGRefPos.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/objects/FlatPrimitives.h"
#include "renderer/objects/SolidPrimitives.h"
#include "renderer/renderables/MirroringRenderable.h"
#include "renderer/renderables/PostureRenderables.h"
#include "renderer/renderables/SimpleRenderable.h"
#include "tests/renderer/MouseScene.h"
#include "tests/renderer/PresentationScene.h"
#include "tests/support/SkeletonFixtures.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

namespace TAVO::Renderer {
namespace {

using Math::Mat4x4;
using Math::Quaternion;
using Math::Vec3;
using SG::SceneGraph;
using SG::SGBaseNode;

// A three-joint chain along X (joints at x = 0, 0.3, 0.6) on a black background, seen from 1.5
// units; the joints, bones and grid are hidden so that only the postures and icons draw.
class PostureViewTest : public Testing::CloseViewTest {
protected:
    void BuildScene() override
    {
        renderer->SetBackgroundColor(0, 0, 0, 1);
        SceneGraph* graph = SceneGraph::GetInstance();
        SGBaseNode* settings = graph->GetSGNode(graph->GetDefaultAllSettingsNode());
        settings->SetValueOf("GroundVisible", false);
        for (const char* name : {"JointVisible", "BoneVisible"})
            settings->SetValueOf(name, false);
        Testing::JointTree tree = Testing::BuildChain(3, Vec3(0.3, 0, 0));
        std::set<std::shared_ptr<Base::BaseNode>> objects(tree.joints.begin(), tree.joints.end());
        double progress = 0;
        std::string text;
        {
            std::scoped_lock lock(GlobalSceneMutex);
            graph->AddSGNodesFromBaseNodes(graph->GetCurrentScene(), objects, &progress, &text);
        }
        for (const auto& joint : tree.joints)
            joints.push_back(graph->GetSGNodeForBaseNode(joint));
        skeleton = graph->GetSGNode(joints[0]->ValueOf<std::string>("Skeleton"));
        posture = Testing::MakeNode(NodeType::RefPos, "PrefPos_0");
        posture->SetValueOf("RefPosType", IKSolver::RefPosType::User);
        posture->SetValueOf("RefPosColor", Color{0.0f, 1.0f, 0.0f, 1.0f});
        Capture();
        // The live pose differs from the stored one: the chain turned up along Y.
        Turn(90.0);
        renderer->FlagStructureChanged();
    }
    void TearDown() override
    {
        RenderableDisplayScale = 1.0;
        Testing::CloseViewTest::TearDown();
    }
    void Capture()
    {
        std::scoped_lock lock(GlobalSceneMutex);
        dynamic_cast<SG::SGRefPos*>(posture)->CaptureSkelRefPos();
        (void)posture->ValueOf<bool>("ForceUpdate");
    }
    void Turn(double degrees)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        joints[0]->SetValueOf("Rotation", Quaternion::FromEulerDegrees(0, 0, degrees));
        (void)joints[2]->ValueOf<bool>("ForceUpdate");
    }
    std::vector<Vec3> LiveWorlds()
    {
        std::scoped_lock lock(GlobalSceneMutex);
        std::vector<Vec3> worlds;
        for (SGBaseNode* joint : joints)
            worlds.push_back(joint->ValueOf<Mat4x4>("WorldTransform").GetTranslation());
        return worlds;
    }
    PosRenderables* Postures()
    {
        for (BaseRenderable* r : renderer->GetRenderables())
            if (r->GetObjectTypeId() == ToInt(NodeType::RefPos))
                return dynamic_cast<PosRenderables*>(r);
        return nullptr;
    }
    // A frame that draws even where only the display scale changed.
    void Draw()
    {
        FrameDemand::NoteChange();
        renderer->Render();
    }
    bool Green(const Vec3& p)
    {
        const QColor c = renderer->GrabOffscreenImage().pixelColor(ScreenPoint(p));
        return c.green() > 60 && c.green() > 2 * c.red() && c.green() > 2 * c.blue();
    }
    static void ExpectNear(const Vec3& a, const Vec3& b)
    {
        EXPECT_NEAR(a.Subtract(b).Length(), 0.0, 1e-6); // postures are single-precision DOF vectors
    }

    std::vector<SGBaseNode*> joints;
    SGBaseNode* skeleton = nullptr;
    SGBaseNode* posture = nullptr;
};

// Three spheres and two bones stand where the stored posture puts the joints; the live skeleton keeps
// its own pose through building and refreshing.
TEST_F(PostureViewTest, ThePostureStandsWhereItWasCapturedAndLeavesTheLivePose)
{
    const std::vector<Vec3> live = LiveWorlds();
    renderer->Render();
    PosRenderables* postures = Postures();
    ASSERT_NE(postures, nullptr);
    ASSERT_EQ(postures->GetPostures().size(), 1u);
    const PostureRenderable& shown = *postures->GetPostures()[0];
    ASSERT_EQ(shown.SphereCount(), 3u);
    EXPECT_EQ(shown.BoneCount(), 2u) << "the root has no bone";
    for (std::size_t i = 0; i < 3; ++i)
        ExpectNear(shown.GetSphere(i)->GetRenderObject()->GetLocalTransform().GetTranslation(),
                   Vec3(0.3 * static_cast<double>(i), 0, 0));
    const std::vector<Vec3> after = LiveWorlds();
    for (std::size_t i = 0; i < 3; ++i)
        ExpectNear(after[i], live[i]);
    // Bones of radius 0.4 × 0.008 as long as their segment (0.3).
    double radius = 0, low = 1e9, high = -1e9;
    for (const auto& v : shown.GetBone(0)->GetArrays().vertices) {
        radius = std::max(radius, std::hypot(double(v.position[0]), double(v.position[2])));
        low = std::min(low, double(v.position[1]));
        high = std::max(high, double(v.position[1]));
    }
    EXPECT_NEAR(radius, 0.0032, 1e-6);
    EXPECT_NEAR(high - low, 0.3, 1e-6);

    // A new capture of the turned pose, refreshed: the spheres follow, the live pose stays.
    Capture();
    Turn(45.0);
    const std::vector<Vec3> turned = LiveWorlds();
    renderer->FlagRefPosChanged();
    renderer->Render();
    ExpectNear(shown.GetSphere(2)->GetRenderObject()->GetLocalTransform().GetTranslation(), Vec3(0, 0.6, 0));
    const std::vector<Vec3> afterRefresh = LiveWorlds();
    for (std::size_t i = 0; i < 3; ++i)
        ExpectNear(afterRefresh[i], turned[i]);

    // Entries that no longer pair up (a skeleton added since, this skeleton's records emptied) are
    // skipped: nothing is made, nothing moves, nothing reads past the lists.
    {
        std::scoped_lock lock(GlobalSceneMutex);
        auto stored = posture->ValueOf<IKSolver::SkelRefPos>("SkelRefPos");
        stored.postures["NO-SUCH-SKELETON"] = stored.postures.begin()->second;
        stored.postures.begin()->second.clear();
        posture->SetValueOf("SkelRefPos", stored);
    }
    renderer->FlagRefPosChanged();
    renderer->Render();
    ASSERT_EQ(postures->GetPostures().size(), 1u);
    ExpectNear(shown.GetSphere(2)->GetRenderObject()->GetLocalTransform().GetTranslation(), Vec3(0, 0.6, 0));
}

// Read back: the spheres show in the posture's colour at its frame, while selected or always active,
// and never for a posture of type 0.
TEST_F(PostureViewTest, ThePostureIsDrawnOnlyWhileItMatters)
{
    RenderableDisplayScale = 3.0; // spheres a few pixels wide
    const Vec3 tip(0.6, 0, 0);
    Draw();
    EXPECT_TRUE(Green(tip)) << "at its frame";

    posture->SetValueOf("KnotValue", 10.0);
    Draw();
    EXPECT_FALSE(Green(tip)) << "another frame";
    Testing::SelectNode(posture, true);
    Draw();
    EXPECT_TRUE(Green(tip)) << "selected";
    Testing::SelectNode(posture, false);

    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* settings = graph->GetSGNode(graph->GetDefaultAllSettingsNode());
    settings->SetValueOf("CurrentRefPos", posture->GetUUID());
    Draw();
    EXPECT_TRUE(Green(tip)) << "always active";

    posture->SetValueOf("RefPosType", IKSolver::RefPosType::None);
    Draw();
    EXPECT_FALSE(Green(tip)) << "type 0";

    posture->SetValueOf("RefPosType", IKSolver::RefPosType::User);
    settings->SetValueOf("PreffPostureVisible", false);
    Draw();
    EXPECT_FALSE(Green(tip)) << "postures hidden";
}

// The bones get thicker with the display scale and keep their length.
TEST_F(PostureViewTest, BonesThickenWithTheDisplayScale)
{
    auto greenRows = [&](const Vec3& p) {
        const QImage image = renderer->GrabOffscreenImage();
        const QPoint at = ScreenPoint(p);
        int rows = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(at.x(), y);
            rows += c.green() > 60 && c.green() > 2 * c.red() && c.green() > 2 * c.blue() ? 1 : 0;
        }
        return rows;
    };
    RenderableDisplayScale = 4.0;
    Draw();
    const int thin = greenRows(Vec3(0.15, 0, 0));
    RenderableDisplayScale = 8.0;
    Draw();
    const int thick = greenRows(Vec3(0.15, 0, 0));
    EXPECT_GE(thin, 2);
    EXPECT_NEAR(thick, 2 * thin, 2) << thin << " then " << thick << " pixels across";
    EXPECT_EQ(greenRows(Vec3(0.7, 0, 0)), 0) << "no longer than the chain (the tip sphere ends at 0.664)";
}

// The mirror icon: made hidden, shown by the switch, in front of the scene; hidden it is not picked.
TEST_F(PostureViewTest, TheMirrorIconShowsOnlyWhileSwitchedOn)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* plane = graph->GetSGNode(graph->GetDefaultMirroring());
    {
        std::scoped_lock lock(GlobalSceneMutex);
        graph->GetSGNode(graph->GetDefaultAllSettingsNode())->SetValueOf("PreffPostureVisible", false);
        plane->SetValueOf("Rotation", Quaternion());
        (void)plane->ValueOf<bool>("ForceUpdate");
    }
    renderer->Render();
    MirroringRenderable* icon = nullptr;
    for (BaseRenderable* r : renderer->GetRenderables())
        if (r->GetObjectTypeId() == ToInt(NodeType::Mirroring))
            icon = dynamic_cast<MirroringRenderable*>(r);
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->IsVisible());
    double distance = 0;
    EXPECT_FALSE(icon->PickRay(Vec3(0, 0, 1.5), Vec3(0, 0, -1), &distance, 0.5, 0.5));

    const QImage hidden = renderer->GrabOffscreenImage();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        renderer->SetShowMirroring(true);
    }
    renderer->Render();
    const QImage shown = renderer->GrabOffscreenImage();
    if (const QByteArray folder = qgetenv("POSEWRIGHT_SHOTS"); !folder.isEmpty())
        shown.save(QString::fromLocal8Bit(folder) + "/mirroring-icon.png");
    // The picture's mirror line runs down its middle: a point beside it is the icon's face.
    const QPoint face = ScreenPoint(Vec3(0.07, 0.1, 0));
    EXPECT_NE(shown.pixel(face), hidden.pixel(face)) << "the icon covers the plane's centre";
    // Its extent on screen: 0.231 by 0.3 times the camera distance 1.5, about a third of the view high.
    const QPoint below = ScreenPoint(Vec3(0, -0.3, 0));
    EXPECT_EQ(shown.pixel(below), hidden.pixel(below)) << "nothing beyond the icon's half height";
    EXPECT_TRUE(icon->PickRay(Vec3(0, 0, 1.5), Vec3(0, 0, -1), &distance, 0.5, 0.5));

    // Twice as far from its target, the icon is scaled twice as much: its size on screen stays.
    std::scoped_lock lock(GlobalSceneMutex);
    const Vec3 up(0, 1, 0);
    icon->Update(Vec3(0, 0, 1.5), Vec3(), up, true, true);
    const double near = icon->GetIcon()->GetLocalTransform().m[0];
    icon->Update(Vec3(0, 0, 3.0), Vec3(), up, true, true);
    EXPECT_NEAR(icon->GetIcon()->GetLocalTransform().m[0], 2.0 * near, 1e-12);
    EXPECT_NEAR(near, 1.5, 1e-12) << "the plane's own orientation, scaled by the distance";
}

} // namespace
} // namespace TAVO::Renderer

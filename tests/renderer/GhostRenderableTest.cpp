// Ghost drawing read back from the frame: a rigid square under a joint, drawn once per ghost frame
// where that frame puts the joint, tinted by its place in time; the packing of several skeletons;
// the frame limits; a deleted mesh's ghosts going away.
#include "core/Globals.h"
#include "core/math/Mat4x4.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/records/Color.h"
#include "renderer/objects/MeshRenderObject.h"
#include "renderer/renderables/GhostGlobalRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGSkel.h"
#include "tests/renderer/MeshScene.h"
#include "tests/renderer/MouseScene.h"
#include "tests/renderer/PresentationScene.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace TAVO::Renderer {
namespace {

using Math::Mat4x4;
using Math::Vec3;
using SG::SceneGraph;
using SG::SGBaseNode;

// Slots 12 to 14 of the flat matrix hold the translation; the packing test below reads X and Y
// back from the same slots.
Mat4x4 Translation(const Vec3& t)
{
    Mat4x4 m;
    m.m[12] = t.x;
    m.m[13] = t.y;
    m.m[14] = t.z;
    return m;
}

// Ghost frame i puts the joint at (-0.4 + 0.08 i, 0.3, 0).
Vec3 GhostPlace(int i)
{
    // Ghosts 0 to 10 span x = -0.4 to 0.4. The 0.08 spacing is twice the 0.04 side of the square,
    // so neighbours do not cover each other's sample point.
    return Vec3(-0.4 + 0.08 * i, 0.3, 0.0);
}

// Hangs one small square from one joint and feeds the skeleton ghost data by hand, without any
// solver. A test calls SetGhosts and SetCurrentFrame, then Draw, then samples the grabbed image
// with At.
class GhostRenderableTest : public Testing::RendererGLTest {
protected:
    void SetUp() override
    {
        RendererGLTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked here
        // before the renderer is used.
        if (IsSkipped())
            return;
        // Seen from behind: ghosts show back faces only.
        Testing::AimCamera(Testing::DefaultCameraNode(), Vec3(0, 0, -1.5), Vec3(0, 0, 0));
        renderer->SetBackgroundColor(0, 0, 0, 1);
        SceneGraph* graph = SceneGraph::GetInstance();
        SGBaseNode* settings = graph->GetSGNode(graph->GetDefaultAllSettingsNode());
        settings->SetValueOf("GroundVisible", false);
        // Pure colours let a sampled pixel show which pair of palette entries was mixed, and how
        // far along it lies.
        settings->SetValueOf("GhostPalatte", std::vector<Color>{Color(1, 0, 0, 1), Color(0, 1, 0, 1),
                                                                Color(0, 0, 1, 1), Color(1, 1, 1, 1)});
        settings->SetValueOf("GhostTransparency", 1.0);
        settings->SetValueOf("GhostsVisible", true);
        skeleton = Testing::MakeNode(NodeType::Skeleton, "Skel");
        joint = Testing::MakeNode(NodeType::Joint, "Hand", skeleton->GetUUID());
        joint->SetValueOf<std::string>("Skeleton", skeleton->GetUUID());
        // The square is centred on its own origin, so once it hangs from the joint the pixel at
        // GhostPlace(i) is the middle of ghost i.
        mesh = Testing::AddSquareMesh("Prop", -0.02, -0.02, 0.04);
        std::scoped_lock lock(GlobalSceneMutex);
        // The link to the root goes before the link to the joint is made, so the mesh has one
        // parent. Both edits happen under the scene mutex.
        graph->DisConnectByName(graph->GetRootUUID(), "Self", mesh->GetUUID(), "Parent", true);
        graph->ConnectByName(joint->GetUUID(), "Self", mesh->GetUUID(), "Parent", true);
        renderer->FlagStructureChanged();
    }
    // Frames 10 .. 10 + count - 1, the joint moving along X, the prop hanging from it.
    void SetGhosts(int count)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        IKSolver::ghosts& ghosts = dynamic_cast<SG::SGSkel&>(*skeleton).GetSkelData();
        // Starting from an empty record drops the postures of an earlier call; one test goes from
        // 1024 ghosts to 11.
        ghosts = {};
        ghosts.start = 10;
        // The end frame is inclusive: a count of 11 gives frames 10 to 20.
        ghosts.end = 10 + count - 1;
        ghosts.step = 1;
        ghosts.jointCount = 1;
        for (int i = 0; i < count; ++i) {
            IKSolver::posture pose;
            pose.matrices[joint->GetUUID()] = Translation(GhostPlace(i));
            ghosts.postures.emplace_back(10.0 + i, pose);
        }
        // The default matrix adds no offset between mesh and joint, so the square lands exactly
        // where each posture puts the joint.
        ghosts.meshes[mesh->GetUUID()] = {Mat4x4(), joint->GetUUID()};
        renderer->FlagGhostsChanged();
    }
    void SetCurrentFrame(double frame)
    {
        SceneGraph* graph = SceneGraph::GetInstance();
        graph->GetSGNode(graph->GetDefaultTimeline())->SetValueOf("CurrentFrame", frame);
    }
    // Samples the image of the last Draw, so a change to the scene shows here only after another
    // Draw.
    QColor At(const Vec3& p) { return image.pixelColor(ScreenPoint(p)); }
    void Draw()
    {
        renderer->Render();
        image = renderer->GrabOffscreenImage();
    }
    static bool Near(const QColor& pixel, double r, double g, double b)
    {
        // On a 0 to 255 channel, 0.03 allows a difference of about 7 steps.
        return std::abs(pixel.redF() - r) < 0.03 && std::abs(pixel.greenF() - g) < 0.03 &&
               std::abs(pixel.blueF() - b) < 0.03;
    }
    static bool IsBackground(const QColor& c) { return c.red() < 10 && c.green() < 10 && c.blue() < 10; }

    SGBaseNode* skeleton = nullptr;
    SGBaseNode* joint = nullptr;
    SGBaseNode* mesh = nullptr;
    QImage image;
};

// Eleven frames from 10, current frame 15.5: frames 0 to 5 run from colour 0 to 1, 6 to 10 from 2 to 3.
TEST_F(GhostRenderableTest, EachGhostIsTintedByItsPlaceInTime)
{
    SetGhosts(11);
    SetCurrentFrame(15.5);
    Draw();
    ASSERT_NE(renderer->GetGhostRenderable(), nullptr);
    EXPECT_EQ(renderer->GetGhostRenderable()->GetFrameCount(), 11);
    for (int i = 0; i <= 10; ++i) {
        double r, g, b;
        // The current frame 15.5 falls between ghost 5 (frame 15) and ghost 6 (frame 16), so the
        // palette pair changes there.
        if (i <= 5) {
            const double s = (i - 0.1) / 4.9; // colour 0 red to colour 1 green
            // Ghost 3 gives s = 2.9 / 4.9 = 0.59, so about (0.41, 0.59, 0). Ghost 0 gives -0.02,
            // which the clamp below turns into pure red.
            r = 1 - s, g = s, b = 0;
        } else {
            // Ghost 6 gives 1/6, about (0.17, 0.17, 1); ghost 10 gives 5/6, so the last ghost
            // stops short of white.
            const double s = (i - 5.0) / 6.0; // colour 2 blue to colour 3 white
            r = s, g = s, b = 1;
        }
        r = std::clamp(r, 0.0, 1.0), g = std::clamp(g, 0.0, 1.0), b = std::clamp(b, 0.0, 1.0);
        const QColor pixel = At(GhostPlace(i));
        EXPECT_TRUE(Near(pixel, r, g, b)) << "ghost " << i << ": " << pixel.redF() << " " << pixel.greenF() << " "
                                          << pixel.blueF();
    }
    // This point lies below the row of ghosts at y = 0.3 and shows that the drawing stays on the
    // squares.
    EXPECT_TRUE(IsBackground(At(Vec3(0.0, -0.3, 0.0))));

    // Before the range the first ghost takes colour 2.
    SetCurrentFrame(2);
    Draw();
    // Ghost 0 was red while it lay in the past; with the current frame at 2 it lies ahead and
    // turns blue.
    EXPECT_TRUE(Near(At(GhostPlace(0)), 0, 0, 1));

    // Ghosts switched off draw nothing.
    SceneGraph* graph = SceneGraph::GetInstance();
    graph->GetSGNode(graph->GetDefaultAllSettingsNode())->SetValueOf("GhostsVisible", false);
    Draw();
    EXPECT_TRUE(IsBackground(At(GhostPlace(3))));
}

// Draws 1024 ghosts and expects black, then 11 in the same scene and expects colour, so the count
// is what made the first picture empty.
TEST_F(GhostRenderableTest, AThousandFramesOrMoreDrawNothing)
{
    SetGhosts(1024);
    SetCurrentFrame(10);
    Draw();
    EXPECT_TRUE(IsBackground(At(GhostPlace(0))));
    EXPECT_TRUE(IsBackground(At(GhostPlace(5))));
    SetGhosts(11);
    Draw();
    EXPECT_FALSE(IsBackground(At(GhostPlace(5))));
}

TEST_F(GhostRenderableTest, ADeletedMeshLeavesTheGhosts)
{
    SetGhosts(11);
    SetCurrentFrame(15);
    Draw();
    // The ghost must be visible first, or the black pixel after the deletion would prove nothing.
    ASSERT_FALSE(IsBackground(At(GhostPlace(2))));
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SceneGraph::GetInstance()->DeleteNode(mesh->GetUUID(), true);
    }
    // The graph was edited directly, so the renderer is told before the next frame; the skeleton's
    // ghost record is not touched by the test.
    renderer->FlagStructureChanged();
    Draw();
    EXPECT_TRUE(IsBackground(At(GhostPlace(2))));
    EXPECT_EQ(renderer->GetGhostRenderable()->GetMeshCount(), 0u);
}

// Two skeletons of 30 and 40 joints: 70 matrices a frame, the second's joints from index 30; a
// shorter skeleton's missing frames stay zero; too many matrices pack nothing.
TEST(GhostPacking, SkeletonsFollowOneAnotherInEveryFrame)
{
    // Joint j in frame f is moved to (base + j, f, 0), so a packed matrix tells by its X which
    // joint it came from and by its Y which frame.
    auto record = [](int joints, int frames, double base) {
        IKSolver::ghosts g;
        g.jointCount = joints;
        for (int f = 0; f < frames; ++f) {
            IKSolver::posture pose;
            for (int j = 0; j < joints; ++j) {
                char name[16];
                // Padding to three digits keeps the order of names equal to the order of numbers:
                // J002 sorts before J010.
                std::snprintf(name, sizeof name, "J%03d", j);
                pose.matrices[name] = Translation(Vec3(base + j, f, 0));
            }
            g.postures.emplace_back(f, pose);
        }
        return g;
    };
    const IKSolver::ghosts a = record(30, 3, 0), b = record(40, 2, 100);
    int frames = 0, total = 0;
    const std::vector<float> packed = PackGhostFrames({&a, &b}, frames, total);
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(total, 70);
    ASSERT_EQ(packed.size(), 3u * 70 * 16);
    // Matrices lie frame by frame, 70 to a frame, 16 floats each: frame 1, joint 30 starts at
    // float (70 + 30) * 16 = 1600.
    auto matrix = [&](int f, int j) { return &packed[(static_cast<std::size_t>(f) * 70 + j) * 16]; };
    EXPECT_EQ(matrix(1, 29)[12], 29.0f);
    EXPECT_EQ(matrix(1, 30)[12], 100.0f);
    // Index 69 is the second skeleton's joint 69 - 30 = 39, so its X is 100 + 39.
    EXPECT_EQ(matrix(1, 69)[12], 139.0f);
    EXPECT_EQ(matrix(1, 69)[13], 1.0f);
    // A packed translation has 1 in slot 15, so a 0 there marks a matrix that was never filled.
    EXPECT_EQ(matrix(2, 30)[15], 0.0f) << "the second skeleton has no third frame";
    EXPECT_EQ(matrix(2, 0)[15], 1.0f);

    const IKSolver::ghosts big = record(300, 874, 0); // 262,200 matrices
    EXPECT_TRUE(PackGhostFrames({&big}, frames, total).empty());
    // The count was 3 from the first call; a refused packing has to reset it.
    EXPECT_EQ(frames, 0);
}

} // namespace
} // namespace TAVO::Renderer

// Whole frames read back from the off-screen picture: the ground grid and the instanced joints appear
// where the default camera puts them and follow the view settings; and the gather's rule for pins
// whose joint names a deleted effector.
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/core/FrameDemand.h"
#include "renderer/core/KeyEditorDrawData.h"
#include "renderer/objects/BaseRenderObject.h"
#include "renderer/renderables/SimpleRenderable.h"
#include "tests/renderer/PresentationScene.h"
#include "tests/renderer/RendererFixture.h"

#include <QOpenGLFunctions>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace TAVO::Renderer {
namespace {

using SG::SceneGraph;
using SG::SGBaseNode;
using Testing::RendererGLTest;

SGBaseNode* Settings()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    return graph->GetSGNode(graph->GetDefaultAllSettingsNode());
}

// A joint at that place below parent (the scene root when parent is empty).
SGBaseNode* AddJoint(const std::string& name, const Vec3& at, const std::string& parent = {})
{
    SGBaseNode* joint = Testing::MakeNode(NodeType::Joint, name, parent);
    Testing::PlaceNode(joint, at.x, at.y, at.z);
    return joint;
}

void Select(SGBaseNode* node, bool selected)
{
    node->SetValueOf("SelectedIn", selected);
    (void)node->ValueOf<bool>("ForceUpdate");
}

// Whether some pixel within radius of the point matches.
bool AnyPixelNear(const QImage& image, QPoint at, int radius, const std::function<bool(QRgb)>& match)
{
    for (int y = at.y() - radius; y <= at.y() + radius; ++y)
        for (int x = at.x() - radius; x <= at.x() + radius; ++x)
            if (image.valid(x, y) && match(image.pixel(x, y)))
                return true;
    return false;
}

bool Orange(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 120 && qBlue(c) < 60;
}

bool White(QRgb c)
{
    return qRed(c) > 230 && qGreen(c) > 230 && qBlue(c) > 230;
}

// A frame in which nothing the view shows changed copies the last picture into the window and draws
// nothing else; each kind of change alone makes the next frame draw again.
TEST_F(RendererGLTest, AFrameWithNothingChangedShowsTheLastPictureAgain)
{
    SGBaseNode* joint = Testing::MakeNode(NodeType::Joint, "Joint");
    renderer->Render();
    auto drawsOfAFrame = [this] {
        const auto before = RenderObjectDrawCalls.load();
        renderer->Render();
        return RenderObjectDrawCalls.load() - before;
    };
    drawsOfAFrame(); // the first frame's own writes (evaluated values) settle
    const QImage drawn = renderer->GrabOffscreenImage();
    EXPECT_FALSE(FrameDemand::Wanted());
    EXPECT_LE(drawsOfAFrame(), 1u) << "only the copy into the window";
    EXPECT_EQ(renderer->GrabOffscreenImage(), drawn);

    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"a scene value written", [&] { joint->SetValueOf("TransX", 0.25); }},
        {"a setting of the renderer", [&] { renderer->SetWireframeStyle(1); }},
        {"a flag raised", [&] { renderer->FlagPoseChanged(); }},
        {"the mouse moved", [&] { renderer->SetMouse(10, 20); }},
        {"a renderable hovered", [&] { renderer->GetRenderables().back()->SetHovered(true); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        EXPECT_TRUE(FrameDemand::Wanted());
        EXPECT_GT(drawsOfAFrame(), 1u);
        drawsOfAFrame();
        EXPECT_FALSE(FrameDemand::Wanted()) << "settled after the frame that drew it";
    }
    // While a button is held, every frame draws.
    renderer->SetMouseRightPressed(true);
    drawsOfAFrame();
    EXPECT_GT(drawsOfAFrame(), 1u);
    renderer->SetMouseRightPressed(false);
    EXPECT_EQ(gl->Error(), 0u);
}

// The key-editor and tick pictures are drawn anew only by a frame asked for them, and counted: the
// items showing them repaint on that count, so a frame of the view alone (a camera move) must not
// count, and every redraw must.
TEST_F(RendererGLTest, OnlyAFrameAskedForTheKeyEditorPicturesDrawsAndCountsThem)
{
    renderer->Render();
    const int before = renderer->PicturesDrawn();
    renderer->FlagPoseChanged();
    renderer->Render();
    EXPECT_EQ(renderer->PicturesDrawn(), before) << "a frame of the view alone";
    for (int redraw = 1; redraw <= 2; ++redraw) {
        renderer->RequestKeyEditorRedraw();
        const int frames = renderer->FramesDrawn();
        renderer->Render();
        EXPECT_EQ(renderer->FramesDrawn(), frames + 1);
        EXPECT_EQ(renderer->PicturesDrawn(), before + redraw);
    }
    EXPECT_EQ(gl->Error(), 0u);
}

// A redraw asked while the frame draws the pictures (the interface sends a new view and asks again
// while the frame still reads the old one) is served by the next frame, and that frame is wanted: a
// request cleared after the drawing instead would leave the pictures drawn for the old view.
TEST_F(RendererGLTest, AKeyEditorRedrawAskedWhileThePicturesDrawIsServedByTheNextFrame)
{
    renderer->SetKeyEditorFactors({10, 10, 0, 1, 0, 0, 100, 1920, 1080, 0, 100});
    bool askAgain = true;
    // The frame reads the listed curves while it draws the picture: the request comes then.
    KeyEditorCurvesLocked.Register([&] {
        if (std::exchange(askAgain, false)) {
            renderer->SetKeyEditorFactors({10, 10, 0, 1, 0, 0, 100, 1920, 540, 0, 100});
            renderer->RequestKeyEditorRedraw();
        }
        return std::vector<KeyEditorCurve>();
    });
    renderer->RequestKeyEditorRedraw();
    const int before = renderer->PicturesDrawn();
    renderer->Render();
    EXPECT_FALSE(askAgain);
    EXPECT_EQ(renderer->PicturesDrawn(), before + 1);
    EXPECT_TRUE(FrameDemand::Wanted()) << "a frame for the request that came while drawing";
    renderer->Render();
    EXPECT_EQ(renderer->PicturesDrawn(), before + 2);
    renderer->Render();
    EXPECT_EQ(renderer->PicturesDrawn(), before + 2) << "each request draws once";
    KeyEditorCurvesLocked.Clear();
    EXPECT_EQ(gl->Error(), 0u);
}

// The copy into the window runs without blending, depth and stencil testing, but what draws after the
// frame (the interface, the next frame) finds them as they were before the copy: as the last passes
// left them (all three on) after a frame that draws, as set for the copy (stencil off) after one that
// shows the last picture again.
TEST_F(RendererGLTest, TheCopyIntoTheWindowLeavesTheBlendAndDepthStateAsItFoundIt)
{
    Testing::MakeNode(NodeType::Joint, "Joint");
    QOpenGLFunctions* f = gl->Context().functions();
    const auto expectStateAfter = [f](const char* frame, bool stencil) {
        SCOPED_TRACE(frame);
        EXPECT_TRUE(f->glIsEnabled(GL_BLEND));
        EXPECT_TRUE(f->glIsEnabled(GL_DEPTH_TEST));
        EXPECT_EQ(f->glIsEnabled(GL_STENCIL_TEST), stencil);
    };
    renderer->Render();
    expectStateAfter("a frame that draws", true);
    renderer->Render(); // the first frame's own writes settle
    ASSERT_FALSE(FrameDemand::Wanted());
    renderer->Render();
    expectStateAfter("a frame that shows the last picture again", false);
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(RendererGLTest, GroundGridShowsWhereTheCameraPutsItUnlessHidden)
{
    const QPoint onXAxis = ScreenPoint(Vec3(2.5, 0, 0));
    ASSERT_TRUE(QRect(0, 0, Width, Height).contains(onXAxis));
    for (bool visible : {true, false, true}) {
        Settings()->SetValueOf("GroundVisible", visible);
        renderer->Render();
        const QImage picture = renderer->GrabOffscreenImage();
        ASSERT_EQ(picture.size(), QSize(Width, Height));
        EXPECT_EQ(AnyPixelNear(picture, onXAxis, 2, Orange), visible) << "GroundVisible " << visible;
        // Far above the horizon only the background shows.
        EXPECT_NEAR(qRed(picture.pixel(Width / 2, 2)), 77, 2);
    }
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(RendererGLTest, InstancedJointsShowWhereTheCameraPutsThemAndFollowTheSetting)
{
    renderer->Render();
    const Vec3 at(0.5, 0.5, 0.0);
    const QPoint screen = ScreenPoint(at);
    ASSERT_TRUE(QRect(10, 10, Width - 20, Height - 20).contains(screen));
    EXPECT_FALSE(AnyPixelNear(renderer->GrabOffscreenImage(), screen, 10, White));

    // A root joint (under a skeleton) takes the display scale: big enough to see from the default
    // camera. A skeleton rather than a transform, whose line to the joint would show too.
    SGBaseNode* parent = Testing::MakeNode(NodeType::Skeleton, "Holder");
    Settings()->SetValueOf("LightVisible", false); // the default light's icon is white too
    SGBaseNode* joint = AddJoint("Shown", at, parent->GetUUID());
    Select(joint, true); // drawn in the selection colour, white
    renderer->ScaleRenderables(10.0);
    renderer->FlagStructureChanged();
    struct Step {
        bool jointVisible;
        bool nodeVisible;
        bool shown;
    };
    for (const Step& step : {Step{true, true, true}, Step{false, true, false}, Step{true, false, false},
                             Step{true, true, true}}) {
        Settings()->SetValueOf("JointVisible", step.jointVisible);
        joint->SetValueOf("Visible", step.nodeVisible);
        renderer->Render();
        EXPECT_EQ(renderer->GetJointCount(), 1);
        EXPECT_EQ(AnyPixelNear(renderer->GrabOffscreenImage(), screen, 10, White), step.shown)
            << "JointVisible " << step.jointVisible << ", node Visible " << step.nodeVisible;
    }
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(RendererGLTest, PinOfAJointNamingADeletedEffectorShowsOnlyWhileTheJointIsSelected)
{
    renderer->Render();
    SGBaseNode* joint = AddJoint("Pinning", Vec3(0, 1, 0));
    SGBaseNode* leaf = AddJoint("Leaf", Vec3(0, 2, 0));
    SGBaseNode* other = AddJoint("Existing", Vec3(0, 3, 0));
    auto program = Testing::MakeMainProgram();
    auto pin = std::make_unique<SimpleRenderable>(leaf->GetUUID(), program.get(), 5, 0.07, 3,
                                                  std::vector<std::string>{}, joint->GetUUID(), 10);
    pin->SetType(ToInt(NodeType::Pin));
    SimpleRenderable* shown = pin.get();
    renderer->AddRenderable(std::move(pin));

    struct Case {
        const char* effector; // "deleted", "existing" or none
        bool selected;
        bool visible;
    };
    for (const Case& c : {Case{"deleted", false, false}, Case{"deleted", true, true}, Case{"", false, false},
                          Case{"existing", false, true}}) {
        const std::string name = c.effector;
        joint->SetValueOf<std::string>("Effector", name == "deleted"    ? "0DE1E7ED-0000-4000-8000-000000000000"
                                                   : name == "existing" ? other->GetUUID()
                                                                        : "");
        Select(joint, c.selected);
        renderer->DrawSceneRenderables();
        EXPECT_EQ(shown->IsVisible(), c.visible) << "effector " << name << ", selected " << c.selected;
    }
    renderer->ClearRenderables();
}

} // namespace
} // namespace TAVO::Renderer

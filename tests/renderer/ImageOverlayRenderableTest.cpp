// Image overlays drawn through the whole frame and read back: a screen overlay at half opacity, a
// pencil stroke that reaches the node only at the release, a release without strokes that keeps the
// stored bytes, the quad standing in the scene, the timeline-synchronised video fraction, and play
// pressed on an overlay without media.
#include "tests/renderer/OverlayScene.h"

#include "core/log/TAVOLogger.h"
#include "core/objectmodel/records/Color.h"
#include "renderer/objects/ImageOverlayRenderObject.h"
#include "renderer/renderables/ImageOverlayRenderable.h"

#include "tests/support/MjpegAvi.h"

#include <QMediaPlayer>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

namespace TAVO::Renderer {
namespace {

using SG::SGBaseNode;
using Testing::OverlayTest;

// Every test makes one overlay node, flags the structure as changed and renders a first frame,
// because the creation walk in that frame makes the renderable. From then on the tests set values
// on the node and render again, and Pixel reads the result from the finished 320 × 240 picture.
// Pointer tests add a tool mode, a mouse position and a press or release, with a frame between the
// stages. Video loading goes on over many frames, so the video tests render through RenderUntil,
// which also lets the event loop run.
TEST_F(OverlayTest, AScreenOverlayCoversTheViewAtItsOpacity)
{
    SGBaseNode* overlay = MakeOverlay(QColor(0, 0, 255));
    renderer->FlagStructureChanged();
    renderer->Render();
    ASSERT_NE(Overlay(overlay), nullptr) << "the creation walk makes the renderable";
    // The centre and two points about five pixels from opposite corners, so a quad that misses the
    // edges of the view fails as well.
    for (QPoint p : {QPoint(5, 5), QPoint(160, 120), QPoint(314, 234)}) {
        const QColor c = Pixel(p);
        // No opacity has been set so far, so this is the value the node comes with: 255 × 0.5 is
        // about 128.
        EXPECT_NEAR(c.blue(), 128, 6) << "blue at half opacity over black at " << p.x() << "," << p.y();
        EXPECT_LT(c.red(), 8);
    }
    overlay->SetValueOf("Opacity", 1.0);
    renderer->Render();
    EXPECT_GT(Pixel(QPoint(160, 120)).blue(), 245);
    // Not on its frame and neither selected nor always active: not drawn.
    overlay->SetValueOf("Frame", 3.0);
    renderer->Render();
    EXPECT_LT(Pixel(QPoint(160, 120)).blue(), 8);
    // Frame still stands at 3, so the active flag alone has to bring the picture back.
    overlay->SetValueOf("IsActive", true);
    renderer->Render();
    EXPECT_GT(Pixel(QPoint(160, 120)).blue(), 245);
}

// Follows one stroke from the working picture to the node and back out again. The press and drag
// frames change only what is drawn, the release puts new bytes on the node, and the undo has to
// travel the other way, from the node's bytes to the texture.
TEST_F(OverlayTest, APencilStrokeReachesTheNodeAtTheRelease)
{
    SGBaseNode* overlay = MakeOverlay(QColor(0, 0, 255));
    overlay->SetValueOf("Opacity", 1.0);
    overlay->SetValueOf("BrushSize", 30.0);
    Testing::SelectNode(overlay, true);
    renderer->FlagStructureChanged();
    renderer->Render();
    const SceneObj::QPixmapByteArray before = overlay->ValueOf<SceneObj::QPixmapByteArray>("Image");
    {
        // The lock covers the store point only. Undo further down takes the same mutex itself, so
        // it must not still be held there.
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph::GetInstance()->CreateStorePoint(); // the scene before the stroke
    }

    renderer->SetSelectionMode(3);
    renderer->SetMouse(60, 120);
    Testing::PressLeft(*renderer);
    // This frame sees the pointer at (60, 120), where the stroke starts. The line itself appears
    // with the next frame, once the pointer has moved to (260, 120).
    renderer->Render();
    renderer->SetMouse(260, 120);
    renderer->Render();
    EXPECT_EQ(overlay->ValueOf<SceneObj::QPixmapByteArray>("Image"), before) << "strokes stay in the working copy";
    const QColor painted = Pixel(QPoint(160, 120));
    EXPECT_GT(painted.red(), 240);
    EXPECT_LT(painted.blue(), 20);
    EXPECT_GT(Pixel(QPoint(160, 60)).blue(), 240) << "away from the stroke the picture stays";

    Testing::ReleaseLeft(*renderer);
    renderer->Render();
    const SceneObj::QPixmapByteArray after = overlay->ValueOf<SceneObj::QPixmapByteArray>("Image");
    EXPECT_FALSE(after == before);
    // In a picture of 1920 × 1080 this is the pixel under the view's centre: 160 / 320 × 1920 =
    // 960 and 120 / 240 × 1080 = 540.
    EXPECT_GT(Testing::Decode(after).pixelColor(960, 540).red(), 200) << "the stored picture holds the stroke";
    EXPECT_GT(Pixel(QPoint(160, 120)).red(), 240) << "the written picture does not come back over the texture";

    // Undo gives the node its old bytes; the flagged frame reloads them into the working picture.
    ASSERT_TRUE(SG::SceneGraph::GetInstance()->Undo()); // takes the scene mutex itself
    EXPECT_EQ(overlay->ValueOf<SceneObj::QPixmapByteArray>("Image"), before);
    renderer->SGValuesChanged();
    renderer->Render();
    EXPECT_GT(Pixel(QPoint(160, 120)).blue(), 240) << "the stroke is gone with the undo";
    // A true result would mean that the undone stroke is still waiting, and a later release could
    // write it over the restored bytes.
    EXPECT_FALSE(Overlay(overlay)->WriteBackPaintedImage()) << "nothing painted since the reload";
}

// Encoding a picture again can give other bytes for the same pixels, so a release may write only
// when something was painted. The bytes are compared rather than the pixels for that reason.
TEST_F(OverlayTest, AReleaseWithoutStrokesKeepsTheStoredBytes)
{
    SGBaseNode* overlay = MakeOverlay(QColor(30, 160, 90));
    Testing::SelectNode(overlay, true);
    renderer->FlagStructureChanged();
    renderer->Render();
    const SceneObj::QPixmapByteArray before = overlay->ValueOf<SceneObj::QPixmapByteArray>("Image");
    // Mode 3 is the pencil. Both passes use the same node and compare with the bytes from before
    // the first pass, so a change made in either one shows.
    for (int mode : {0, 3}) {
        SCOPED_TRACE(mode);
        renderer->SetSelectionMode(mode);
        renderer->SetMouse(100, 100);
        Testing::PressLeft(*renderer);
        renderer->Render(); // a pencil press alone paints nothing
        Testing::ReleaseLeft(*renderer);
        // Images flagged as changed are no reason to write either: the frame must leave the node's
        // bytes as they are.
        renderer->FlagOverlayImagesChanged();
        renderer->Render();
        EXPECT_EQ(overlay->ValueOf<SceneObj::QPixmapByteArray>("Image").data, before.data);
    }
}

TEST_F(OverlayTest, TheMoveAndScaleToolsPlaceTheSelectedOverlayFromThePress)
{
    SGBaseNode* overlay = MakeOverlay(QColor(0, 0, 255));
    overlay->SetValueOf("Opacity", 1.0);
    renderer->FlagStructureChanged();
    renderer->Render();
    // A frame follows each stage, so the renderer sees the pointer at its starting place with the
    // button down before it sees it anywhere else. Mode 5 moves and mode 6 scales.
    auto drag = [&](int mode, QPoint from, QPoint to) {
        renderer->SetSelectionMode(mode);
        renderer->SetMouse(from.x(), from.y());
        Testing::PressLeft(*renderer);
        renderer->Render();
        renderer->SetMouse(to.x(), to.y());
        renderer->Render();
        Testing::ReleaseLeft(*renderer);
        renderer->Render();
    };
    drag(5, QPoint(100, 100), QPoint(180, 40));
    EXPECT_DOUBLE_EQ(overlay->ValueOf<double>("PosX"), 0.0) << "an unselected overlay stays";
    Testing::SelectNode(overlay, true);
    // The same drag as before, so the selection is the only difference between staying and moving.
    drag(5, QPoint(100, 100), QPoint(180, 40));
    // Travel is stored as a fraction of the view: (180 − 100) / 320 = 0.25. Vertically the pointer
    // goes from 100 to 40, and since mouse y grows downwards, those 60 pixels count as +0.25.
    EXPECT_DOUBLE_EQ(overlay->ValueOf<double>("PosX"), 80.0 / 320);
    EXPECT_DOUBLE_EQ(overlay->ValueOf<double>("PosY"), 60.0 / 240) << "up is positive";
    EXPECT_DOUBLE_EQ(overlay->ValueOf<double>("Aspect"), 320.0 / 240);
    // Shifted by a quarter of the view each way, the picture covers x from 80 and y up to 180. So
    // x = 20 is bare, while (300, 20) is still covered.
    EXPECT_LT(Pixel(QPoint(20, 120)).blue(), 8) << "the left quarter is uncovered";
    EXPECT_GT(Pixel(QPoint(300, 20)).blue(), 240);

    // A full view width to the left takes the scale to zero or below. The pointer's y stays at
    // 100, so the drag is purely horizontal.
    drag(6, QPoint(320, 100), QPoint(0, 100));
    EXPECT_LE(overlay->ValueOf<double>("ScaleX"), 0.0) << "written as it comes";
    EXPECT_GT(Pixel(QPoint(300, 20)).blue(), 240) << "the drawn width stays while the scale is not positive";
}

TEST_F(OverlayTest, AnOverlayInTheViewportStandsAtItsWorldTransform)
{
    SGBaseNode* place = Testing::MakeNode(NodeType::Transform, "Place");
    Testing::PlaceNode(place, 0.3, 0, 0);
    for (const char* s : {"ScaleX", "ScaleY", "ScaleZ"})
        place->SetValueOf(s, 0.1);
    // The overlay gets no placement of its own, so the offset of 0.3 and the scale of 0.1 can
    // reach it only through its parent.
    SGBaseNode* overlay = MakeOverlay(QColor(255, 0, 0), place);
    overlay->SetValueOf("Opacity", 1.0);
    renderer->FlagStructureChanged();
    renderer->Render();
    EXPECT_GT(Pixel(ScreenPoint(Math::Vec3(-0.3, 0, 0))).red(), 240) << "flat on the screen it covers everything";

    overlay->SetValueOf("IsInViewport", true);
    renderer->Render();
    EXPECT_GT(Pixel(ScreenPoint(Math::Vec3(0.3, 0, 0))).red(), 240) << "the quad at its transform";
    EXPECT_LT(Pixel(ScreenPoint(Math::Vec3(-0.3, 0, 0))).red(), 20) << "and nothing elsewhere";
    // At scale 0.1 the quad ends 0.1 above its centre, so a point 0.16 above it must show the
    // background.
    EXPECT_LT(Pixel(ScreenPoint(Math::Vec3(0.3, 0.16, 0))).red(), 20) << "0.1 above and below its centre";
}

TEST_F(OverlayTest, OnlyAnOverlayInTheViewportIsHitByRays)
{
    SGBaseNode* place = Testing::MakeNode(NodeType::Transform, "Place");
    for (const char* s : {"ScaleX", "ScaleY", "ScaleZ"})
        place->SetValueOf(s, 0.1);
    SGBaseNode* overlay = MakeOverlay(QColor(255, 0, 0), place);
    renderer->FlagStructureChanged();
    renderer->Render();
    ImageOverlayRenderable* r = Overlay(overlay);
    const Math::Vec3 eye(0, 0, 1.5), down(0, 0, -1), beside(0.5, 0, 0);
    double distance = 0;
    EXPECT_FALSE(r->PickRay(eye, down, &distance, 0.5, 0.5)) << "flat on the screen it is never hit";
    // Only a value changes here, not the structure, so r remains the overlay's renderable across
    // the next frame.
    overlay->SetValueOf("IsInViewport", true);
    renderer->Render();
    ASSERT_TRUE(r->PickRay(eye, down, &distance, 0.5, 0.5));
    // The eye is at z = 1.5 and the quad lies in the plane z = 0, straight ahead. The ray moved
    // 0.5 sideways runs past the small quad.
    EXPECT_NEAR(distance, 1.5, 1e-6);
    EXPECT_FALSE(r->PickRay(eye.Add(beside), down, &distance, 0.5, 0.5));
}

TEST_F(OverlayTest, PixelsOfTheTransparentColourVanishOnlyWhenItIsOpaque)
{
    SGBaseNode* overlay = MakeOverlay(QColor(213, 52, 235)); // the default transparent colour
    // Full opacity is needed for the last check: at one half, the fill's red of 213 would come out
    // near 107, below the 190 asked for.
    overlay->SetValueOf("Opacity", 1.0);
    renderer->FlagStructureChanged();
    renderer->Render();
    EXPECT_LT(Pixel(QPoint(160, 120)).green(), 8) << "see-through: the black background shows";
    EXPECT_LT(Pixel(QPoint(160, 120)).red(), 8);
    overlay->SetValueOf("TransColor", Color(213, 52, 235, 0));
    renderer->Render();
    EXPECT_GT(Pixel(QPoint(160, 120)).red(), 190) << "a transparent colour with alpha 0 matches nothing";
}

// The span runs from KnotValue − Left to KnotValue + Right, and the fraction is the frame's place
// in it. With knot 10 and 2 on either side, frame 10 gives (10 − 8) / (2 + 2) = 0.5.
TEST_F(OverlayTest, ATimelineSyncedOverlaySeeksByItsSpan)
{
    SGBaseNode* overlay = MakeOverlay(QColor(0, 0, 255));
    overlay->SetValueOf("Opacity", 1.0);
    overlay->SetValueOf("KnotValue", 10.0);
    overlay->SetValueOf("SynWithTimeline", true);
    renderer->FlagStructureChanged();
    const struct {
        double frame, left, right, seek;
        bool drawn;
    } cases[] = {
        {8.0, 2, 2, 0.0, true},   {10.0, 2, 2, 0.5, true}, {12.0, 2, 2, 1.0, true}, // 1 is kept, the player gets 0.99
        {12.5, 2, 2, 1.0, false}, {7.9, 2, 2, 1.0, false}, {10.0, 0, 0, 0.0, true}, // no span: 0
    };
    // The order of the cases matters. Outside the span SeekPos is left alone, so frame 7.9 still
    // shows the 1.0 that the case at frame 12 wrote.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        overlay->SetValueOf("Frame", c.frame);
        overlay->SetValueOf("Left", c.left);
        overlay->SetValueOf("Right", c.right);
        renderer->Render();
        EXPECT_DOUBLE_EQ(overlay->ValueOf<double>("SeekPos"), c.seek);
        EXPECT_EQ(Pixel(QPoint(160, 120)).blue() > 240, c.drawn);
    }
}

TEST_F(OverlayTest, PlayWithoutMediaIsSwitchedBackOff)
{
    SGBaseNode* overlay = MakeOverlay(QColor(0, 0, 255));
    renderer->FlagStructureChanged();
    renderer->Render();
    Logger::TAVOLogger gui;
    QSignalSpy lines(&gui, &Logger::TAVOLogger::signal2log);
    overlay->SetValueOf("PlayVideo", true);
    renderer->Render();
    // Log lines may arrive through the event queue, so it is emptied before they are counted.
    QCoreApplication::processEvents();
    EXPECT_FALSE(overlay->ValueOf<bool>("PlayVideo"));
    ASSERT_EQ(lines.count(), 1);
    EXPECT_EQ(lines.at(0).at(0).toString(), "<br><span style='color:orange'>No playable media found.</span>");
    EXPECT_TRUE(lines.at(0).at(1).toBool());
    // PlayVideo has been switched off on the node, so this frame finds nothing to start and must
    // not add a second line.
    renderer->Render();
    QCoreApplication::processEvents();
    EXPECT_EQ(lines.count(), 1) << "reported once";
}

// Frames with the events of the render thread between them (here the test's thread), until done.
bool RenderUntil(TAVORenderer& renderer, const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        // The media player reports its progress through events. Without this call, handling them
        // for up to 20 ms, a load might never leave its loading state.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        renderer.Render();
        // Asked after the frame, so the condition sees what that frame left. The time limit is
        // checked only between rounds, so one slow frame can overrun it.
        if (done())
            return true;
    }
    return false;
}

TEST_F(OverlayTest, AVideoShowsItsFirstFrameAndPlaysWithoutBlockingTheFrame)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("clip.avi");
    ASSERT_TRUE(Testing::WriteMjpegAvi(path, 64, 48, 10, {Qt::red, Qt::red, Qt::red, Qt::green, Qt::green, Qt::green,
                                                          Qt::blue, Qt::blue, Qt::blue, Qt::blue}));
    // White has full green and the clip's opening red has almost none, so the wait for low green
    // below tells a decoded frame from the still picture.
    SGBaseNode* overlay = MakeOverlay(QColor(255, 255, 255));
    overlay->SetValueOf("Opacity", 1.0);
    renderer->FlagStructureChanged();
    renderer->Render();
    ImageOverlayRenderObject* object = Overlay(overlay)->GetOverlayObject();

    QElapsedTimer frame;
    frame.start();
    overlay->SetValueOf("VideoFileName", path.toStdString());
    renderer->Render();
    EXPECT_LT(frame.elapsed(), 1000) << "the load does not wait inside the frame";
    // A failed load counts as settled too, which lets a machine without a fitting decoder skip the
    // test instead of running into the time limit.
    const bool settled = RenderUntil(
        *renderer, [&] { return object->GetMediaState() != ImageOverlayRenderObject::MediaState::Loading; }, 11000);
    ASSERT_TRUE(settled);
    if (object->GetMediaState() == ImageOverlayRenderObject::MediaState::Failed)
        GTEST_SKIP() << "no media backend of this machine loads a Motion-JPEG AVI";
    // The preview runs briefly, then stands paused with a decoded frame on the quad.
    ASSERT_TRUE(RenderUntil(
        *renderer, [&] { return !object->IsPlaying() && Pixel(QPoint(160, 120)).green() < 60; }, 3000));
    const QColor first = Pixel(QPoint(160, 120));
    EXPECT_GT(first.red(), 200) << "the first frames are red";
    EXPECT_LT(first.blue(), 60);

    // Seeks: a whole fraction stops at 99 %, a negative one at the start.
    object->SeekToFraction(1.0);
    EXPECT_NEAR(static_cast<double>(object->Player()->position()), 0.99 * object->Player()->duration(), 20.0);
    object->SeekToFraction(-0.5);
    EXPECT_NEAR(static_cast<double>(object->Player()->position()), 0.0, 20.0);

    overlay->SetValueOf("PlayVideo", true);
    renderer->Render();
    EXPECT_TRUE(object->IsPlaying());
    // Read after the first playing frame and not assumed to be zero, so the check measures growth
    // alone.
    const double start = overlay->ValueOf<double>("PlaybackPos");
    EXPECT_TRUE(RenderUntil(*renderer, [&] { return overlay->ValueOf<double>("PlaybackPos") > start + 0.2; }, 4000))
        << "the position grows while it plays";
    overlay->SetValueOf("PlayVideo", false);
    renderer->Render();
    EXPECT_FALSE(object->IsPlaying());
}

TEST_F(OverlayTest, AVideoThatDoesNotLoadIsReportedOnce)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("broken.avi");
    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The file exists and opens like an AVI, so it is the content that has to fail. It is closed
    // before the node gets its name, so the player finds all the bytes.
    broken.write("RIFF    AVI not really a video");
    broken.close();
    SGBaseNode* overlay = MakeOverlay(QColor(0, 0, 255));
    renderer->FlagStructureChanged();
    renderer->Render();
    Logger::TAVOLogger gui;
    QSignalSpy lines(&gui, &Logger::TAVOLogger::signal2log);
    overlay->SetValueOf("VideoFileName", path.toStdString());
    const QString couldNot = "<br><span style='color:orange'>Could not load Media.</span>";
    // Counts this one message and ignores other lines, handling waiting events first so that a
    // report on its way is included.
    auto reported = [&] {
        QCoreApplication::processEvents();
        return std::count_if(lines.begin(), lines.end(), [&](const QList<QVariant>& l) { return l.at(0) == couldNot; });
    };
    EXPECT_TRUE(RenderUntil(*renderer, [&] { return reported() > 0; }, 12000));
    // The condition is never true, so this simply runs frames for another 300 ms, time enough for
    // a repeated report to show.
    RenderUntil(*renderer, [] { return false; }, 300);
    EXPECT_EQ(reported(), 1);
    // The overlay keeps its half opacity here, so its blue stands near 128 and not 255.
    EXPECT_GT(Pixel(QPoint(160, 120)).blue(), 100) << "the picture stays";
}

} // namespace
} // namespace TAVO::Renderer

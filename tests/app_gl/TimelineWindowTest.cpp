// The timeline in the real window, drawn by the real renderer: playback moves the imported character,
// and a key made with the key button at another frame is saved and opened again.
#include "MainWindowFixture.h"

#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"
#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/importexport/FbxFileWriter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QTest>

#include <cmath>
#include <memory>
#include <mutex>

namespace TAVO::Testing {
namespace {

class TimelineWindowTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        Central = Window->findChild<Central::TAVOCentral*>();
        Timeline = Window->findChild<QQuickItem*>("overallTimeLine");
        ASSERT_NE(Central, nullptr);
        ASSERT_NE(Timeline, nullptr);
    }
    // As at the program's exit: the renderer closes, the window goes, then the renderer, while Qt is
    // still there (its drawables ask Qt for the current context).
    void TearDown() override
    {
        if (Central)
            Central->closeAndExit();
        delete Window;
        Window = nullptr;
        Application::ReleaseGlobalRenderer();
    }
    void Call(const char* function, const QVariant& argument)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(Timeline, function, Q_ARG(QVariant, argument))) << function;
    }
    // The strip shows the frame and hands it to the controller, as its fields do.
    void ShowFrame(double frame)
    {
        Timeline->setProperty("currentFrameTime", frame);
        Call("updateSliderPosition", true);
    }
    // The window after a few more frames were drawn.
    QImage Grab()
    {
        EXPECT_TRUE(WaitForFrames(Window, 3));
        return Window->grabWindow();
    }
    static void Keep(const QImage& image, const QString& name)
    {
        if (const QString dir = qEnvironmentVariable("POSEWRIGHT_TIMELINE_SHOTS"); !dir.isEmpty())
            image.save(QDir(dir).filePath(name));
    }
    // How many sampled pixels of the viewport (the window above the bottom panel) differ.
    static int ViewportDifference(const QImage& a, const QImage& b)
    {
        int differing = 0;
        for (int y = 0; y < a.height() * 6 / 10; y += 2)
            for (int x = 0; x < a.width() * 8 / 10; x += 2)
                differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        return differing;
    }
    static bool HasKeyAt(const std::string& curve, double frame)
    {
        const SG::SGBaseNode* node = SG::SceneGraph::GetInstance()->GetSGNode(curve);
        if (!node)
            return false;
        for (const auto& key : node->ValueOf<Math::CPs<double>>("ControlPoints").cps)
            if (std::abs(key.knot - frame) < 1e-5)
                return true;
        return false;
    }

    Central::TAVOCentral* Central = nullptr;
    QQuickItem* Timeline = nullptr;
};

TEST_F(TimelineWindowTest, PlaybackMovesTheCharacterAndTheKeyButtonKeysTheSelection)
{
    const QString walk = Folder.filePath("walk.fbx");
    ASSERT_TRUE(WriteSkinnedCharacter(walk.toStdString(), "fbx"));
    Central->SetLoaderFileName(walk.toStdString()); // starts the import
    Central->WaitForJob();
    const std::string spine = [] {
        std::scoped_lock lock(GlobalSceneMutex);
        for (const auto& [uuid, node] : SG::SceneGraph::GetInstance()->GetSGNodeMap())
            if (node->StoredValueOf<std::string>("Name") == "Spine")
                return uuid;
        return std::string();
    }();
    ASSERT_FALSE(spine.empty());

    // Play forward until the strip has passed frame 12, stop, and compare frames 0 and 12.
    ShowFrame(0.0);
    const QImage first = Grab();
    Call("play", true);
    EXPECT_TRUE(QTest::qWaitFor([this] { return Timeline->property("currentFrameTime").toDouble() >= 12.0; }, 20000));
    Call("play", true);
    ShowFrame(12.0);
    const QImage twelfth = Grab();
    Keep(first, "timeline_frame0.png");
    Keep(twelfth, "timeline_frame12.png");
    EXPECT_GT(ViewportDifference(first, twelfth), 50);

    // Spine selected, frame 30, the key button; saved and opened again.
    Central->SetBoxSelected({QString::fromStdString(spine)}, true);
    ShowFrame(30.0);
    Call("transport", 8);
    Keep(Grab(), "timeline_keyed.png");
    const QString saved = Folder.filePath("keyed.pwz");
    Central::TAVOCentral::SetSaveNameDialog([saved](const QString&) { return saved; });
    ASSERT_TRUE(Central->saveFile());
    Central->WaitForJob();
    Central::TAVOCentral::SetSaveNameDialog(nullptr);
    if (const QString dir = qEnvironmentVariable("POSEWRIGHT_TIMELINE_SHOTS"); !dir.isEmpty())
        QFile::copy(saved, QDir(dir).filePath("keyed.pwz"));
    Central->newScene();
    Central->openFile(saved);

    std::scoped_lock lock(GlobalSceneMutex);
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    ASSERT_NE(graph.GetSGNode(spine), nullptr);
    const auto translation = graph.GetConnectedNodes(spine, "TransX", "OutVal");
    const auto rotation = graph.GetConnectedNodes(spine, "Rotation", "Quat");
    ASSERT_EQ(translation.size(), 1u);
    ASSERT_EQ(rotation.size(), 1u);
    const auto rotX = graph.GetConnectedNodes(rotation.front(), "RotX", "OutVal");
    ASSERT_EQ(rotX.size(), 1u);
    EXPECT_TRUE(HasKeyAt(translation.front(), 30.0));
    EXPECT_TRUE(HasKeyAt(rotX.front(), 30.0));
}

} // namespace
} // namespace TAVO::Testing

// The viewport as a user sees it: the real window, the real renderer, a character imported from a
// file another tool wrote. Pictures are grabbed from the window; where a value cannot be seen in a
// picture (skinned vertex positions, the camera's stash) it is read from the renderer's and the
// scene graph's own state. POSEWRIGHT_SHOTS_DIR=<folder> keeps the pictures.
#include "app_gl/MainWindowFixture.h"

#include "app/central/CentralWorker.h"
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"
#include "app/viewport/ViewPort.h"
#include "core/Globals.h"
#include "core/math/Mat4x4.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/core/TAVORenderer.h"
#include "renderer/objects/MeshRenderObject.h"
#include "renderer/renderables/MeshRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cmath>
#include <mutex>

namespace TAVO::Testing {
namespace {

using Math::Mat4x4;
using Math::Vec3;

// Written by another tool: an arm of six bones and a skinned tube.
const QString ArmFile = QStringLiteral(POSEWRIGHT_TEST_FIXTURES "/peer/arm_30fps.fbx");

// Clip-space position of p under a column-form matrix stored row-major (the camera's outputs).
std::array<double, 4> Clip(const Mat4x4& m, const Vec3& p)
{
    std::array<double, 4> out{};
    for (int i = 0; i < 4; ++i)
        out[i] = m.m[4 * i] * p.x + m.m[4 * i + 1] * p.y + m.m[4 * i + 2] * p.z + m.m[4 * i + 3];
    return out;
}

// p (row-vector form) through the row-form matrix stored as 16 floats.
Vec3 PlaceByFloats(const Vec3& p, const float* m)
{
    return Vec3(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
}

Vec3 PlaceByMatrix(const Vec3& p, const Mat4x4& m)
{
    float f[16];
    for (int i = 0; i < 16; ++i)
        f[i] = static_cast<float>(m.m[i]);
    return PlaceByFloats(p, f);
}

class ViewportTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        // A size of its own, so that what the window shows and where its items are agree.
        Window->setGeometry(0, 0, 1280, 800);
        ASSERT_TRUE(QTest::qWaitFor([this] { return Window->width() == 1280 && Window->height() == 800; }, 10000));
        Frames(6);
        // The start-up tips would cover the viewport.
        if (auto* tips = Window->property("startupTips").value<QObject*>())
            tips->setProperty("visible", false);
        if (const QString dir = qEnvironmentVariable("POSEWRIGHT_SHOTS_DIR"); !dir.isEmpty())
            Window->grabWindow().save(QDir(dir).filePath("window.png"));
    }

    Central::TAVOCentral& Controller() { return *Window->findChild<Central::TAVOCentral*>(); }
    Renderer::TAVORenderer& ViewRenderer() { return Application::GlobalRenderer(); }
    SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }

    void Frames(int count = 4)
    {
        ASSERT_TRUE(WaitForFrames(Window, count));
    }

    // The viewport's rectangle in the grabbed picture (device pixels).
    QRect ViewportRect()
    {
        const QQuickItem* area = Window->findChild<Application::ViewPort*>()->parentItem();
        const double ratio = Window->effectiveDevicePixelRatio();
        const QRectF r = area->mapRectToScene(QRectF(0, 0, area->width(), area->height()));
        return QRect(static_cast<int>(r.x() * ratio), static_cast<int>(r.y() * ratio),
                     static_cast<int>(r.width() * ratio), static_cast<int>(r.height() * ratio));
    }

    QImage Viewport(const QString& shot)
    {
        const QImage image = Window->grabWindow().copy(ViewportRect());
        if (const QString dir = qEnvironmentVariable("POSEWRIGHT_SHOTS_DIR"); !dir.isEmpty() && !shot.isEmpty())
            image.save(QDir(dir).filePath(shot + ".png"));
        return image;
    }

    std::string NodeNamed(const std::string& name)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        for (const auto& [uuid, node] : Graph().GetSGNodeMap())
            if (node->StoredValueOf<std::string>("Name") == name)
                return uuid;
        return {};
    }

    void Select(const std::string& uuid, bool selected)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SGBaseNode* node = Graph().GetSGNode(uuid);
        ASSERT_NE(node, nullptr);
        node->SetValueOf("SelectedIn", selected);
        (void)node->ValueOf<bool>("ForceUpdate");
    }

    // The controller's test scene (a box mesh, a two-joint skeleton) and the renderables for it.
    void TestScene()
    {
        Controller().CreateTestScene();
        std::scoped_lock lock(GlobalSceneMutex);
        ViewRenderer().FlagStructureChanged();
    }

    void SetView(const char* setting, bool on)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Graph().GetSGNode(Graph().GetDefaultAllSettingsNode())->SetValueOf(setting, on);
    }

    void Import(const QString& path)
    {
        Controller().ReadFile(path);
        Controller().WaitForJob();
        Frames(6);
    }

    // The camera's projection × view (column form).
    Mat4x4 CameraMatrix()
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SGBaseNode* camera = Graph().GetSGNode(Graph().GetDefaultCamera());
        return camera->ValueOf<Mat4x4>("ProjectionMatrixOut").Multiply(camera->ValueOf<Mat4x4>("ModelViewMatrixOut"));
    }

    // Frames the joint alone (so it sits in the viewport's middle), hovers it there and measures
    // the hover-coloured ring in the picture: its drawn width and height in pixels.
    QSize RingAtTheMiddle(const std::string& joint, const QString& shot)
    {
        Select(joint, true);
        Controller().frameSelection();
        {
            std::scoped_lock lock(GlobalSceneMutex);
            ViewRenderer().ClearSelection();
        }
        Frames();
        const QRect rect = ViewportRect();
        const double ratio = Window->effectiveDevicePixelRatio();
        const float scale = Controller().GetWindowsScaleFactor();
        Controller().setMouse(static_cast<int>(rect.width() / 2 / ratio / scale),
                              static_cast<int>(rect.height() / 2 / ratio / scale));
        Frames();
        const QImage image = Viewport(shot);
        const int cx = image.width() / 2, cy = image.height() / 2, reach = std::min(cx, cy) - 20;
        int minX = image.width(), maxX = -1, minY = image.height(), maxY = -1;
        for (int y = cy - reach; y <= cy + reach; ++y)
            for (int x = cx - reach; x <= cx + reach; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && c.green() > 200 && c.blue() < 90) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
            }
        Controller().setMouse(0, 0);
        if (maxX < 0)
            return {};
        return QSize(maxX - minX + 1, maxY - minY + 1);
    }

    // The world positions the skinning gives the vertices of every mesh part now, as the renderer
    // hands them to the GPU (its parts' own vertex, weight and matrix copies).
    std::vector<Vec3> SkinnedPositions()
    {
        std::scoped_lock lock(GlobalSceneMutex);
        std::vector<Vec3> out;
        for (Renderer::BaseRenderable* r : ViewRenderer().GetRenderables()) {
            auto* mesh = dynamic_cast<Renderer::MeshRenderable*>(r);
            if (!mesh)
                continue;
            for (Renderer::MeshRenderObject* part : mesh->GetMeshParts()) {
                const std::vector<float>& v = part->GetVertexFloats();
                const std::vector<float>& w = part->GetBlendWeights();
                const std::vector<float>& worlds = part->GetJointWorldFloats();
                const std::vector<float>& binds = part->GetBindMatrixFloats();
                // A skinned part draws with the identity model matrix: its joints carry it into the world.
                const Mat4x4 model = part->IsSkinning() ? Mat4x4() : part->GetLocalTransform();
                for (int i = 0; i < part->GetVertexCount(); ++i) {
                    const float* record = &v[static_cast<std::size_t>(i) * 26];
                    const Vec3 local(record[0], record[1], record[2]);
                    const Vec3 placed = PlaceByMatrix(local, model);
                    Vec3 sum(0, 0, 0);
                    double total = 0.0;
                    for (int k = 0; part->IsSkinning() && k < 4; ++k) {
                        const int entry = static_cast<int>(record[14 + k]);
                        if (entry < 0 || (entry + 1) * 16 > static_cast<int>(worlds.size()) ||
                            (entry + 1) * 16 > static_cast<int>(binds.size()))
                            continue;
                        const double weight = w[static_cast<std::size_t>(i) * 4 + k];
                        const Vec3 p = PlaceByFloats(PlaceByFloats(placed, &binds[entry * 16]), &worlds[entry * 16]);
                        sum = sum.Add(p.Scale(weight));
                        total += weight;
                    }
                    out.push_back(total > 0.0 ? sum : placed);
                }
            }
        }
        return out;
    }

    // The meshes' skinned vertices in normalised device coordinates: x and y ranges.
    std::array<double, 4> ProjectedMeshBox()
    {
        const Mat4x4 camera = CameraMatrix();
        std::array<double, 4> box{1e9, -1e9, 1e9, -1e9};
        for (const Vec3& p : SkinnedPositions()) {
            const auto c = Clip(camera, p);
            box[0] = std::min(box[0], c[0] / c[3]), box[1] = std::max(box[1], c[0] / c[3]);
            box[2] = std::min(box[2], c[1] / c[3]), box[3] = std::max(box[3], c[1] / c[3]);
        }
        return box;
    }
};

// A joint ring is round on screen whatever changed the viewport's size or the scene: the camera's
// aspect follows the viewport.
TEST_F(ViewportTest, JointRingsStayRoundAfterStartNewSceneImportAndTheKeyEditor)
{
    SetView("GroundVisible", false);
    TestScene();
    Frames();
    const QSize atStart = RingAtTheMiddle(NodeNamed("Joint1"), "ring-after-start");
    ASSERT_GT(atStart.width(), 8) << "no hovered ring found";
    EXPECT_LE(std::abs(atStart.width() - atStart.height()), 2) << atStart.width() << "x" << atStart.height();

    Controller().newScene();
    SetView("GroundVisible", false);
    TestScene();
    Frames();
    const QSize afterNew = RingAtTheMiddle(NodeNamed("Joint1"), "ring-after-new-scene");
    ASSERT_GT(afterNew.width(), 8);
    EXPECT_LE(std::abs(afterNew.width() - afterNew.height()), 2) << afterNew.width() << "x" << afterNew.height();

    Import(ArmFile);
    const QSize afterImport = RingAtTheMiddle(NodeNamed("hand"), "ring-after-import");
    ASSERT_GT(afterImport.width(), 8);
    EXPECT_LE(std::abs(afterImport.width() - afterImport.height()), 2)
        << afterImport.width() << "x" << afterImport.height();

    // The key editor opens below the viewport and closes again.
    QObject* panel = nullptr;
    for (QObject* object : Window->findChildren<QObject*>())
        if (object->property("keyeditorButton").isValid())
            panel = object;
    ASSERT_NE(panel, nullptr);
    auto* keyEditor = panel->property("keyeditor").value<QObject*>();
    ASSERT_NE(keyEditor, nullptr);
    const int heightBefore = ViewportRect().height();
    keyEditor->setProperty("visible", true);
    Frames();
    ASSERT_LT(ViewportRect().height(), heightBefore);
    const QSize keyEditorOpen = RingAtTheMiddle(NodeNamed("hand"), "ring-key-editor-open");
    ASSERT_GT(keyEditorOpen.width(), 8);
    EXPECT_LE(std::abs(keyEditorOpen.width() - keyEditorOpen.height()), 2)
        << keyEditorOpen.width() << "x" << keyEditorOpen.height();
    keyEditor->setProperty("visible", false);
    Frames();
    const QSize keyEditorClosed = RingAtTheMiddle(NodeNamed("hand"), "ring-key-editor-closed");
    EXPECT_LE(std::abs(keyEditorClosed.width() - keyEditorClosed.height()), 2)
        << keyEditorClosed.width() << "x" << keyEditorClosed.height();
}

// A middle-button drag moves the view while it lasts, and its release leaves every camera's stashed
// view where the drag put it.
TEST_F(ViewportTest, MiddleDragPansTheViewAndTheReleaseStashesIt)
{
    TestScene();
    Frames();
    Controller().frameSelection();
    Frames();
    const QImage before = Viewport("pan-before");
    const auto stashed = [this] {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SGBaseNode* camera = Graph().GetSGNode(Graph().GetDefaultCamera());
        return std::make_pair(camera->ValueOf<Vec3>("Center"), camera->ValueOf<Vec3>("CenterOut"));
    };
    const Vec3 centreBefore = stashed().first;

    Controller().setMouse(200, 200);
    Controller().setMouseCenterPressed();
    for (int x = 210; x <= 300; x += 10) {
        Controller().setMouse(x, 200);
        Frames(2);
    }
    const QImage during = Viewport("pan-during");
    EXPECT_NE(during, before);
    Controller().setMouseCenterReleased();
    Frames();
    const auto [centre, centreOut] = stashed();
    EXPECT_GT(centre.Subtract(centreBefore).Length(), 1e-3) << "the stashed view did not move";
    EXPECT_LT(centre.Subtract(centreOut).Length(), 1e-6) << "the stash is not where the view is";
    {
        std::scoped_lock lock(GlobalSceneMutex);
        EXPECT_EQ(Graph().GetSGNode(Graph().GetDefaultCamera())->ValueOf<double>("PanX"), 0.0);
    }
    // The picture stays where the drag left it.
    EXPECT_NE(Viewport("pan-after"), before);
}

// Framing after an import shows the whole mesh, large: an unskinned mesh (no joints, framed by its
// box rather than by its node's position) and the skinned arm.
TEST_F(ViewportTest, ImportFramesTheWholeMeshLarge)
{
    struct Case {
        QString file;
        const char* shot;
    };
    const QString box = Folder.filePath("tall-box.obj");
    {
        QFile obj(box);
        ASSERT_TRUE(obj.open(QIODevice::WriteOnly));
        // A box 0.4 wide, 1.8 high, 0.3 deep, standing on the ground away from the origin.
        obj.write("v 2.8 0 -0.15\nv 3.2 0 -0.15\nv 3.2 1.8 -0.15\nv 2.8 1.8 -0.15\n"
                  "v 2.8 0 0.15\nv 3.2 0 0.15\nv 3.2 1.8 0.15\nv 2.8 1.8 0.15\n"
                  "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 8 7 3\nf 1 5 8 4\nf 2 3 7 6\n");
    }
    for (const Case& c : {Case{box, "framed-unskinned-box"}, Case{ArmFile, "framed-skinned-arm"}}) {
        Controller().newScene();
        Frames();
        Import(c.file);
        Frames();
        const auto ndc = ProjectedMeshBox();
        Viewport(c.shot);
        ASSERT_LT(ndc[0], ndc[1]) << "no mesh drawn: " << c.shot;
        EXPECT_GE(ndc[0], -1.0) << c.shot;
        EXPECT_LE(ndc[1], 1.0) << c.shot;
        EXPECT_GE(ndc[2], -1.0) << c.shot;
        EXPECT_LE(ndc[3], 1.0) << c.shot;
        // Large: a third of the height, or of the width for a lying mesh (the arm is horizontal).
        EXPECT_GE(std::max(ndc[1] - ndc[0], ndc[3] - ndc[2]), 2.0 / 3.0)
            << c.shot << ": covers " << (ndc[1] - ndc[0]) / 2 << " of the width, " << (ndc[3] - ndc[2]) / 2
            << " of the height";
    }
}

// Deleting a joint that weighs vertices leaves them where the bind pose put them (no spike); undo
// brings the joint back and the vertices with it, redo deletes it again the same way.
TEST_F(ViewportTest, DeletingTheHandKeepsItsVerticesInPlaceThroughUndoAndRedo)
{
    Import(ArmFile);
    const std::vector<Vec3> before = SkinnedPositions();
    ASSERT_FALSE(before.empty());
    const std::string hand = NodeNamed("hand"), finger = NodeNamed("finger");
    ASSERT_FALSE(hand.empty());
    double handSize = 0.0;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        handSize = Graph().GetSGNode(hand)->ValueOf<Mat4x4>("WorldTransform").GetTranslation()
                       .Subtract(Graph().GetSGNode(finger)->ValueOf<Mat4x4>("WorldTransform").GetTranslation())
                       .Length();
    }
    ASSERT_GT(handSize, 0.0);
    const auto largestMove = [&before](const std::vector<Vec3>& after) {
        double largest = 0.0;
        for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i)
            largest = std::max(largest, after[i].Subtract(before[i]).Length());
        return largest;
    };

    Select(hand, true);
    Controller().DeleteObject();
    Frames();
    ASSERT_TRUE(NodeNamed("hand").empty());
    const std::vector<Vec3> deleted = SkinnedPositions();
    ASSERT_EQ(deleted.size(), before.size());
    Viewport("hand-deleted");
    EXPECT_LE(largestMove(deleted), handSize);

    Controller().Undo();
    Frames();
    ASSERT_FALSE(NodeNamed("hand").empty());
    EXPECT_LT(largestMove(SkinnedPositions()), 1e-4);
    Controller().Redo();
    Frames();
    Viewport("hand-deleted-redone");
    EXPECT_LE(largestMove(SkinnedPositions()), handSize);
}

// With "show extra" the mesh is coloured by the extra values of its influences on the selected
// joints: the vertices the selected hand weighs are coloured, the others stay black.
TEST_F(ViewportTest, ShowExtraColoursTheVerticesOfTheSelectedJoint)
{
    Import(ArmFile);
    SetView("GroundVisible", false);
    SetView("JointVisible", false);
    Controller().SetShowExtra(true);
    const auto coloured = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.blue() > c.red() + 25 && c.blue() > c.green() + 25;
            }
        return count;
    };
    Frames();
    const int nothingSelected = coloured(Viewport("extra-nothing-selected"));
    Select(NodeNamed("hand"), true);
    Frames();
    const int handSelected = coloured(Viewport("extra-hand-selected"));
    // (The corner axes' blue one is bluish in both pictures.)
    EXPECT_GT(handSelected, nothingSelected + 100);
    Controller().SetShowExtra(false);
}

// A scene file loads on the worker thread (a job, as the program loads one) while the viewport draws
// and the user presses keys and moves the mouse: the re-initialisation reaches the renderer queued to
// the GUI thread, and nothing the frames read is written there without the scene mutex (the
// ThreadSanitizer build checks this test).
TEST_F(ViewportTest, SceneLoadsOnAWorkerWhileFramesRun)
{
    TestScene();
    Frames();
    const std::string file = Folder.filePath("worker.pwz").toStdString();
    ASSERT_TRUE(Graph().SaveToFile(file));
    static std::atomic<int> loaded;
    loaded = 0;
    for (int job = 0; job < 3; ++job) {
        ASSERT_TRUE(Controller().startThreadFunc(
            [file](Central::CentralWorker*, Central::TAVOCentral*) {
                loaded += SG::SceneGraph::GetInstance()->LoadFromFile(file) ? 1 : 0;
            },
            [](Central::CentralWorker*, Central::TAVOCentral*) {}, QStringLiteral("Loading")));
        for (int i = 0; Controller().IsJobRunning(); ++i) {
            Controller().setMouse(100 + i % 50, 120);
            Controller().setPressedAndHeld(i % 2 == 0);
            Controller().IncreaseRenderableScale();
            QTest::qWait(2);
        }
        Controller().WaitForJob();
        Frames(2);
    }
    Controller().setPressedAndHeld(false);
    Frames(4);
    EXPECT_EQ(loaded, 3);
    std::scoped_lock lock(GlobalSceneMutex);
    EXPECT_EQ(ViewRenderer().GetJointCount(), 2) << "the loaded scene's joints are drawn";
}

} // namespace
} // namespace TAVO::Testing

// The ragdoll in the real window: a skeleton keyed to sink below the grid is run through the
// physics start; with the simulated matrices on, the viewport shows its joints lying on the grid,
// with them off, the keyed pose below it. POSEWRIGHT_SHOTS_DIR=<folder> keeps the pictures.
#include "MainWindowFixture.h"

#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"
#include "app/viewport/ViewPort.h"
#include "core/Globals.h"
#include "renderer/core/TAVORenderer.h"
#include "scenegraph/core/CurveCreation.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "core/objectmodel/NodeType.h"
#include "tests/support/SceneFixtures.h"

#include <QDir>
#include <QTest>

#include <array>
#include <cmath>
#include <mutex>

namespace TAVO::Testing {
namespace {

using Math::Mat4x4;
using Math::Vec3;

// Builds a four-joint chain in the live scene graph, lets the window's controller simulate it, and
// checks by pixels that the physics switch changes which pose the viewport shows. The fixture
// fills the graph and turns world positions into window pixels; the test polls the last joint
// until the run has settled, then grabs one picture with the switch on and one with it off. The
// graph is shared with the running window, so the helpers take GlobalSceneMutex around their reads
// and edits. The row must be added before the run starts, and the frame set before both grabs.
class PhysicsWindowTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // An ASSERT that fails in the base set-up only returns from that function, so without this
        // check Window would be used although the set-up had failed.
        if (HasFatalFailure())
            return;
        if (auto* tips = Window->property("startupTips").value<QObject*>())
            tips->setProperty("visible", false);
    }
    void TearDown() override { CloseWindowAndRenderer(); }
    Central::TAVOCentral& Controller() { return *Window->findChild<Central::TAVOCentral*>(); }
    SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }

    // Four joints in a row along X, their root's height keyed from 0.2 at frame 0 to -1 at frame 24.
    void AddSinkingRow()
    {
        Character = std::make_shared<Base::Transform>("Character", ToInt(NodeType::Transform));
        std::shared_ptr<Base::BaseNode> parent = Character;
        // The first offset places the root, the later ones are steps from the parent: X runs -0.6,
        // -0.2, 0.2, 0.6, all at height 0.2.
        Vec3 offset(-0.6, 0.2, 0.0);
        for (const char* name : {"Hips", "J1", "J2", "J3"}) {
            Joints.push_back(AddJoint(name, offset, parent));
            parent = Joints.back();
            offset = Vec3(0.4, 0.0, 0.0);
        }
        Skel = std::make_shared<Skeleton::Skel>("Skeleton");
        Skel->SetJointsFromRoot(Joints.front());
        std::set<std::shared_ptr<Base::BaseNode>> objects{Character};
        objects.insert(Joints.begin(), Joints.end());
        Character->UpdateWorld(Mat4x4());
        // Held to the end of the function, so the nodes, the curve and its keys appear as one
        // change. The objects built above were still private to the test.
        std::scoped_lock lock(GlobalSceneMutex);
        double progress = 0.0;
        std::string text;
        Graph().AddSGNodesFromBaseNodes(Graph().GetCurrentScene(), objects, &progress, &text);
        const std::string root = Uuid(Joints.front());
        std::string stack = Graph().GetCurrentAnimStackFor(root);
        if (stack.empty())
            stack = Graph().CreateAnimStackWithBaseLayer("", "");
        const std::string curve = SG::CreateACForAttribute(root, "TransY", Graph().GetAnimLayerAt(stack, 0), true);
        // Only the root is keyed. The other joints have no height of their own, so at frame 24 the
        // whole row is at -1.
        SG::CreateKeyOnAC(root, "TransY", 0.0, 0.2, false, curve);
        SG::CreateKeyOnAC(root, "TransY", 24.0, -1.0, false, curve);
        Application::GlobalRenderer().FlagStructureChanged();
    }
    std::string Uuid(const std::shared_ptr<Base::BaseNode>& object) { return Graph().GetSGNodeUUIDForBaseNode(object); }
    Vec3 Position(const std::shared_ptr<Base::BaseNode>& joint, const char* matrix)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Graph().GetSGNode(Uuid(joint))->ValueOf<Mat4x4>(matrix).GetTranslation();
    }
    // The window pixel where the camera shows p.
    QPoint Pixel(const Vec3& p)
    {
        // The inner block gives the mutex back before the Qt items are asked for their geometry.
        Mat4x4 m;
        {
            std::scoped_lock lock(GlobalSceneMutex);
            SG::SGBaseNode* camera = Graph().GetSGNode(Graph().GetDefaultCamera());
            m = camera->ValueOf<Mat4x4>("ProjectionMatrixOut").Multiply(camera->ValueOf<Mat4x4>("ModelViewMatrixOut"));
        }
        std::array<double, 4> c{};
        // The matrix is stored row by row and p counts as a column with w = 1, so each row's
        // fourth number is added unscaled.
        for (int i = 0; i < 4; ++i)
            c[i] = m.m[4 * i] * p.x + m.m[4 * i + 1] * p.y + m.m[4 * i + 2] * p.z + m.m[4 * i + 3];
        const QQuickItem* area = Window->findChild<Application::ViewPort*>()->parentItem();
        const double ratio = Window->effectiveDevicePixelRatio();
        const QRectF r = area->mapRectToScene(QRectF(0, 0, area->width(), area->height()));
        // Dividing by w gives -1 to 1, which is mapped to 0 to 1 across the area; y is flipped
        // because image rows run downwards. The ratio turns Qt's units into the grabbed image's
        // pixels: with x 200, width 800 and ratio 2, a centred point lands at (200 + 400) * 2 =
        // 1200.
        return QPoint(static_cast<int>((r.x() + (c[0] / c[3] + 1.0) / 2.0 * r.width()) * ratio),
                      static_cast<int>((r.y() + (1.0 - c[1] / c[3]) / 2.0 * r.height()) * ratio));
    }
    QImage Grab(const QString& shot)
    {
        EXPECT_TRUE(WaitForFrames(Window, 4));
        const QImage image = Window->grabWindow();
        if (const QString dir = qEnvironmentVariable("POSEWRIGHT_SHOTS_DIR"); !dir.isEmpty())
            image.save(QDir(dir).filePath(shot + ".png"));
        return image;
    }

    std::shared_ptr<Base::Transform> Character;
    // In chain order: the front is the keyed root, the back the far end whose movement the test
    // watches.
    std::vector<std::shared_ptr<Skeleton::Joint>> Joints;
    std::shared_ptr<Skeleton::Skel> Skel;
};

// How much two pictures differ in the square of half width 8 around a pixel.
int DifferenceAround(const QImage& a, const QImage& b, const QPoint& at)
{
    int sum = 0;
    for (int y = at.y() - 8; y <= at.y() + 8; ++y)
        for (int x = at.x() - 8; x <= at.x() + 8; ++x) {
            // Pixels off the picture add nothing, so a square wholly outside gives 0. Only a's
            // bounds are tested; both pictures must have the same size.
            if (!a.rect().contains(x, y))
                continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum;
}

TEST_F(PhysicsWindowTest, TheJointsShowTheRagdollOnTheGridAndTheKeyedPoseBelowIt)
{
    AddSinkingRow();
    ASSERT_TRUE(WaitForFrames(Window, 4));
    Controller().CallExtraFunc();
    // The run takes a simulated second; it is over once the simulated matrices stop changing.
    Vec3 last = Position(Joints.back(), "WorldPhysicsTransform");
    int still = 0;
    for (int wait = 0; wait < 200 && still < 5; ++wait) {
        ASSERT_TRUE(WaitForFrames(Window, 1));
        QTest::qWait(50);
        const Vec3 now = Position(Joints.back(), "WorldPhysicsTransform");
        // A reading counts only if it equals the previous one exactly and differs from the joint's
        // own world position, so the wait before the simulation has moved anything is not taken
        // for its end. One changed reading starts the count again.
        still = now.Subtract(last).Length() == 0.0 && now.Subtract(Joints.back()->GetWorldTransform().GetTranslation()).Length() > 0.0
                    ? still + 1
                    : 0;
        last = now;
    }
    ASSERT_EQ(still, 5) << "the run did not end";

    Controller().setCurrentFrame(24.0);
    Controller().usePhysicsMats(true);
    const QImage simulated = Grab("physics-on");
    Controller().usePhysicsMats(false);
    const QImage keyed = Grab("physics-off");

    // Elsewhere the two pictures agree (the grid, the bones and lines are drawn from the keyed pose).
    const int quiet = DifferenceAround(simulated, keyed, Pixel(Vec3(2.0, 0.0, 2.0)));
    if (const QString dir = qEnvironmentVariable("POSEWRIGHT_SHOTS_DIR"); !dir.isEmpty()) {
        // Height -0.4 is halfway between the starting 0.2 and the keyed -1, so the crop is centred
        // between the two poses; it is enlarged four times.
        const QPoint centre = Pixel(Vec3(0.0, -0.4, 0.0));
        const QRect around(centre.x() - 80, centre.y() - 60, 160, 120);
        simulated.copy(around).scaled(640, 480).save(QDir(dir).filePath("physics-on-joints.png"));
        keyed.copy(around).scaled(640, 480).save(QDir(dir).filePath("physics-off-joints.png"));
    }
    for (const auto& joint : Joints) {
        SCOPED_TRACE(joint->GetName());
        const Vec3 onGrid = Position(joint, "WorldPhysicsTransform");
        const Vec3 below = Position(joint, "WorldTransform");
        EXPECT_GT(onGrid.y, -0.05);
        EXPECT_LT(onGrid.y, 0.5);
        EXPECT_NEAR(below.y, -1.0, 1e-6);
        const QPoint simulatedAt = Pixel(onGrid), keyedAt = Pixel(below);
        EXPECT_GT(keyedAt.y(), simulatedAt.y() + 10); // lower on the screen
        // Each picture has the joint where the other has none.
        EXPECT_GT(DifferenceAround(simulated, keyed, simulatedAt), quiet + 500);
        // The margin is on top of what differs where no joint is: with quiet at 40, the square
        // must exceed 540. One pixel going from black to white already adds 765.
        EXPECT_GT(DifferenceAround(simulated, keyed, keyedAt), quiet + 500);
    }
}

} // namespace
} // namespace TAVO::Testing

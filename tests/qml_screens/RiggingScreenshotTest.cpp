// Automatic skinning in the real window: a chain and an unskinned tube, both selected; the rigging
// panel's "Auto Rigging" binds the tube (green line) and turning the middle joint bends it in the
// viewport. Pictures of both go to <build>/screenshots/rigging.
#include "tests/qml_screens/WindowSceneFixture.h"
#include "skinning/SkinningRecords.h"

#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"
#include "core/Globals.h"
#include "core/log/TAVOLogger.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/Transform.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/support/SceneFixtures.h"
#include "tests/support/SkeletonFixtures.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <mutex>
#include <set>

namespace TAVO::Testing {
namespace {

// Builds a scene, presses the panel's button and judges the outcome from three sides: the logger's
// signal, an attribute of the tube's node and pictures of the window. The scene is made of core
// objects, but once the graph has taken them the test keeps only node UUIDs, since selection and
// node lookups go by those. Its own work on the graph sits in short blocks under the scene mutex,
// which close before frames are waited for. Controls are found by a depth-first walk over the item
// tree that compares property values.
class RiggingScreenshotTest : public WindowSceneFixture {
protected:
    RiggingScreenshotTest() : WindowSceneFixture("rigging") {}
    // The kit's push button of the window with that label.
    static QQuickItem* PushButtonLabelled(QQuickItem* below, const QString& label)
    {
        // The label alone could also match an item that merely carries the text, so the item must
        // have a pushed() signal too. An item without a label property reads as an empty string
        // and is passed over.
        if (below->property("label").toString() == label && below->metaObject()->indexOfSignal("pushed()") >= 0)
            return below;
        for (QQuickItem* child : below->childItems())
            if (QQuickItem* found = PushButtonLabelled(child, label))
                return found;
        return nullptr;
    }
};

// The first item below `below` whose property `name` reads `value`.
QQuickItem* ItemWith(QQuickItem* below, const char* name, const QString& value)
{
    // A missing property reads as an empty string, so value must not be empty, or the first item
    // lacking the property would match.
    if (below->property(name).toString() == value)
        return below;
    for (QQuickItem* child : below->childItems())
        if (QQuickItem* found = ItemWith(child, name, value))
            return found;
    return nullptr;
}

// Pixels that differ clearly between the two pictures.
int ChangedPixels(const QImage& a, const QImage& b)
{
    int changed = 0;
    // Every second pixel in both directions is sampled, so a count of 500 stands for about 2000
    // pixels. The smaller width and height bound the loops, so pictures of different sizes can be
    // compared.
    for (int y = 0; y < std::min(a.height(), b.height()); y += 2)
        for (int x = 0; x < std::min(a.width(), b.width()); x += 2) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            // The three channel differences are summed first: 20 + 20 + 20 is not counted, 21 + 20
            // + 20 is.
            changed += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 60 ? 1 : 0;
        }
    return changed;
}

TEST_F(RiggingScreenshotTest, AutoRiggingBindsTheSelectedTubeAndAJointBendsIt)
{
    std::vector<std::string> joints;
    std::string tube;
    {
        JointTree tree = BuildChain(3);
        auto rig = std::make_shared<Base::Transform>("Rig", ToInt(NodeType::Transform));
        Attach(tree.joints.front(), rig);
        // Comes after the chain is attached to Rig, so it works on the finished hierarchy.
        tree.skel->UpdateWorldTransforms();
        std::set<std::shared_ptr<Base::BaseNode>> objects(tree.joints.begin(), tree.joints.end());
        objects.insert(rig);
        auto mesh = MeshFromSoup("Tube", CylinderSoup(0.2, -0.1, 2.1, 24, 22));
        objects.insert(mesh);
        double progress = 0.0;
        std::string text;
        // Held to the end of the block, so adding the nodes, reading their UUIDs and flagging the
        // change are one step to other holders of the mutex.
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        graph.AddSGNodesFromBaseNodes(graph.GetCurrentScene(), objects, &progress, &text);
        // Keeps the order of the chain, so joints[1] is the middle one of three.
        for (const auto& joint : tree.joints)
            joints.push_back(graph.GetSGNodeUUIDForBaseNode(joint));
        tube = graph.GetSGNodeUUIDForBaseNode(mesh);
        Application::GlobalRenderer().FlagStructureChanged();
    }
    Central->SetBoxSelected({QString::fromStdString(joints[1]), QString::fromStdString(tube)}, true);
    Central->frameSelection();
    ASSERT_TRUE(WaitForFrames(Window, 5));

    auto* logger = Window->findChild<Logger::TAVOLogger*>();
    ASSERT_NE(logger, nullptr);
    // A spy records only what is emitted after its creation, so it has to exist before the button
    // is pushed.
    QSignalSpy lines(logger, &Logger::TAVOLogger::signal2log);
    QQuickItem* autoRigging = PushButtonLabelled(Window->contentItem(), "Auto Rigging");
    ASSERT_NE(autoRigging, nullptr) << "the rigging panel offers the button";
    QMetaObject::invokeMethod(autoRigging, "pushed");
    Central->WaitForJob();
    // Runs the event loop briefly, so events still queued for this thread are handled before the
    // recorded lines are read.
    QTest::qWait(50);
    bool green = false;
    // Looks through all recorded lines, since others may be logged around this one; the text must
    // match exactly, markup included.
    for (const QList<QVariant>& line : lines)
        green = green || line.at(0).toString() == "<br><span style='color:green'>Attached mesh to the skeleton</span>";
    EXPECT_TRUE(green);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        EXPECT_TRUE(SG::SceneGraph::GetInstance()->GetSGNode(tube)->ValueOf<bool>("IsSkinableOut"));
    }
    ASSERT_TRUE(WaitForFrames(Window, 5));
    // Taken after binding and before the rotation, so the later comparison shows the effect of the
    // joint and not of the binding.
    const QImage bound = Window->grabWindow();
    EXPECT_TRUE(bound.save(ShotFolder + "/tube_bound.png"));

    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph::GetInstance()->GetSGNode(joints[1])->SetValueOf("Rotation", Math::Quaternion::FromEulerDegrees(0, 0, 70));
        Application::GlobalRenderer().FlagPoseChanged();
    }
    ASSERT_TRUE(WaitForFrames(Window, 5));
    const QImage bent = Window->grabWindow();
    EXPECT_TRUE(bent.save(ShotFolder + "/tube_bent.png"));
    EXPECT_GT(ChangedPixels(bound, bent), 500) << "the tube follows the joint";
}

TEST_F(RiggingScreenshotTest, TheRiggingSectionOpensWithItsControlsAndNoWarning)
{
    QQuickItem* section = ItemWith(Window->contentItem(), "title", "Rigging");
    ASSERT_NE(section, nullptr);
    // The other sections closed, so the rigging one is in view.
    Run("rightSettings.setAllPanelExpand(false)");
    // toggle flips the state, so it opens the section only because the line before closed them
    // all.
    QMetaObject::invokeMethod(section, "toggle");
    ASSERT_TRUE(WaitForFrames(Window, 3));
    const QImage shot = Window->grabWindow();
    EXPECT_TRUE(shot.save(ShotFolder + "/rigging_panel.png"));
    // Searches below the section, not the whole window, so an equally labelled button elsewhere
    // cannot satisfy the check.
    for (const char* label : {"Auto Rigging", "Detach Skin"})
        EXPECT_NE(PushButtonLabelled(section, label), nullptr) << label;
    EXPECT_NE(ItemWith(section, "text", "Adjust Joint Bind Transform"), nullptr);
    EXPECT_TRUE(Warnings.Lines().isEmpty()) << Warnings.Lines().join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace TAVO::Testing

// The controller object's own parts: the node types as QML sees them, loop playback, the physics
// switch, the colour dialog and the node-size diagnostic.
#include "CentralFixture.h"

#include "app/render/ViewportRenderer.h"
#include "app/startup/Startup.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QMetaEnum>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <regex>

namespace TAVO::Testing {
namespace {

using Central::TAVOCentral;

// The values must run from 0 without a gap, in the order of the keys. The second half reads three
// of them through a real QML component and compares them with the numbers ToInt gives in C++.
TEST(ControllerTypesTest, TheFortyNodeTypesReachQmlAsScopedValuesOfTheController)
{
    const QMetaEnum types = QMetaEnum::fromType<TAVOCentral::NodeType>();
    ASSERT_TRUE(types.isValid());
    EXPECT_TRUE(types.isScoped());
    EXPECT_EQ(types.keyCount(), 40);
    for (int i = 0; i < types.keyCount(); ++i)
        EXPECT_EQ(types.value(i), i) << types.key(i);

    // The registration has to come before the component is created, because the import of
    // TAVOCentral 1.0 in its text depends on it.
    Application::RegisterQmlTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport TAVOCentral 1.0\n"
                      "QtObject { property int joint: TAVOCentral.Joint; property int scene: TAVOCentral.Scene;"
                      " property int last: TAVOCentral.LAST }",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    // create returns null when the text does not compile, and errorString then tells why.
    ASSERT_NE(object, nullptr) << component.errorString().toStdString();
    EXPECT_EQ(object->property("joint").toInt(), ToInt(NodeType::Joint));
    EXPECT_EQ(object->property("scene").toInt(), ToInt(NodeType::Scene));
    EXPECT_EQ(object->property("last").toInt(), ToInt(NodeType::LAST));
}

class ControllerTest : public CentralTest {
protected:
    double CurrentFrame()
    {
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        return graph.GetSGNode(graph.GetDefaultTimeline())->StoredValueOf<double>("CurrentFrame", -1.0);
    }
};

TEST_F(ControllerTest, LoopPlaybackMovesTheCurrentFrameByTenthsAndWrapsBelowFifty)
{
    std::vector<double> frames;
    // The first step lands on 0, so frames[n] holds n additions of 0.1 up to index 499. Index 500
    // is the wrap, and index 501 shows that the sum starts over.
    for (int step = 0; step < 503; ++step) {
        Central().timerFunc();
        frames.push_back(CurrentFrame());
    }
    // The running sum, not rounded tenths: the frame before the wrap is just below 50.
    double sum = 0.0;
    // The comparison is exact, so the expected value has to be built by the same additions. 0.1
    // has no exact binary form, and step * 0.1 would round differently from the running sum.
    for (int step = 0; step < 500; ++step, sum += 0.1)
        ASSERT_EQ(frames[step], sum) << step;
    EXPECT_LT(frames[499], 50.0);
    EXPECT_GT(frames[499], 49.8);
    EXPECT_EQ(frames[500], 0.0);
    EXPECT_EQ(frames[501], 0.1);

    // The timer runs the steps: started, the frame moves; stopped, it stays.
    Central().StartLoopAnimation();
    const double before = CurrentFrame();
    // qWaitFor runs the event loop, which lets the timer fire, and returns as soon as the frame
    // differs or after 2000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return CurrentFrame() != before; }, 2000));
    Central().StopLoopAnimation();
    const double stopped = CurrentFrame();
    // The wait runs the event loop as well, so a timer that was still active would have the chance
    // to move the frame.
    QTest::qWait(30);
    EXPECT_EQ(CurrentFrame(), stopped);
}

TEST_F(ControllerTest, SetCurrentFrameIgnoresAChangeOfAMillionthOrLess)
{
    Central().setCurrentFrame(12.0);
    EXPECT_EQ(CurrentFrame(), 12.0);
    // The change is 0.0000005, below the limit of a millionth, so the stored frame stays at
    // exactly 12. The next call changes it by 0.00001 and goes through.
    Central().setCurrentFrame(12.0000005);
    EXPECT_EQ(CurrentFrame(), 12.0);
    Central().setCurrentFrame(12.00001, false);
    EXPECT_EQ(CurrentFrame(), 12.00001);
}

TEST_F(ControllerTest, PhysicsMatricesAndTheColourDialogPassThrough)
{
    Central().usePhysicsMats(true);
    EXPECT_TRUE(Application::GlobalRenderer().GetUsePhysicsMats());
    Central().usePhysicsMats(false);
    EXPECT_FALSE(Application::GlobalRenderer().GetUsePhysicsMats());

    Dialogs->colour = QColor(10, 20, 30, 40);
    EXPECT_EQ(Central().ShowColDialog(), QColor(10, 20, 30, 40));
    Dialogs->colour = QColor(); // cancelled
    const QColor cancelled = Central().ShowColDialog();
    // A sum of 0 asks for alpha 0 as well as no red, green or blue, so a cancelled dialog gives a
    // fully transparent black.
    EXPECT_EQ(cancelled.redF() + cancelled.greenF() + cancelled.blueF() + cancelled.alphaF(), 0.0);
}

TEST_F(ControllerTest, NodeSizesListEveryNodeAndTheirTotal)
{
    // Called before the count and the capture, so whatever its first use adds to the graph is
    // counted and whatever it prints stays out of the text.
    Central();
    const size_t nodes = SG::SceneGraph::GetInstance()->GetSGNodeMap().size();
    ::testing::internal::CaptureStdout();
    Central().PrintSGSizes();
    const std::string text = ::testing::internal::GetCapturedStdout();
    // rfind with position 0 can match at the start alone, which makes this a test for the prefix.
    ASSERT_EQ(text.rfind("-------\n", 0), 0u) << text;
    // Matches one line per node. The total has no blank before its colon, so it does not match and
    // the count can equal the number of nodes.
    const std::regex line(R"(\n[^\n]* : [0-9.e-]+ MB )");
    const auto lines = std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator());
    EXPECT_EQ(static_cast<size_t>(lines), nodes);
    EXPECT_NE(text.find("\nDefaultScene : "), std::string::npos);
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(------- TOTAL MEMORY USAGE: [0-9.e-]+ MB\n$)"))) << text;
}

TEST_F(ControllerTest, DiagnosticsWriteTheirLinesAndTestOnlyTheFirstSelectedNode)
{
    Central();
    ::testing::internal::CaptureStdout();
    Central().TestCereal(); // nothing selected
    Central::TAVOCentral::DumpSkelQSForDeep(QString());
    // The text holds the dump's line and nothing else, so TestCereal wrote nothing without a
    // selection.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Calling DumpSkelQSForDeep : \n");

    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    std::vector<std::string> selected;
    for (int i = 0; i < 2; ++i) {
        const std::string uuid = graph.CreateNode(ToInt(NodeType::Transform), "T" + std::to_string(i), true);
        graph.GetSGNode(uuid)->SetValueOf("SelectedIn", true);
        selected.push_back(uuid);
    }
    ::testing::internal::CaptureStdout();
    Central().TestCereal();
    // Two nodes are selected but the three lines appear once, so one node was handled. Its flag
    // goes from 1 to 0 and back to 1 by deserializing, which leaves both nodes selected for the
    // check below.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Serializing Node SelectedAtt: 1\nNode Set SelectedAtt: 0\nDeserialized Set SelectedAtt: 1\n");
    for (const std::string& uuid : selected)
        EXPECT_TRUE(graph.GetSGNode(uuid)->ValueOf<bool>("SelectedOut"));

    Central::TAVOCentral::CallExtraFunc();
    // The call is checked by the request it leaves on the global renderer.
    EXPECT_TRUE(Application::GlobalRenderer().IsPhysicsStartRequested());
}

} // namespace
} // namespace TAVO::Testing

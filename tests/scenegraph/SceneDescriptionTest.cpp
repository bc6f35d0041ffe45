// The interface's description of the scene: its framing, the panel groups, the naming of animation
// stacks, the selected nodes, the switch, and the locks it takes (and does not take).
#include "SceneDescriptionFixture.h"

#include "core/Globals.h"

#include <QJsonArray>

#include <chrono>
#include <future>
#include <thread>
#include "tests/support/EmptyGraph.h"

namespace TAVO::Testing {

using namespace SG;
namespace {

using namespace std::chrono_literals;

TEST_F(SceneDescriptionTest, TextIsFramedGroupByGroup)
{
    // Two nodes of one type and one node of another are the least that shows both separators: the
    // one between records and the one between groups.
    SGBaseNode* mirrorA = Make(37, "MirrorA");
    SGBaseNode* mirrorB = Make(37, "MirrorB");
    SGBaseNode* scene = MakeScene("Scene");
    std::vector<std::string> mirrors;
    // The expected order is taken from the graph's own listing, so the test does not assume that
    // nodes come back in the order they were made.
    for (const std::string& uuid : Graph->GetUUIDsOfType(37))
        mirrors.push_back(Compact(Graph->GetSGNode(uuid)->WriteToJsonBrief()));
    ASSERT_EQ(mirrors.size(), 2u);
    QJsonObject sceneRecord = scene->WriteToJsonBrief();
    // A scene's record in the description carries its UUID in addition to what WriteToJsonBrief
    // gives, so the expected record needs it added.
    sceneRecord.insert("UUID", QString::fromStdString(scene->GetUUID()));
    // Records within a group are joined by a comma and a blank line. A group ends with a blank
    // line, and a following group begins with its own comma.
    const std::string expected =
        "{\"SGNodes\": [\n" + mirrors[0] + ",\n\n" + mirrors[1] + "\n\n," + Compact(sceneRecord) + "\n\n]}";
    EXPECT_EQ(Graph->GetGUIData(), expected);
    (void)mirrorA;
    (void)mirrorB;

    // An empty graph (root only) still gives one well-formed object.
    TAVO::Testing::ResetToEmptyGraph();
    EXPECT_EQ(Graph->GetGUIData(), "{\"SGNodes\": [\n]}");
}

TEST_F(SceneDescriptionTest, OneSceneMarksItsCurrentStack)
{
    SGBaseNode* scene = MakeScene("Scene");
    const std::string first = Graph->CreateAnimStackWithBaseLayer("AnimStack0", scene->GetUUID());
    const std::string walk = Graph->CreateAnimStackWithBaseLayer("Walk", scene->GetUUID());
    MakeCurrent(scene, first);
    // The mark takes two characters: a star and a space for the current stack, two spaces for the
    // others, so the names line up.
    EXPECT_EQ(NameOfStack(first), "* AnimStack0");
    EXPECT_EQ(NameOfStack(walk), "  Walk");
    for (const QJsonObject& record : RecordsOfType(31))
        EXPECT_EQ(record.value("Scene").toString().toStdString(), scene->GetUUID());

    // Without a current stack the scene's stacks keep their own names and get no extra keys.
    MakeCurrent(scene, "");
    for (const QJsonObject& record : RecordsOfType(31)) {
        EXPECT_FALSE(record.contains("Scene"));
        EXPECT_FALSE(record.contains("UUID"));
        EXPECT_TRUE(record.value("Name") == "AnimStack0" || record.value("Name") == "Walk");
    }
}

// Numbers appear only while more than one scene has a current stack. The prefix is the scene's
// place in the scene group, a space and the two-character mark, so in the first scene Run becomes
// "1 * Run" and Idle becomes "1   Idle".
TEST_F(SceneDescriptionTest, SeveralScenesNumberTheirStacksInSceneOrder)
{
    SGBaseNode* a = MakeScene("SceneA");
    SGBaseNode* b = MakeScene("SceneB");
    const std::string aRun = Graph->CreateAnimStackWithBaseLayer("Run", a->GetUUID());
    const std::string aIdle = Graph->CreateAnimStackWithBaseLayer("Idle", a->GetUUID());
    MakeCurrent(a, aRun);
    const std::string bJump = Graph->CreateAnimStackWithBaseLayer("Jump", b->GetUUID());
    const std::string bSit = Graph->CreateAnimStackWithBaseLayer("Sit", b->GetUUID());
    MakeCurrent(b, bJump);

    // The order of the scenes is read from their own group: it follows no rule a reader can rely on.
    const auto scenes = RecordsOfType(32);
    ASSERT_EQ(scenes.size(), 2u);
    // The expected numbers are worked out from the order actually written, as either scene may
    // come first.
    const bool aFirst = scenes[0].value("UUID").toString().toStdString() == a->GetUUID();
    const std::string numberA = aFirst ? "1" : "2";
    const std::string numberB = aFirst ? "2" : "1";
    EXPECT_EQ(NameOfStack(aRun).toStdString(), numberA + " * Run");
    EXPECT_EQ(NameOfStack(aIdle).toStdString(), numberA + "   Idle");
    EXPECT_EQ(NameOfStack(bJump).toStdString(), numberB + " * Jump");
    EXPECT_EQ(NameOfStack(bSit).toStdString(), numberB + "   Sit");

    // With one scene left holding a current stack, the numbers go.
    MakeCurrent(a, "");
    EXPECT_EQ(NameOfStack(bSit), "  Sit");
}

TEST_F(SceneDescriptionTest, SelectedNodesAsOfTheirLastEvaluation)
{
    SGBaseNode* picked = Make(2, "Picked");
    SGBaseNode* tmp = Make(2, "TmpEffector");
    SGBaseNode* overlay = Make(27, "MediaOverlay_0");
    SGBaseNode* pending = Make(2, "Pending");
    // Setting SelectedIn is not enough: the evaluation carries it to SelectedOut, which the
    // description reads.
    for (SGBaseNode* node : {picked, tmp, overlay}) {
        Set(node, "SelectedIn", true);
        Evaluate(node);
    }
    // Pending is evaluated before it is selected, so its last evaluated state is still unselected.
    Evaluate(pending);
    Set(pending, "SelectedIn", true); // not evaluated yet

    const QJsonArray records = Records();
    std::vector<std::string> names;
    for (const QJsonValue& value : records)
        names.push_back(value.toObject().value("Name").toString().toStdString());
    // TmpEffector is selected and evaluated just like Picked and has the same type, yet it is left
    // out because of its name. The overlay comes first although it was made last of the three.
    EXPECT_EQ(names, (std::vector<std::string>{"MediaOverlay_0", "Picked"}));
    EXPECT_EQ(records[0].toObject().value("Type").toInt(), 27);
    // Describing evaluated nothing.
    EXPECT_TRUE(pending->IsDirty());
    EXPECT_TRUE(Attr<bool>(pending, "SelectedOut")->IsDirty());
}

TEST_F(SceneDescriptionTest, SwitchAndFileLoadingEmptyTheDescription)
{
    const std::string full = Graph->GetGUIData();
    {
        LogCapture log;
        Graph->ToggleSendGUIData();
        EXPECT_EQ(Graph->GetGUIData(), "");
        Graph->ToggleSendGUIData();
        // The logged value tells whether data is now sent, so the toggle that turns sending off
        // logs false.
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{"DO NOT SEND GUI DATA TO: false",
                                                         "DO NOT SEND GUI DATA TO: true"}));
    }
    EXPECT_EQ(Graph->GetGUIData(), full);
    // The loading flag is left set here; the fixture's TearDown clears it.
    Graph->SetIsLoadingFile(true);
    EXPECT_EQ(Graph->GetGUIData(), "");
}

// The description must not need the scene mutex, or the interface would stall during long work on
// the scene. The holder thread keeps the mutex until it is told to let go.
TEST_F(SceneDescriptionTest, DescribesWhileAnotherThreadHoldsTheSceneMutex)
{
    Make(37, "Mirror");
    std::promise<void> locked;
    std::promise<void> release;
    std::thread holder([&] {
        std::lock_guard lock(GlobalSceneMutex);
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();
    // Running the call on another thread turns a blocked description into a failed wait instead of
    // a hung test.
    auto described = std::async(std::launch::async, [this] { return Graph->GetGUIData(); });
    const bool finished = described.wait_for(10s) == std::future_status::ready;
    // The mutex is released before the result is fetched, so the threads can finish even when the
    // wait above timed out.
    release.set_value();
    holder.join();
    EXPECT_TRUE(finished);
    EXPECT_NE(described.get().find("Mirror"), std::string::npos);
}

TEST_F(SceneDescriptionTest, RegistrationWaitsForTheDescriptionLock)
{
    // The future is declared outside the block because the destructor of a future from std::async
    // waits for its task. Destroyed while the lock is still held, it would wait forever.
    std::future<std::string> added;
    {
        std::lock_guard lock(GlobalSceneGraphMutex);
        added = std::async(std::launch::async, [this] { return Graph->CreateNode(2, "Late", true); });
        // The creation cannot complete while this thread holds the graph mutex, so the wait has to
        // time out.
        EXPECT_EQ(added.wait_for(200ms), std::future_status::timeout);
    }
    EXPECT_NE(Graph->GetSGNode(added.get()), nullptr);
}

} // namespace
} // namespace TAVO::Testing

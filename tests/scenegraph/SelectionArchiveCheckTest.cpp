// The selection archive self-check: printed lines, the restored selection, and what reaches undo.
#include "SpatialNodeFixture.h"

#include "scenegraph/core/SelectionArchiveCheck.h"

namespace TAVO::Testing {

using namespace SG;
namespace {

class SelectionArchiveCheckTest : public SpatialNodeTest {};

TEST_F(SelectionArchiveCheckTest, PrintsTheArchivedSelectionComingBack)
{
    for (int type : {2, 3}) { // transform, joint
        SCOPED_TRACE(type);
        SGBaseNode* node = Make(type, "Picked");
        Set(node, "SelectedIn", true);
        Evaluate(node);
        // Comes after the setup writes, so the modified sets checked below hold only what the
        // round trip records and not the Set call above.
        Graph->InitStorePoints();

        ::testing::internal::CaptureStdout();
        SelectionArchiveRoundTrip(node->GetUUID());
        // The three lines fix the order: the selection is archived as 1, cleared to 0, then read
        // back as 1. Without the clearing, a restore that did nothing would look the same.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "Serializing Node SelectedAtt: 1\nNode Set SelectedAtt: 0\nDeserialized Set SelectedAtt: 1\n");
        EXPECT_TRUE(Get<bool>(node, "SelectedIn"));
        // SelectedOut has to follow the restored input without the test calling Evaluate again.
        EXPECT_TRUE(Get<bool>(node, "SelectedOut"));
        // Only the clearing went through SetValue; the restore recorded nothing of its own.
        const std::string selectedIn = Attr<bool>(node, "SelectedIn")->GetUUIDString();
        // Compares whole sets, so an extra entry such as SelectedOut fails as surely as a missing
        // one.
        EXPECT_EQ(Graph->GetNewlyModifiedAttribs(), std::set<std::string>{selectedIn});
        EXPECT_EQ(Graph->GetNewlyModifiedNodes(), std::set<std::string>{node->GetUUID()});
    }
}

TEST_F(SelectionArchiveCheckTest, NonUndoableNodeLeavesNothingForUndo)
{
    SGBaseNode* node = Make(2, "Quiet");
    // Set before the round trip, so the clearing that the test above finds recorded must leave no
    // attribute here, while the selection still comes back.
    node->SetIsUndoable(false);
    Set(node, "SelectedIn", true);
    Graph->InitStorePoints();
    ::testing::internal::CaptureStdout();
    SelectionArchiveRoundTrip(node->GetUUID());
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Graph->GetNewlyModifiedAttribs().empty());
    EXPECT_TRUE(Get<bool>(node, "SelectedOut"));
}

TEST_F(SelectionArchiveCheckTest, UnknownNodeOrNodeWithoutSelectionIsReportedAndUntouched)
{
    const std::string root = Graph->GetRootUUID(); // a plain node: no SelectedIn
    for (const std::string& uuid : {std::string("not-a-node"), root}) {
        // A new capture for each id, so the count of one below is per call and not a running
        // total.
        LogCapture log;
        ::testing::internal::CaptureStdout();
        SelectionArchiveRoundTrip(uuid);
        // Empty output shows the call gave up before its first "Serializing" line.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(log.Lines().size(), 1u) << uuid;
    }
}

} // namespace
} // namespace TAVO::Testing

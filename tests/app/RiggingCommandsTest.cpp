// The rigging commands on a chain and a tube: automatic weights through the job (and its refusal),
// the skin detach, the interim bind-pose adjustment relative to the mesh's stash, and the stash's
// store point.
#include "CentralFixture.h"

#include "tests/skinning/SkinningRecords.h"

#include "core/Globals.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <iostream>
#include <mutex>
#include <sstream>

namespace TAVO::Testing {
namespace {

using StringList = std::vector<std::string>;

// Builds the whole message line for a colour, since the commands here answer in green, orange or
// gray and the tests compare the full text.
std::string Line(const char* colour, const std::string& text)
{
    return "<br><span style='color:" + std::string(colour) + "'>" + text + "</span>";
}

// Starts each test with a joint chain and a tube that aren't bound to each other, and with neither
// selected. Tests that need a skinned mesh select both and call AutoWeights first.
class RiggingCommandsTest : public CentralTest {
protected:
    void SetUp() override
    {
        CentralTest::SetUp();
        Central();
        std::scoped_lock lock(GlobalSceneMutex);
        Chain = BuildJointChainLocked({"A", "B", "C"}, {true, true}); // at y 1, 2, 3
        auto mesh = MeshFromSoup("Tube", CylinderSoup(0.3, 0.8, 3.2, 12, 8));
        double progress = 0.0;
        std::string text;
        Graph().AddSGNodesFromBaseNodes(Graph().GetCurrentScene(), {mesh}, &progress, &text);
        Tube = Graph().GetSGNodeUUIDForBaseNode(mesh);
    }
    SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }
    SG::SGBaseNode& Node(const std::string& uuid) { return *Graph().GetSGNode(uuid); }
    // Changes the listed nodes and no others, so selections add up over a test. Pass false to take
    // nodes out again.
    void Select(const StringList& nodes, bool selected = true)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        for (const std::string& uuid : nodes)
            Node(uuid).SetValueOf("SelectedIn", selected);
    }
    void AutoWeights()
    {
        std::ostringstream quiet;
        // Standard output goes to a local buffer while the job runs. The wait must come before the
        // buffer is put back, or the job could still write to a stream that is being destroyed.
        std::streambuf* saved = std::cout.rdbuf(quiet.rdbuf());
        Central().ComputeAutoWeights();
        Central().WaitForJob();
        std::cout.rdbuf(saved);
    }
    bool Skinned()
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Node(Tube).ValueOf<bool>("IsSkinableOut");
    }
    // What a press in the viewport does to a shown mesh: its interim stash follows its list.
    void StashTube()
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Node(Tube).SetValueOf("StashLocalParams", true);
        // Marked dirty by hand, so the stash doesn't hinge on the flag having changed. The read of
        // ForceUpdate, whose value is dropped, then has the node evaluate.
        Node(Tube).GetAttribute("StashLocalParams")->MarkDirty();
        (void)Node(Tube).ValueOf<bool>("ForceUpdate");
    }
    SceneObj::bindMatrices Interim()
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Node(Tube).ValueOf<SceneObj::bindMatrices>("InterimBindMatTrans");
    }
    // Gives null for a joint that isn't in the list. The pointer leads into the list passed in, so
    // EntryOf(Interim(), joint) may be used within the same expression but not kept.
    static const Math::Mat4x4* EntryOf(const SceneObj::bindMatrices& list, const std::string& joint)
    {
        for (const auto& entry : list.entries)
            if (entry.jointUUID == joint)
                return &entry.matrix;
        return nullptr;
    }

    JointChain Chain;
    std::string Tube;
};

TEST_F(RiggingCommandsTest, AutoWeightsBindsTheSelectionAndTakesOneStorePoint)
{
    // One joint from the middle of the chain is enough to choose the skeleton.
    Select({Chain.joints[1], Tube});
    const unsigned steps = Graph().GetDiffCounter();
    AutoWeights();
    EXPECT_TRUE(ShowedMessage(Line("green", "Attached mesh to the skeleton")));
    EXPECT_TRUE(Skinned());
    EXPECT_EQ(Graph().GetDiffCounter(), steps + 1);
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SGBaseNode& skinning = Node(Graph().GetDefaultSkinning());
    // The run's inputs are gone from the skinning node afterwards, so they can't leak into the
    // next binding.
    EXPECT_TRUE(skinning.ValueOf<StringList>("Meshes").empty());
    EXPECT_TRUE(skinning.ValueOf<StringList>("Joints").empty());
}

TEST_F(RiggingCommandsTest, AutoWeightsWithoutAJointRefusesAndStillEndsItsStep)
{
    Select({Tube});
    const unsigned steps = Graph().GetDiffCounter();
    AutoWeights();
    EXPECT_EQ(Messages().back(), Line("orange", "Select atleast one joint and a mesh to attach skeleton"));
    EXPECT_FALSE(Skinned());
    // The refusal counts as a step just as a successful binding does.
    EXPECT_EQ(Graph().GetDiffCounter(), steps + 1);
}

TEST_F(RiggingCommandsTest, DeletedSkinningNodeIsMadeAgainUnderTheRootAndReused)
{
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Graph().DeleteNode(Graph().GetDefaultSkinning(), true);
    }
    Select({Chain.joints[0], Tube});
    AutoWeights();
    EXPECT_TRUE(Skinned());
    std::string made;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        // Asked for again, since the UUID from before the deletion no longer names a node.
        made = Graph().GetDefaultSkinning();
        EXPECT_EQ(Node(made).ValueOf<std::string>("Name"), "DefaultSkinning");
        EXPECT_EQ(Node(made).ValueOf<std::string>("Parent"), Graph().GetRootUUID());
    }
    // The selection still stands, so this binds a second time. It must find the node just made and
    // not add another.
    AutoWeights();
    std::scoped_lock lock(GlobalSceneMutex);
    EXPECT_EQ(Graph().GetDefaultSkinning(), made);
    EXPECT_EQ(Graph().GetUUIDsOfType(ToInt(NodeType::Skinning)).size(), 1u);
}

TEST_F(RiggingCommandsTest, DetachSkinTellsWhatItFound)
{
    Central().DetachSkin();
    EXPECT_EQ(Messages().back(), Line("orange", "Select atleast one mesh to detach its skeleton"));
    Select({Chain.joints[0], Tube});
    AutoWeights();
    ASSERT_TRUE(Skinned());
    Central().DetachSkin();
    EXPECT_EQ(Messages().back(), Line("gray", "Detached mesh from its skeleton"));
    EXPECT_FALSE(Skinned());
    {
        std::scoped_lock lock(GlobalSceneMutex);
        // Detaching leaves the bind matrices in place, so a filled list doesn't mean that the mesh
        // is skinned.
        EXPECT_FALSE(Node(Tube).ValueOf<SceneObj::bindMatrices>("BindMatrices").entries.empty());
    }
    Central().DetachSkin();
    EXPECT_EQ(Messages().back(), Line("orange", "Mesh(es) are already detached"));
    EXPECT_FALSE(Skinned());
}

TEST_F(RiggingCommandsTest, BindPoseAdjustmentActsOnTheStashNotOnTheLastMove)
{
    Select({Chain.joints[0], Tube});
    AutoWeights();
    ASSERT_TRUE(Skinned());
    StashTube();
    // Takes out the joint that was needed for binding, so that joints[1] will be the one joint the
    // adjustment acts on.
    Select({Chain.joints[0]}, false);
    const SceneObj::bindMatrices stash = Interim();
    const std::string joint = Chain.joints[1];
    const std::string other = Chain.joints[0];
    // Both entries are dereferenced below, so the test ends here if either is missing.
    ASSERT_TRUE(EntryOf(stash, joint) && EntryOf(stash, other));
    Select({joint});

    Central().SetValsForInterimBindPoseMatrix(1, 0, 0, 90);
    // Each call starts from the stash and not from the result of the last one: after 90 and then
    // 45 the joint is turned by 45, not by 135.
    Central().SetValsForInterimBindPoseMatrix(1, 0, 0, 45);
    // Kind 1 is a turn in degrees, multiplied onto the stashed matrix from the right.
    const Math::Mat4x4 turned = EntryOf(stash, joint)->Multiply(Math::Quaternion::FromEulerDegrees(0, 0, 45).ToMat4x4());
    EXPECT_TRUE(EntryOf(Interim(), joint)->Equals(turned));
    EXPECT_TRUE(EntryOf(Interim(), other)->Equals(*EntryOf(stash, other)));

    // Kind 0 is a move. It starts from the stash again, so the turn by 45 is gone and just the 0.5
    // in m[12] is added.
    Central().SetValsForInterimBindPoseMatrix(0, 0.5, 0, 0);
    Math::Mat4x4 moved = *EntryOf(stash, joint);
    moved.m[12] += 0.5;
    EXPECT_TRUE(EntryOf(Interim(), joint)->Equals(moved));
    // A kind no panel sends changes nothing and says nothing.
    const std::size_t lines = Messages().size();
    Central().SetValsForInterimBindPoseMatrix(7, 3, 3, 3);
    EXPECT_TRUE(EntryOf(Interim(), joint)->Equals(moved));
    EXPECT_EQ(Messages().size(), lines);
}

TEST_F(RiggingCommandsTest, BindPoseAdjustmentRefusals)
{
    // One case for each refusal: no mesh, no joint, and both selected but not bound to each other.
    const struct {
        StringList selected;
        const char* message;
    } cases[] = {
        {{Chain.joints[0]}, "No Mesh selected, select a mesh and a joint first"},
        {{Tube}, "Joint not selected, select a mesh skin joint"},
        {{Tube, Chain.joints[0]}, "Joint not linked to Mesh, select a mesh skin joint"}, // never bound
    };
    for (const auto& c : cases) {
        Select(c.selected);
        Central().SetValsForInterimBindPoseMatrix(1, 0, 0, 10);
        EXPECT_EQ(Messages().back(), Line("orange", c.message));
        // Select adds to what is there, so without this the tube of the second case would still be
        // selected in a later one.
        Select(c.selected, false);
    }
}

TEST_F(RiggingCommandsTest, StashValuesStoresAPointUnlessPlaying)
{
    for (const bool playing : {false, true}) {
        // The flag is shared beyond this fixture, so it is put back after the loop. The check
        // inside is an EXPECT, which lets the test reach that line even when it fails.
        Central::PlayRunning = playing;
        const unsigned steps = Graph().GetDiffCounter();
        Central().StashValues();
        EXPECT_EQ(Graph().GetDiffCounter(), playing ? steps : steps + 1) << playing;
    }
    Central::PlayRunning = false;
}

} // namespace
} // namespace TAVO::Testing

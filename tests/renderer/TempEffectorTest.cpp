// Temporary effectors of a gizmo drag in IK mode: types by tool, pin effectors with raised
// recruitment, the release that leaves nothing behind, a second creation without a release, and a
// damaged "Parent" loop above the joint.
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/values/ik/IKEnums.h"
#include "renderer/renderables/BaseRenderable.h"
#include "tests/renderer/MouseScene.h"
#include "tests/renderer/PresentationScene.h"
#include "tests/renderer/RendererFixture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace TAVO::Renderer {
namespace {

using IKSolver::EffectorType;
using SG::SceneGraph;
using SG::SGBaseNode;
using Testing::RendererGLTest;

// Counts through the scene graph instead of the renderer's own lists, so an effector that left
// those lists but was not deleted still shows up here. The object name tells a temporary effector
// from a lasting one such as "Holder" below.
int CountTmpEffectors()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    int count = 0;
    for (const std::string& id : graph->GetUUIDsOfType(ToInt(NodeType::IKEffector)))
        if (SGBaseNode* node = graph->GetSGNode(id); node && node->GetObject()->GetName() == "TmpEffector")
            ++count;
    return count;
}

SGBaseNode* Node(const std::string& id)
{
    return SceneGraph::GetInstance()->GetSGNode(id);
}

// A chain of joints, each below the one before, under parent.
std::vector<SGBaseNode*> Chain(int length, const std::string& parent = {})
{
    std::vector<SGBaseNode*> joints;
    for (int i = 0; i < length; ++i) {
        // Only the first joint takes the caller's parent, which is empty by default; each later
        // one hangs below the joint pushed just before it.
        joints.push_back(Testing::MakeNode(NodeType::Joint, "C" + std::to_string(i),
                                           joints.empty() ? parent : joints.back()->GetUUID()));
        Testing::PlaceNode(joints.back(), 0, i == 0 ? 0.0 : 0.2, 0);
    }
    return joints;
}

class TempEffectorTest : public RendererGLTest {
protected:
    // Creates the effectors first and their lines second, under a single hold of GlobalSceneMutex.
    // Callers must not hold the mutex already, and they call Render() outside it.
    void Make()
    {
        std::scoped_lock lock(GlobalSceneMutex);
        renderer->MakeTempEffectors();
        renderer->AddTempEffectorLines({}, {}, {});
    }
    // Takes the lines out before the recruitment levels are put back. The tests expect this pair
    // of calls to leave no "TmpEffector" node in the graph.
    void Release()
    {
        std::scoped_lock lock(GlobalSceneMutex);
        renderer->RemoveTempEffectorLines({}, {}, {});
        renderer->RestoreRecruitmentLevels();
    }
};

TEST_F(TempEffectorTest, TheToolDecidesTheEffectorTypeAndTheReleaseRemovesIt)
{
    SGBaseNode* joint = Chain(1).front();
    Testing::SelectNode(joint, true);
    renderer->Render();
    struct Row {
        int mode;
        bool both;
        EffectorType type;
    };
    // Without the extra flag, mode 1 gives Translation, 2 gives Orientation and 0 gives Both. With
    // the flag set, modes 1 and 2 give Both as well.
    for (const Row row : {Row{1, false, EffectorType::Translation}, Row{2, false, EffectorType::Orientation},
                          Row{0, false, EffectorType::Both}, Row{1, true, EffectorType::Both},
                          Row{2, true, EffectorType::Both}}) {
        renderer->SetSelectionMode(row.mode);
        renderer->SetBothTempEffectors(row.both);
        Make();
        // An ASSERT and not an EXPECT, because front() on an empty list in the next line would be
        // undefined behaviour.
        ASSERT_EQ(renderer->GetTempEffectors().size(), 1u);
        SGBaseNode* effector = Node(renderer->GetTempEffectors().front());
        ASSERT_NE(effector, nullptr);
        EXPECT_EQ(effector->ValueOf<EffectorType>("EffectorType"), row.type) << row.mode << row.both;
        EXPECT_EQ(effector->ValueOf<int>("Priority"), 0);
        EXPECT_EQ(effector->ValueOf<std::string>("Joint"), joint->GetUUID());
        ASSERT_EQ(renderer->GetTempEffectorLines().size(), 1u);
        EXPECT_EQ(renderer->GetTempEffectorLines().front()->GetObjectTypeId(), ToInt(NodeType::IKEffector));
        EXPECT_TRUE(effector->ValueOf<bool>("SelectedOut")) << "the line selects its effector";
        Release();
        EXPECT_EQ(CountTmpEffectors(), 0);
        EXPECT_TRUE(renderer->GetTempEffectorLines().empty());
        // With the line gone, looking up the joint's id must yield the joint's own renderable, the
        // same one the joint map holds.
        EXPECT_EQ(renderer->FindRenderable(effector == nullptr ? std::string() : joint->GetUUID()),
                  renderer->GetJointRenderables().at(joint->GetUUID()));
        EXPECT_TRUE(joint->ValueOf<bool>("SelectedOut")) << "the dragged joint stays selected";
        renderer->Render(); // the next frame draws without the deleted effector
    }
}

TEST_F(TempEffectorTest, APinnedJointHoldsItsTargetWithATopPriorityEffectorAndRaisedRecruitment)
{
    // Five joints leave two more below the expected target chain[2], so a search that simply ran
    // to the end of the chain would pick the wrong joint and fail.
    const std::vector<SGBaseNode*> chain = Chain(5);
    SGBaseNode* pinned = chain[0];
    pinned->SetValueOf("PinningMode", EffectorType::Translation);
    pinned->SetValueOf("PinningRecruitmentLevel", 2u);
    // The levels 3, 2 and 1 are chosen so that the expected 5 can only be the pinned joint's 3
    // plus its pinning level 2. The target's own 1 would give 1 + 2 = 3 or 1 + 3 = 4.
    pinned->SetValueOf("RecruitmentLevel", 3u);
    chain[2]->SetValueOf("RecruitmentLevel", 1u);
    Testing::SelectNode(pinned, true);
    renderer->SetSelectionMode(1);
    renderer->Render();

    Make();
    ASSERT_EQ(renderer->GetTempPinEffectors().size(), 1u);
    SGBaseNode* pin = Node(renderer->GetTempPinEffectors().front());
    EXPECT_EQ(pin->ValueOf<std::string>("Joint"), chain[2]->GetUUID()) << "two levels down";
    EXPECT_EQ(pin->ValueOf<int>("Priority"), 1000000);
    EXPECT_EQ(pin->ValueOf<EffectorType>("EffectorType"), EffectorType::Translation);
    // Unlike the effector of the dragged joint, which its line selects, a pin effector stays out
    // of the selection.
    EXPECT_FALSE(pin->ValueOf<bool>("SelectedIn"));
    EXPECT_EQ(chain[2]->ValueOf<unsigned>("RecruitmentLevel"), 3u + 2u);

    // A second creation without a release (a mode switch mid-drag) first releases the first set.
    const std::size_t renderables = renderer->GetRenderables().size();
    Make();
    // If the first set had stayed, two effectors from each creation would make four here.
    EXPECT_EQ(CountTmpEffectors(), 2) << "one for the joint, one pin";
    EXPECT_EQ(renderer->GetTempEffectorLines().size(), 1u);
    EXPECT_EQ(renderer->GetRenderables().size(), renderables) << "the first line left the list";
    EXPECT_EQ(chain[2]->ValueOf<unsigned>("RecruitmentLevel"), 3u + 2u);

    Release();
    EXPECT_EQ(CountTmpEffectors(), 0);
    // Guards the saved level across both creations: had the second one stored the already raised 5
    // as the old level, this release would put back 5 instead of 1.
    EXPECT_EQ(chain[2]->ValueOf<unsigned>("RecruitmentLevel"), 1u) << "the level before the first raise";

    // Pinning with no levels makes no pin effector.
    pinned->SetValueOf("PinningRecruitmentLevel", 0u);
    Make();
    EXPECT_TRUE(renderer->GetTempPinEffectors().empty());
    Release();
}

TEST_F(TempEffectorTest, TheLeftReleaseRemovesEverythingTemporaryAtTheNextFrame)
{
    const std::vector<SGBaseNode*> chain = Chain(3);
    chain[0]->SetValueOf("PinningMode", EffectorType::Both);
    chain[0]->SetValueOf("PinningRecruitmentLevel", 1u);
    chain[1]->SetValueOf("RecruitmentLevel", 4u);
    Testing::SelectNode(chain[0], true);
    renderer->SetSelectionMode(1);
    renderer->Render();
    // Counted before the effectors exist, so the count after the release must match a list without
    // their line.
    const std::size_t renderables = renderer->GetRenderables().size();
    Make(); // what the first drag frame of a gizmo does
    ASSERT_EQ(CountTmpEffectors(), 2);
    // Shows that the raise took place. Without it, finding 4 again at the end would prove nothing
    // about restoring the level.
    ASSERT_NE(chain[1]->ValueOf<unsigned>("RecruitmentLevel"), 4u);

    Testing::ReleaseLeft(*renderer);
    // The result is checked only after this frame, since the clean-up is promised for the frame
    // that follows the button's release.
    renderer->Render();
    EXPECT_EQ(CountTmpEffectors(), 0);
    EXPECT_TRUE(renderer->GetTempEffectors().empty());
    EXPECT_TRUE(renderer->GetTempPinEffectors().empty());
    EXPECT_TRUE(renderer->GetTempEffectorLines().empty());
    EXPECT_EQ(renderer->GetRenderables().size(), renderables);
    EXPECT_EQ(chain[1]->ValueOf<unsigned>("RecruitmentLevel"), 4u);
    EXPECT_TRUE(chain[0]->ValueOf<bool>("SelectedOut"));
}

// With no joint selected there is no effector for a dragged joint, yet the joint named by the
// lasting effector "Holder" still counts as pinned. Level 1 puts the pin on the next joint down,
// chain[1].
TEST_F(TempEffectorTest, AnEffectorsPinnedJointPinsEvenWhenNothingIsSelected)
{
    const std::vector<SGBaseNode*> chain = Chain(2);
    chain[0]->SetValueOf("PinningMode", EffectorType::Both);
    chain[0]->SetValueOf("PinningRecruitmentLevel", 1u);
    SGBaseNode* effector = Testing::MakeNode(NodeType::IKEffector, "Holder");
    effector->SetValueOf<std::string>("Joint", chain[0]->GetUUID());
    renderer->Render();
    Make();
    EXPECT_TRUE(renderer->GetTempEffectors().empty());
    ASSERT_EQ(renderer->GetTempPinEffectors().size(), 1u);
    EXPECT_EQ(Node(renderer->GetTempPinEffectors().front())->ValueOf<std::string>("Joint"), chain[1]->GetUUID());
    Release();
}

TEST_F(TempEffectorTest, AJointBelowATransformThatNamesItselfAsParentStillGetsItsEffector)
{
    SGBaseNode* holder = Testing::MakeNode(NodeType::Transform, "Holder");
    SGBaseNode* joint = Chain(1, holder->GetUUID()).front();
    // This frame is drawn while the parent links are still sound; the loop is closed afterwards,
    // so the creation below is the step that meets it.
    renderer->Render();
    holder->SetValueOf<std::string>("Parent", holder->GetUUID()); // a damaged file's loop
    Testing::SelectNode(joint, true);
    Make();
    // Getting here at all shows that the walk up the parents ended: a walk that stopped only at an
    // empty parent would circle on the holder for ever.
    ASSERT_EQ(renderer->GetTempEffectors().size(), 1u);
    Release();
}

} // namespace
} // namespace TAVO::Renderer

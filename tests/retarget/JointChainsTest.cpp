// Chains from pairs: where the walks stop (a mapped ancestor, a branching joint, the node above the
// last joint), the depth order and the lengths along both skeletons.
#include "RetargetFixture.h"

#include "retarget/mapping/JointChains.h"
#include "retarget/nodes/SceneJoints.h"

#include "core/Globals.h"

#include <mutex>

namespace TAVO::Testing {
namespace {

// Each test imports the two humanoids without mapping them, so the chains come only from the pairs
// a test names. Chains() builds them on a local Retargeter, apart from the scene's own retargeter
// node, and returns a copy. The chains hold joint UUIDs, which Names() and ChainOf() turn back
// into joint names for the checks.
class JointChainsTest : public RetargetTest {
protected:
    void SetUp() override
    {
        RetargetTest::SetUp();
        ImportPair();
    }
    // Chains of the named pairs, each as its joint names.
    std::vector<Retarget::RetargetChain> Chains(const std::vector<std::pair<std::string, std::string>>& pairs)
    {
        Retarget::Retargeter retargeter;
        // Mapping is keyed by the source joint, so two sources may share one target, while a
        // source named twice keeps only its last target.
        for (const auto& [source, target] : pairs)
            retargeter.Mapping[{NodeNamed(source), false}] = {NodeNamed(target), false};
        std::scoped_lock lock(GlobalSceneMutex);
        Retarget::SceneJoints joints(*Graph);
        Retarget::BuildChains(retargeter, joints);
        return retargeter.Chains;
    }
    std::vector<std::string> Names(const std::vector<std::string>& uuids) const
    {
        std::vector<std::string> names;
        for (const std::string& uuid : uuids)
            names.push_back(NameOf(uuid));
        return names;
    }
    // The result points into the caller's vector and is valid only as long as that vector is. A
    // missing chain records a failure without stopping the test, hence the null check after each
    // call.
    const Retarget::RetargetChain* ChainOf(const std::vector<Retarget::RetargetChain>& chains, const std::string& source)
    {
        for (const Retarget::RetargetChain& chain : chains)
            if (NameOf(chain.SourceJoints.front()) == source)
                return &chain;
        ADD_FAILURE() << "no chain from " << source;
        return nullptr;
    }
    void SetVisible(const std::string& name, bool on)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Graph->GetSGNode(NodeNamed(name))->SetValueOf("Visible", on);
    }
};

const std::vector<std::pair<std::string, std::string>> HumanoidPairs = {
    {"Hips", "T_Hips"}, {"Chest", "T_Chest"}, {"Neck", "T_Neck"}, {"LeftHand", "T_LeftHand"},
    {"LeftForearm", "T_LeftForearm"}, {"LeftToe", "T_LeftToe"}};

TEST_F(JointChainsTest, WalksStopAtMappedAncestorsBranchesOrThePlaceAboveTheRoot)
{
    const std::vector<Retarget::RetargetChain> chains = Chains(HumanoidPairs);
    ASSERT_EQ(chains.size(), HumanoidPairs.size());
    struct Row {
        const char* Source;
        std::vector<std::string> SourceJoints;
        std::vector<std::string> TargetJoints;
        int Depth;
        double SourceLength;
        double TargetLength;
    };
    // A walk keeps a mapped ancestor as its last joint (LeftHand ends on LeftForearm) but stops
    // below a branching one, even if that is mapped: Chest ends on Spine because Hips also carries
    // the legs. The depths fit the last joint of the target side, counted from T_Hips as 1:
    // T_Spine is 2 and T_Chest 4, so Neck has 5 although the source spine is one joint shorter.
    const Row rows[] = {
        // Both roots hang from the scene node: it branches, so the root's chain is the root alone.
        {"Hips", {"Hips"}, {"T_Hips"}, 1, 0.0, 0.0},
        {"Chest", {"Chest", "Spine"}, {"T_Chest", "T_Spine2", "T_Spine"}, 2, 0.25, 0.37},
        {"Neck", {"Neck"}, {"T_Neck"}, 5, 0.0, 0.0},
        {"LeftHand", {"LeftHand", "LeftForearm"}, {"T_LeftHand", "T_LeftForearm"}, 7, 0.25, 0.25 * 0.8},
        {"LeftForearm", {"LeftForearm", "LeftUpperArm", "LeftClavicle"},
         {"T_LeftForearm", "T_LeftUpperArm", "T_LeftClavicle"}, 5, 0.12 + 0.28, (0.12 + 0.28) * 0.8},
        {"LeftToe", {"LeftToe", "LeftFoot", "LeftShin", "LeftThigh"}, {"T_LeftToe", "T_LeftFoot", "T_LeftShin", "T_LeftThigh"},
         2, 0.13 + 0.42 + 0.45, (0.13 + 0.42 + 0.45) * 1.3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Source);
        const Retarget::RetargetChain* chain = ChainOf(chains, row.Source);
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(Names(chain->SourceJoints), row.SourceJoints);
        EXPECT_EQ(Names(chain->TargetJoints), row.TargetJoints);
        EXPECT_EQ(chain->Depth, row.Depth);
        EXPECT_NEAR(chain->SourceLength, row.SourceLength, 1e-3);
        EXPECT_NEAR(chain->TargetLength, row.TargetLength, 1e-3);
    }
    // Equal depths may follow each other: Chest and LeftToe both have 2, Neck and LeftForearm both
    // 5.
    for (std::size_t i = 1; i < chains.size(); ++i)
        EXPECT_LE(chains[i - 1].Depth, chains[i].Depth);
    EXPECT_EQ(Lines().back(), "<br><span style='color:grey'>Found Mapping from source to target</span>");
}

TEST_F(JointChainsTest, HiddenJointsDoNotBranchAndSharedTargetsGiveTwoChains)
{
    // With the clavicles hidden, Chest no longer counts as branching, so the walk from Neck takes
    // it in and ends there because it is mapped. In the first test the same walk gave Neck alone.
    for (const char* name : {"LeftClavicle", "RightClavicle", "T_LeftClavicle", "T_RightClavicle"})
        SetVisible(name, false);
    const std::vector<Retarget::RetargetChain> chains =
        Chains({{"Chest", "T_Chest"}, {"Neck", "T_Neck"}, {"Spine", "T_Neck"}});
    const Retarget::RetargetChain* neck = ChainOf(chains, "Neck");
    ASSERT_NE(neck, nullptr);
    EXPECT_EQ(Names(neck->SourceJoints), (std::vector<std::string>{"Neck", "Chest"}));
    EXPECT_NEAR(neck->SourceLength, 0.2, 1e-9);
    const Retarget::RetargetChain* spine = ChainOf(chains, "Spine");
    ASSERT_NE(spine, nullptr);
    // Both sources lead to T_Neck, and the target walk comes out the same whichever source it
    // belongs to.
    EXPECT_EQ(spine->TargetJoints, neck->TargetJoints);
}

TEST_F(JointChainsTest, AnEmptyMappingGivesNoChainsAndStillSaysSo)
{
    EXPECT_TRUE(Chains({}).empty());
    EXPECT_EQ(Lines().back(), "<br><span style='color:grey'>Found Mapping from source to target</span>");
}

} // namespace
} // namespace TAVO::Testing

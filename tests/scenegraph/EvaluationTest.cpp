// Lazy evaluation: reads pull and update, writes store, compare and mark downstream.
#include "SceneGraphFixture.h"

#include "core/math/Mat4x4.h"
#include "core/objectmodel/NodeType.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace TAVO::Testing {

using namespace SG;
namespace {

TEST_F(SceneGraphTest, NewNodeSelfEvaluatesOnceThenStaysClean)
{
    CountingNode* node = AddCountingNode();
    EXPECT_TRUE(node->IsDirty());
    EXPECT_EQ(node->Self()->GetValue(), node->GetUUID());
    EXPECT_EQ(node->Updates, 1);
    EXPECT_FALSE(node->Self()->IsDirty());
    EXPECT_EQ(node->Self()->GetValue(), node->GetUUID());
    EXPECT_EQ(node->Updates, 1);
}

TEST_F(SceneGraphTest, ForceUpdateEvaluatesOnEveryRead)
{
    CountingNode* node = AddCountingNode();
    auto* force = node->GetAttributeAs<bool>("ForceUpdate");
    for (int read = 1; read <= 3; ++read) {
        EXPECT_TRUE(force->GetValue());
        EXPECT_EQ(node->Updates, read);
    }
}

TEST_F(SceneGraphTest, NeverDirtyOutputEvaluatesOnlyOnItsFirstRead)
{
    CountingNode* node = AddCountingNode(1.0, NeverDirty);
    EXPECT_EQ(node->Out()->GetValue(), 1.0);
    node->In()->SetValue(5.0);
    EXPECT_EQ(node->Out()->GetValue(), 1.0);
    EXPECT_EQ(node->Updates, 1);
}

TEST_F(SceneGraphTest, JointsBelowASkeletonMadeInTheProgramSettle)
{
    // The skeleton never reads its never-dirty "BindPoses": that input must not keep the skeleton's
    // outputs, and so every joint below it, evaluating again on each read.
    const std::string skeleton = Graph->CreateNode(ToInt(NodeType::Skeleton), "Skel", true);
    ASSERT_TRUE(Graph->ConnectByName(Graph->GetRootUUID(), "Self", skeleton, "Parent", false));
    std::string parent = skeleton;
    std::vector<std::string> joints;
    for (int i = 0; i < 3; ++i) {
        joints.push_back(Graph->CreateNode(ToInt(NodeType::Joint), "Joint", true));
        ASSERT_TRUE(Graph->ConnectByName(parent, "Self", joints.back(), "Parent", false));
        parent = joints.back();
    }
    for (const std::string& id : joints) {
        SGBaseNode* joint = Graph->GetSGNode(id);
        joint->ValueOf<std::string>("Parent");
        joint->ValueOf<Math::Mat4x4>("WorldTransform");
    }
    EXPECT_FALSE(Graph->GetSGNode(skeleton)->GetAttribute("Self")->IsDirty());
    for (const std::string& id : joints) {
        SGBaseNode* joint = Graph->GetSGNode(id);
        EXPECT_FALSE(joint->GetAttribute("Parent")->IsDirty());
        EXPECT_FALSE(joint->GetAttribute("WorldTransform")->IsDirty());
    }
}

TEST_F(SceneGraphTest, ChainSettlesOneReadLaterPerDirtyNodeUpstream)
{
    CountingNode* a = AddCountingNode(1.0);
    CountingNode* b = AddCountingNode(10.0);
    ASSERT_TRUE(Link(a->Out(), b->In()));
    b->Out()->GetValue();
    b->Out()->GetValue();
    ASSERT_FALSE(b->Out()->IsDirty());
    a->Updates = b->Updates = 0;

    a->In()->SetValue(5.0);
    EXPECT_EQ(b->Out()->GetValue(), 16.0); // first read runs both and has the new value
    EXPECT_EQ(a->Updates, 1);
    EXPECT_EQ(b->Updates, 1);
    EXPECT_TRUE(b->In()->IsDirty());
    EXPECT_TRUE(b->Out()->IsDirty());

    EXPECT_EQ(b->Out()->GetValue(), 16.0); // second read runs only B and leaves it clean
    EXPECT_EQ(a->Updates, 1);
    EXPECT_EQ(b->Updates, 2);
    EXPECT_FALSE(b->In()->IsDirty());
    EXPECT_FALSE(b->Out()->IsDirty());

    EXPECT_EQ(b->Out()->GetValue(), 16.0); // third runs nothing
    EXPECT_EQ(b->Updates, 2);
}

TEST_F(SceneGraphTest, DirtyInputWithSourcePullsAndSetsChangedEvenWhenEqual)
{
    CountingNode* a = AddCountingNode();
    CountingNode* b = AddCountingNode();
    ASSERT_TRUE(Link(a->Out(), b->In()));
    b->In()->Commit(false);
    ASSERT_FALSE(b->In()->IsChanged());
    b->In()->MarkDirty();
    EXPECT_EQ(b->In()->GetValue(), 1.0);
    EXPECT_TRUE(b->In()->IsChanged());
}

TEST_F(SceneGraphTest, DirtyInputWithoutSourceKeepsItsValueAndChangedFlag)
{
    CountingNode* node = AddCountingNode();
    ASSERT_TRUE(node->In()->IsDirty());
    EXPECT_EQ(node->In()->GetValue(), 0.0);
    EXPECT_FALSE(node->In()->IsDirty());
    EXPECT_FALSE(node->In()->IsChanged());
}

TEST_F(SceneGraphTest, SetValueOfAnEqualValueChangesAndRecordsNothing)
{
    CountingNode* node = AddCountingNode();
    node->Out()->GetValue();
    ASSERT_FALSE(node->IsDirty());
    EXPECT_FALSE(node->In()->SetValue(0.0));
    EXPECT_FALSE(node->In()->IsChanged());
    EXPECT_FALSE(node->IsDirty());
    EXPECT_FALSE(node->Out()->IsDirty());
    EXPECT_TRUE(Graph->GetNewlyModifiedAttribs().empty());
    EXPECT_TRUE(Graph->GetNewlyModifiedNodes().empty());
}

TEST_F(SceneGraphTest, SetValueOnAnInputMarksDownstreamAndRecordsNodeAndAttribute)
{
    CountingNode* a = AddCountingNode();
    CountingNode* b = AddCountingNode();
    ASSERT_TRUE(Link(a->Out(), b->In()));
    b->Out()->GetValue();
    b->Out()->GetValue();
    Graph->InitStorePoints();

    EXPECT_TRUE(a->In()->SetValue(3.0));
    EXPECT_FALSE(a->In()->IsDirty());
    EXPECT_TRUE(a->In()->IsChanged());
    EXPECT_TRUE(a->IsDirty());
    EXPECT_TRUE(a->Out()->IsDirty());
    EXPECT_TRUE(b->In()->IsDirty());
    EXPECT_TRUE(b->Out()->IsDirty());
    EXPECT_EQ(Graph->GetNewlyModifiedNodes(), std::set<std::string>{a->GetUUID()});
    EXPECT_EQ(Graph->GetNewlyModifiedAttribs(), std::set<std::string>{a->In()->GetUUIDString()});
}

TEST_F(SceneGraphTest, UndoableFlagsDecideWhatIsRecorded)
{
    CountingNode* quietNode = AddCountingNode();
    quietNode->SetIsUndoable(false);
    quietNode->In()->SetValue(1.0);
    CountingNode* node = AddCountingNode();
    node->In()->SetIsUndoable(false);
    node->In()->SetValue(1.0);
    EXPECT_EQ(Graph->GetNewlyModifiedNodes(), std::set<std::string>{node->GetUUID()});
    EXPECT_TRUE(Graph->GetNewlyModifiedAttribs().empty());
}

TEST_F(SceneGraphTest, SetValueOnAnOutputStoresOnly)
{
    CountingNode* node = AddCountingNode();
    node->Out()->GetValue();
    EXPECT_TRUE(node->Out()->SetValue(9.0));
    EXPECT_TRUE(node->Out()->IsChanged());
    EXPECT_FALSE(node->IsDirty());
    EXPECT_TRUE(Graph->GetNewlyModifiedAttribs().empty());
    EXPECT_TRUE(Graph->GetNewlyModifiedNodes().empty());
}

TEST(AttributeWithoutOwner, SetValueNaNOverNaNStoresEveryTime)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    SGAttribute<double> d("d", Output, FromInputs, nullptr, true, nan);
    EXPECT_TRUE(d.SetValue(nan));
    EXPECT_TRUE(d.SetValue(nan));
    SGAttribute<float> f("f", Output, FromInputs, nullptr, true, std::nanf(""));
    EXPECT_TRUE(f.SetValue(std::nanf("")));
    EXPECT_TRUE(d.SetValue(1.0));
    EXPECT_FALSE(d.SetValue(1.0));
}

TEST_F(SceneGraphTest, DirtyOutputWhoseNodeIsGoneReturnsItsStoredValue)
{
    CountingNode* node = AddCountingNode();
    auto out = Graph->GetAttributeByUUID(node->Out()->GetUUIDString());
    auto* typed = static_cast<SGAttribute<double>*>(out.get());
    typed->SetValue(7.0);
    Graph->UnregisterNode(node);
    delete node;
    typed->MarkDirty();
    EXPECT_EQ(typed->GetValue(), 7.0);
}

TEST_F(SceneGraphTest, MarkDirtyThroughACycleOfOutputsTerminates)
{
    CountingNode* a = AddCountingNode();
    CountingNode* b = AddCountingNode();
    // Connect refuses cycles; wire one by hand as a damaged file could.
    auto aOut = Graph->GetAttributeByUUID(a->Out()->GetUUIDString());
    auto bOut = Graph->GetAttributeByUUID(b->Out()->GetUUIDString());
    auto aIn = Graph->GetAttributeByUUID(a->In()->GetUUIDString());
    auto bIn = Graph->GetAttributeByUUID(b->In()->GetUUIDString());
    aOut->AddDestination(bIn);
    bIn->SetSource(aOut);
    bOut->AddDestination(aIn);
    aIn->SetSource(bOut);
    a->Out()->SetValue(0.0);
    for (SGBaseAttribute* attribute : {aOut.get(), bOut.get(), aIn.get(), bIn.get()})
        attribute->RefreshDirty();
    a->MarkDirty(false);
    a->MarkDirty(true);
    EXPECT_TRUE(bIn->IsDirty());
    EXPECT_TRUE(aIn->IsDirty());
}

// top feeds left and right, both feed join (through "In" and "In2"), join feeds below: one change
// reaches join along two paths. Every change marks everything below it, however often the graph
// settled in between, and a node whose output was cleaned by a direct write marks it again.
TEST_F(SceneGraphTest, EveryChangeMarksEverythingDownstreamAlongEveryPath)
{
    CountingNode* top = AddCountingNode(1.0);
    CountingNode* left = AddCountingNode(10.0);
    CountingNode* right = AddCountingNode(100.0);
    auto* join = new CountingNode(1000.0);
    join->AddDoubleAttribute("In2", Input, FromInputs, true, 0.0);
    Graph->AddNode(join);
    auto* joinIn2 = join->GetAttributeAs<double>("In2");
    CountingNode* below = AddCountingNode(10000.0);
    ASSERT_TRUE(Link(top->Out(), left->In()));
    ASSERT_TRUE(Link(top->Out(), right->In()));
    ASSERT_TRUE(Link(left->Out(), join->In()));
    ASSERT_TRUE(Link(right->Out(), joinIn2));
    ASSERT_TRUE(Link(join->Out(), below->In()));
    const auto settle = [&] {
        for (int read = 0; read < 5; ++read) {
            joinIn2->GetValue();
            below->Out()->GetValue();
        }
        ASSERT_FALSE(below->Out()->IsDirty());
        ASSERT_FALSE(joinIn2->IsDirty());
    };

    for (int change = 1; change <= 3; ++change) {
        SCOPED_TRACE(change);
        settle();
        top->In()->SetValue(change);
        for (CountingNode* node : {top, left, right, join, below})
            EXPECT_TRUE(node->Out()->IsDirty());
        EXPECT_TRUE(joinIn2->IsDirty());
        EXPECT_TRUE(below->In()->IsDirty());
        settle();
        EXPECT_EQ(joinIn2->GetValue(), change + 1.0 + 100.0);
        EXPECT_EQ(below->Out()->GetValue(), change + 1.0 + 10.0 + 1000.0 + 10000.0);
    }

    join->Out()->SetValue(-1.0); // an output's write refreshes its flag: clean
    ASSERT_FALSE(join->Out()->IsDirty());
    join->MarkDirty(true);
    EXPECT_TRUE(join->Out()->IsDirty());
    EXPECT_TRUE(below->In()->IsDirty());
}

// One change marks a wide fan-out and a long chain below one of its leaves whole, a never-dirty
// output at the end stays clean, and every change after the graph settled marks them all again.
TEST_F(SceneGraphTest, MarkingReachesEveryNodeOfAWideFanOutAndALongChain)
{
    CountingNode* top = AddCountingNode(1.0);
    std::vector<CountingNode*> leaves;
    for (int i = 0; i < 1500; ++i) {
        leaves.push_back(AddCountingNode(1.0));
        ASSERT_TRUE(Link(top->Out(), leaves.back()->In()));
    }
    std::vector<CountingNode*> chain{leaves[700]};
    for (int i = 0; i < 300; ++i) {
        chain.push_back(AddCountingNode(1.0));
        ASSERT_TRUE(Link(chain[chain.size() - 2]->Out(), chain.back()->In()));
    }
    CountingNode* never = AddCountingNode(1.0, NeverDirty);
    ASSERT_TRUE(Link(chain.back()->Out(), never->In()));
    const auto settle = [&] {
        for (int read = 0; read < 2; ++read) {
            for (CountingNode* leaf : leaves)
                leaf->Out()->GetValue();
            for (CountingNode* link : chain)
                link->Out()->GetValue();
            never->Out()->GetValue();
        }
    };

    for (int change = 1; change <= 2; ++change) {
        SCOPED_TRACE(change);
        settle();
        ASSERT_FALSE(chain.back()->Out()->IsDirty());
        top->In()->SetValue(change);
        int cleanLeaves = 0;
        for (CountingNode* leaf : leaves)
            cleanLeaves += leaf->Out()->IsDirty() && leaf->In()->IsDirty() && leaf->IsDirty() ? 0 : 1;
        EXPECT_EQ(cleanLeaves, 0);
        int cleanLinks = 0;
        for (CountingNode* link : chain)
            cleanLinks += link->Out()->IsDirty() && link->IsDirty() ? 0 : 1;
        EXPECT_EQ(cleanLinks, 0);
        EXPECT_TRUE(never->In()->IsDirty());
        EXPECT_FALSE(never->Out()->IsDirty());
        EXPECT_EQ(chain.back()->Out()->GetValue(), change + 1.0 + 1.0 + 300.0);
    }
}

// A text input linked to a node's Self takes the linked text on every pull that follows a
// replacement of either text or a move of the link, whatever the pulls before found.
TEST_F(SceneGraphTest, TextLinkPullFollowsEveryReplacementAndReconnection)
{
    CountingNode* first = AddCountingNode();
    CountingNode* second = AddCountingNode();
    CountingNode* reader = AddCountingNode();
    auto* link = reader->GetAttributeAs<std::string>("Name");
    const auto pull = [&] {
        link->MarkDirty();
        return link->GetValue();
    };
    ASSERT_TRUE(Link(first->Self(), link));
    EXPECT_EQ(pull(), first->GetUUID());
    EXPECT_EQ(pull(), first->GetUUID()); // an unchanged source: the same text, the same version
    const std::uint64_t settled = link->GetValueVersion();
    EXPECT_EQ(pull(), first->GetUUID());
    EXPECT_EQ(link->GetValueVersion(), settled);

    link->Commit(false);
    EXPECT_EQ(pull(), first->GetUUID());
    EXPECT_TRUE(link->IsChanged()) << "a pull of an equal text still counts as a change";

    // Both Self texts were stored once at creation, so the other source's version equals the one
    // pulled before: only the move of the link tells them apart.
    ASSERT_EQ(second->Self()->GetValueVersion(), first->Self()->GetValueVersion());
    ASSERT_TRUE(Graph->DisConnect(first->Self()->GetUUIDString(), link->GetUUIDString(), false));
    ASSERT_TRUE(Link(second->Self(), link));
    EXPECT_EQ(pull(), second->GetUUID());

    link->SetValue("written over"); // the input's own text replaced
    EXPECT_EQ(pull(), second->GetUUID());

    second->Self()->SetValue("renamed source"); // the source's text replaced (an output write only stores)
    EXPECT_EQ(pull(), "renamed source");
}

// A text pull from a clean source reads the source in place; one from a dirty source evaluates it
// and copies through a buffer. Both must end alike: the same text, value version and changed flag,
// and the same memory of the pull (a second pull of the unchanged text keeps the version).
TEST_F(SceneGraphTest, TextPullFromCleanOrDirtySourceEndsAlike)
{
    struct Outcome {
        bool tookSourceText;
        std::uint64_t linkStep; // versions the link's pull added
        std::uint64_t repullStep; // versions a second pull added
        bool changed;
        bool operator==(const Outcome&) const = default;
    };
    // The link's dirty flag is refreshed before either way pulls, from the source as it was then:
    // it is compared only where the source was clean.
    const auto pullThroughLink = [&](bool sourceDirty, const char* before) {
        CountingNode* source = AddCountingNode();
        CountingNode* reader = AddCountingNode();
        auto* link = reader->GetAttributeAs<std::string>("Name");
        EXPECT_EQ(source->Self()->GetValue(), source->GetUUID());
        if (sourceDirty) {
            source->In()->SetValue(2.0);
            EXPECT_TRUE(source->Self()->IsDirty());
        }
        link->SetValue(*before ? std::string(before) : source->GetUUID());
        link->Commit(false);
        const std::uint64_t start = link->GetValueVersion();
        EXPECT_TRUE(Link(source->Self(), link)); // the link pulls its new source's text
        Outcome outcome{link->GetValueNoUpdate() == source->GetUUID(), link->GetValueVersion() - start, 0,
                        link->IsChanged()};
        if (!sourceDirty)
            EXPECT_FALSE(link->IsDirty());
        const std::uint64_t linked = link->GetValueVersion();
        link->MarkDirty();
        EXPECT_EQ(link->GetValue(), source->GetUUID());
        outcome.repullStep = link->GetValueVersion() - linked;
        return outcome;
    };
    struct Case {
        const char* name;
        const char* before; // the link's text before it is linked; empty: its source's own text
        std::uint64_t linkStep;
    };
    const Case cases[] = {
        {"a text other than the source's", "another text", 1},
        {"the source's own text already", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome clean = pullThroughLink(false, c.before);
        EXPECT_EQ(clean, (Outcome{true, c.linkStep, 0, true}));
        EXPECT_EQ(pullThroughLink(true, c.before), clean);
    }
}

// A marking leaves an always-dirty output dirty and a never-dirty one clean, and marks one of
// policy FromInputs, also when the output's flags or policy were replaced from outside (an archive
// load, a revert) after an earlier marking had already put it in its marked state.
TEST_F(SceneGraphTest, MarkingSettlesOutputsWhoseFlagsWereReplacedSinceTheLastMarking)
{
    enum class Replacement { Archive, Revert };
    struct Case {
        const char* name;
        DirtyPolicy before;
        Replacement replacement;
        DirtyPolicy after; // the policy the replacement brings (a revert keeps the policy)
        bool evaluatedBeforehand; // the archived attribute was read (clean) before it was saved
    };
    const Case cases[] = {
        {"never-dirty made dirty again by an archive", NeverDirty, Replacement::Archive, NeverDirty, false},
        {"never-dirty made dirty again by a revert", NeverDirty, Replacement::Revert, NeverDirty, false},
        {"never-dirty becoming clean FromInputs", NeverDirty, Replacement::Archive, FromInputs, true},
        {"always-dirty becoming clean FromInputs", AlwaysDirty, Replacement::Archive, FromInputs, true},
        {"FromInputs becoming dirty never-dirty", FromInputs, Replacement::Archive, NeverDirty, false},
        {"FromInputs becoming always-dirty", FromInputs, Replacement::Archive, AlwaysDirty, false},
        {"always-dirty becoming clean never-dirty", AlwaysDirty, Replacement::Archive, NeverDirty, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingNode* node = AddCountingNode(1.0, c.before);
        SGAttribute<double>* out = node->Out();
        // A fresh output is dirty: committed so, a revert brings that back.
        out->Commit(true);
        const auto archived = CreateAttribute<double>("Out", Output, c.after, node, true, 0.0);
        if (c.evaluatedBeforehand) {
            node->Self()->GetValue(); // an update, so that the next read finds every input clean
            archived->GetValue();
        }
        ASSERT_EQ(archived->IsDirty(), c.after == AlwaysDirty || !c.evaluatedBeforehand);
        const std::string bytes = archived->SerializeToString();

        node->In()->SetValue(1.0); // a marking that walks every output and finds each one's state
        ASSERT_EQ(out->IsDirty(), c.before != NeverDirty);
        if (c.replacement == Replacement::Archive)
            out->DeserializeFromString(bytes);
        else
            out->Revert();
        ASSERT_EQ(out->IsDirty(), c.replacement == Replacement::Revert || !c.evaluatedBeforehand);

        node->In()->SetValue(2.0);
        EXPECT_EQ(out->IsDirty(), c.after != NeverDirty);
        // And a marking after that one, which finds nothing replaced.
        out->GetValue();
        node->In()->SetValue(3.0);
        EXPECT_EQ(out->IsDirty(), c.after != NeverDirty);
    }
}

TEST_F(SceneGraphTest, NodeMarkDirtyFalseClearsOnlyTheNodeFlag)
{
    CountingNode* node = AddCountingNode();
    ASSERT_TRUE(node->Out()->IsDirty());
    node->MarkDirty(false);
    EXPECT_FALSE(node->IsDirty());
    EXPECT_TRUE(node->Out()->IsDirty());
}

TEST_F(SceneGraphTest, AddingAnAttributeUnderAnExistingNameReplacesIt)
{
    CountingNode* node = AddCountingNode();
    auto replacement = CreateAttribute<int>("In", Input, FromInputs, node, true, 4);
    node->AddAttribute(replacement);
    EXPECT_EQ(node->GetAttribute("In"), replacement.get());
    EXPECT_EQ(node->GetAttributeAs<double>("In"), nullptr);
    EXPECT_EQ(node->GetAttribute("Missing"), nullptr);
}

// A counting node that settles the base's look-ups as a node class made by the hundred does,
// after replacing one of the base's attributes in its constructor when asked to.
class SettlingNode : public CountingNode {
public:
    explicit SettlingNode(const char* replaced)
    {
        if (replaced)
            AddStringAttribute(AttributeName(std::string(replaced)), std::string(replaced) == "Self" ? Output : Input,
                               FromInputs, true, "replaced");
        SettleBaseAttributes();
    }
};

TEST_F(SceneGraphTest, SettledNodeFirstUpdateWritesItsUuidIntoSelf)
{
    struct Case {
        const char* label;
        const char* replaced;   // base attribute the class replaces before it settles, or null
        const char* selfBefore; // text written into Self before the first update, or null
    };
    const Case cases[] = {
        {"as made", nullptr, nullptr},
        {"Self written before the first update", nullptr, "written"},
        {"Self replaced by the class", "Self", nullptr},
        {"Name replaced by the class", "Name", nullptr},
        {"Self replaced, then written", "Self", "written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto* node = new SettlingNode(c.replaced);
        Graph->AddNode(node);
        if (c.selfBefore)
            node->Self()->SetValue(c.selfBefore);
        (void)node->GetAttributeAs<bool>("ForceUpdate")->GetValue();
        EXPECT_EQ(node->Updates, 1);
        EXPECT_EQ(node->Self()->GetValueNoUpdate(), node->GetUUID());
        EXPECT_FALSE(node->Self()->IsDirty());
        EXPECT_EQ(node->ForceUpdateAttribute(), node->GetAttributeAs<bool>("ForceUpdate"));
    }
}

} // namespace
} // namespace TAVO::Testing

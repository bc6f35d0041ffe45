// Commit and revert, and one typed pass over every attribute value type.
#include "SceneGraphFixture.h"
#include "ValueSamples.h"

#include <algorithm>
#include <random>

namespace TAVO::Testing {

using namespace SG;
namespace {

// The primary template is only declared, so an argument that isn't a TypeList fails to compile.
// The specialization below unpacks the list into ::testing::Types, the form TYPED_TEST_SUITE
// takes, so a type added to AttributeValueTypeList is tested here without further listing and
// needs its own Samples<T>.
template <class List>
struct ToGTestTypes;
template <class... Ts>
struct ToGTestTypes<TypeList<Ts...>> {
    using type = ::testing::Types<Ts...>;
};
using AllValueTypes = ToGTestTypes<AttributeValueTypeList>::type;

// Empty because the typed test builds its own attribute; the fixture only carries T, which the
// test body sees as TypeParam.
template <class T>
class EveryValueType : public ::testing::Test {};
TYPED_TEST_SUITE(EveryValueType, AllValueTypes);

TYPED_TEST(EveryValueType, CommitThenRevertBringsBackTheCommittedValue)
{
    using T = TypeParam;
    // The two samples must differ, or the writes below would be no change and the revert would
    // prove nothing. A copy must equal its original, since the later checks compare stored values
    // with these samples. Both are asserted, so a poor sample stops the test here.
    const T a = Samples<T>::A();
    const T b = Samples<T>::B();
    ASSERT_FALSE(ValueTraits<T>::Equal(a, b));
    ASSERT_TRUE(ValueTraits<T>::Equal(a, T(a)));

    // Built holding b, so the first write of a is a change and returns true, while the second
    // writes what is already held and returns false.
    SGAttribute<T> attribute("v", Output, FromInputs, nullptr, true, b);
    EXPECT_TRUE(attribute.SetValue(a));
    EXPECT_FALSE(attribute.SetValue(a));
    attribute.Commit(false);
    EXPECT_TRUE(attribute.SetValue(b));
    // By now b is current and a is committed, so the value can only come back from the committed
    // side.
    attribute.Revert();
    EXPECT_TRUE(ValueTraits<T>::Equal(attribute.GetValueNoUpdate(), a));
    EXPECT_TRUE(ValueTraits<T>::Equal(attribute.GetValue(), a));
}

TEST(CommitRevert, PlainCommitCopiesTheInfoBlockButNotAnUnchangedValue)
{
    SGAttribute<int> attribute("v", Output, FromInputs, nullptr, true, 1);
    auto destination = std::make_shared<SGAttribute<int>>("d", Input, FromInputs, nullptr, true, 0);
    // The 2 differs from the constructed 1 and so is waiting to be committed. AddDestination
    // commits before it appends: the committed side then has value 2 and no destination, and the
    // explicit commit below raises its list from 0 entries to 1.
    attribute.SetValue(2);
    attribute.AddDestination(destination); // a plain commit first, then the new destination
    EXPECT_EQ(attribute.GetCommittedValue(), 2);
    EXPECT_EQ(attribute.GetCommittedInfo().DestinationUUIDs.size(), 0u);
    attribute.Commit(false);
    EXPECT_EQ(attribute.GetCommittedInfo().DestinationUUIDs.size(), 1u);
    EXPECT_EQ(attribute.GetCommittedInfo(), attribute.GetInfo());
    EXPECT_FALSE(attribute.IsChanged());
    // After the commit both look-ups are pending, even though AddDestination was handed the
    // destination object itself.
    EXPECT_TRUE(attribute.NeedsSourceLookup());
    EXPECT_TRUE(attribute.NeedsDestinationLookup());
}

// Reaches the current block's fields that no public setter writes.
struct InfoProbe : SGAttribute<int> {
    using SGAttribute<int>::SGAttribute;
    // Gives the live block, not a copy, so a write through it bypasses the setters and reaches the
    // committed block only by a commit.
    AttributeInfo& MutableInfo() { return this->Info; }
};

TEST(CommitRevert, ACommitTakesEveryFieldOfTheInfoBlock)
{
    InfoProbe attribute("v", Input, FromInputs, nullptr, false, 1);
    // Each field away from its value of the step before, the lists and texts from empty to full and back.
    // (The destination texts change only through their own calls; the test below follows them.)
    const auto fill = [&](int step) {
        // Odd steps fill the texts and lists, even steps empty them. HubCount takes the step
        // number and UUID a fresh value, so these two differ at every step and not just between
        // odd and even.
        AttributeInfo& info = attribute.MutableInfo();
        const bool odd = step % 2 == 1;
        info.Direction = odd ? Output : Input;
        info.Policy = odd ? NeverDirty : AlwaysDirty;
        info.Dirty = !odd;
        info.IsUndoable = odd;
        info.IsHubGenerated = odd;
        info.HubCount = step;
        // The long name is past std::string's usual inline storage, so the commit has to handle a
        // change between short and long text in both directions.
        info.Name = odd ? "AnAttributeNamePastTheInlineRoom" : "v";
        info.UUID = QUuid::createUuid();
        info.SourceUUID = odd ? QUuidToString(QUuid::createUuid()) : std::string();
        info.AuxTexts = odd ? std::vector<std::string>{"aux", std::string(40, 'a')} : std::vector<std::string>{};
        info.attachednodeuuid = odd ? QUuidToString(QUuid::createUuid()) : std::string();
        info.HubUUID = odd ? QUuid::createUuid() : QUuid();
    };
    // Four steps run each direction twice: 1 and 3 go from empty to full, 2 and 4 back. A field
    // the commit left behind would keep its previous value and make the blocks unequal, provided
    // the block's equality compares that field.
    for (int step = 1; step <= 4; ++step) {
        fill(step);
        attribute.CommitInfo();
        ASSERT_EQ(attribute.GetCommittedInfo(), attribute.GetInfo()) << "step " << step;
    }
}

TEST(CommitRevert, ForcedCommitCopiesTheValueEvenWhenUnchanged)
{
    SGAttribute<int> attribute("v", Output, FromInputs, nullptr, true, 1);
    attribute.SetValue(2);
    attribute.Commit(false);
    attribute.SetValue(3);
    attribute.Revert(); // current 2, Changed still set
    // The 3 was never committed, so the revert has put 2 back. With Changed still set, this plain
    // commit stores the current value again, which must be 2 and not the abandoned 3.
    attribute.Commit(false);
    EXPECT_EQ(attribute.GetCommittedValue(), 2);

    SGAttribute<int> other("w", Output, FromInputs, nullptr, true, 1);
    other.SetValue(5);
    other.Commit(false);
    // Only a forced commit takes a current value that was stored without the changed flag.
    other.SetValue(6);
    other.Commit(true);
    EXPECT_EQ(other.GetCommittedValue(), 6);
}

TEST(CommitRevert, RevertRestoresValueAndInfoBlockButKeepsChanged)
{
    SGAttribute<double> attribute("v", Input, FromInputs, nullptr, true, 1.0);
    auto destination = std::make_shared<SGAttribute<double>>("d", Input, FromInputs, nullptr, true, 0.0);
    // A copy taken before any write, to show below that the UUID comes through the commit and the
    // revert unaltered.
    const AttributeInfo constructed = attribute.GetInfo();
    attribute.SetValue(2.0);
    attribute.AddDestination(destination); // commits value 2 and the empty list first
    attribute.SetValue(3.0);
    attribute.Revert();
    EXPECT_EQ(attribute.GetValueNoUpdate(), 2.0);
    EXPECT_TRUE(attribute.GetInfo().DestinationUUIDs.empty());
    // Reverting doesn't count as committing: the flag raised by writing 3 survives, although the
    // value is back at the committed 2.
    EXPECT_TRUE(attribute.IsChanged());
    EXPECT_EQ(attribute.GetInfo().UUID, constructed.UUID);
    EXPECT_TRUE(attribute.NeedsDestinationLookup());
}

TEST(CommitRevert, NeverCommittedAttributeRevertsToItsConstructionState)
{
    SGAttribute<std::string> attribute("v", Input, FromInputs, nullptr, true, "start");
    const AttributeInfo constructed = attribute.GetInfo();
    attribute.SetValue("later");
    // The dirty flag is part of the info block, so whatever this call does to it must be undone by
    // the revert along with the value. Construction itself serves as the committed state until a
    // first commit.
    attribute.RefreshDirty();
    attribute.Revert();
    EXPECT_EQ(attribute.GetValueNoUpdate(), "start");
    EXPECT_EQ(attribute.GetInfo(), constructed);
    EXPECT_TRUE(attribute.IsDirty());
}

// The committed destination list follows every write of either list: a long mixed run of adds
// (each commits first), removals from anywhere, commits, reverts and archive reads is checked
// after every step against lists kept by hand.
TEST(CommitRevert, CommittedDestinationsFollowEveryChangeOfEitherList)
{
    SGAttribute<double> attribute("out", Output, FromInputs, nullptr, true, 0.0);
    std::vector<std::shared_ptr<SGAttribute<double>>> ends;
    // Only five ends for thousands of steps, so the same end is often added while already listed.
    // Duplicates are kept, one entry for each add.
    for (int i = 0; i < 5; ++i)
        ends.push_back(std::make_shared<SGAttribute<double>>("in", Input, FromInputs, nullptr, true, 0.0));
    // The model: what each of the attribute's two lists should hold, updated by hand in every case
    // below.
    std::vector<std::string> current;
    std::vector<std::string> committed;
    std::string archived;
    std::vector<std::string> archivedCurrent;
    std::vector<std::string> archivedCommitted;
    // A fixed seed, with the numbers taken by remainder and not through a distribution, gives the
    // same run with every standard library, so a reported step number can be reproduced.
    std::mt19937 random(7);
    for (int step = 0; step < 3000; ++step) {
        const auto& end = ends[random() % ends.size()];
        const std::string text = end->GetUUIDString();
        switch (random() % 9) {
        case 0:
        case 1:
        case 2:
            attribute.AddDestination(end);
            // Copied before the push, because AddDestination commits the old list first. From
            // current {a} and committed {}, adding b gives current {a, b} and committed {a}.
            committed = current;
            current.push_back(text);
            break;
        case 3: {
            const bool removed = attribute.RemoveDestination(end);
            // With duplicates, the first match alone goes: removing a from {a, b, a} leaves {b,
            // a}. The committed list stays as it was until the next commit.
            const auto found = std::find(current.begin(), current.end(), text);
            EXPECT_EQ(removed, found != current.end());
            if (found != current.end())
                current.erase(found);
            break;
        }
        case 4:
            attribute.Commit(false);
            committed = current;
            break;
        case 5:
            attribute.CommitInfo();
            committed = current;
            break;
        case 6:
            attribute.Revert();
            current = committed;
            break;
        case 7:
            // The archive carries both lists, so reading it back in case 8 restores the committed
            // one too, not just the current.
            archived = attribute.SerializeToString();
            archivedCurrent = current;
            archivedCommitted = committed;
            break;
        case 8:
            // Nothing has been archived yet, so this step leaves the attribute and the model
            // alone.
            if (archived.empty())
                break;
            attribute.DeserializeFromString(archived);
            current = archivedCurrent;
            committed = archivedCommitted;
            break;
        }
        ASSERT_EQ(attribute.GetInfo().DestinationUUIDs, current) << "step " << step;
        ASSERT_EQ(attribute.GetCommittedInfo().DestinationUUIDs, committed) << "step " << step;
    }
}

// A commit that follows one new destination appends its text alone; every other history (the
// committed list holding entries the current one lost, or more than one new) copies the range.
// Each history ends with a commit, after which both lists hold the given ends, in order.
TEST(CommitRevert, ACommitAfterOneNewDestinationEndsWithTheCurrentList)
{
    // The order matters: the loop below sorts steps with <= and gets an end's index by
    // subtraction, so AddC - AddA is 2 and RemoveB - RemoveA is 1. A new add or remove step must
    // stay within its own run, and the bound tested in the loop must move with it.
    enum Step { AddA, AddB, AddC, RemoveA, RemoveB, Commit, Revert };
    struct History {
        const char* name;
        std::vector<Step> steps;
        std::string ends; // the expected list, one letter per end
    };
    // In "the last one removed, then another", the lists are both ab after the commit, then
    // current a against committed ab. AddC first commits a, then makes the current list ac, and
    // the final commit has one text to append.
    const std::vector<History> histories = {
        {"first destination", {AddA, Commit}, "a"},
        {"one more after a commit", {AddA, Commit, AddB, Commit}, "ab"},
        {"each add commits the one before", {AddA, AddB, AddC, Commit}, "abc"},
        {"the last one removed, then another", {AddA, AddB, Commit, RemoveB, AddC, Commit}, "ac"},
        {"the first one removed, then another", {AddA, AddB, Commit, RemoveA, AddC, Commit}, "bc"},
        {"the only one removed, then another", {AddA, Commit, RemoveA, AddB, Commit}, "b"},
        {"reverted, then another", {AddA, Commit, AddB, Revert, AddC, Commit}, "ac"},
    };
    for (const History& history : histories) {
        // A new attribute for each history, so none starts with lists left by the one before.
        SGAttribute<double> attribute("out", Output, FromInputs, nullptr, true, 0.0);
        std::vector<std::shared_ptr<SGAttribute<double>>> ends;
        for (const std::string name : {"a", "b", "c"})
            ends.push_back(std::make_shared<SGAttribute<double>>(name, Input, FromInputs, nullptr, true, 0.0));
        for (const Step step : history.steps) {
            if (step <= AddC)
                attribute.AddDestination(ends[static_cast<std::size_t>(step - AddA)]);
            else if (step <= RemoveB)
                attribute.RemoveDestination(ends[static_cast<std::size_t>(step - RemoveA)]);
            else if (step == Commit)
                attribute.Commit(false);
            else
                attribute.Revert();
        }
        std::vector<std::string> expected;
        // Letters index the ends from 'a', so "ac" expects the UUID texts of ends 0 and 2, in that
        // order.
        for (const char letter : history.ends)
            expected.push_back(ends[static_cast<std::size_t>(letter - 'a')]->GetUUIDString());
        EXPECT_EQ(attribute.GetInfo().DestinationUUIDs, expected) << history.name;
        EXPECT_EQ(attribute.GetCommittedInfo().DestinationUUIDs, expected) << history.name;
    }
}

TEST(UndoRecords, DefaultsAndEquality)
{
    const UndoRedoOp op;
    EXPECT_EQ(op.diffop, Modify);
    EXPECT_EQ(op.type, 0);
    EXPECT_TRUE(op.uuid.empty());
    EXPECT_TRUE(op.payload.empty());
    // The records differ in the payload alone, so equality can't stop at operation, uuid and type.
    EXPECT_FALSE(UndoRedoOpEqual(UndoRedoOp{Delete, "u", 2, "a"}, UndoRedoOp{Delete, "u", 2, "b"}));
    // Equal first elements but different lengths must compare unequal; two empty vectors are
    // equal.
    EXPECT_FALSE(UndoRedoOpVectorEqual({op}, {op, op}));
    EXPECT_TRUE(UndoRedoOpVectorEqual({}, {}));

    // The same two entries are filed in opposite orders, and equality must not depend on that.
    // Changing one value under an existing key must then break it.
    LastNodeRedoState first;
    first.emplace("a", QByteArray("1"));
    first.emplace("b", QByteArray("2"));
    LastNodeRedoState second;
    second.emplace("b", QByteArray("2"));
    second.emplace("a", QByteArray("1"));
    EXPECT_TRUE(ValueTraits<LastNodeRedoState>::Equal(first, second));
    second["a"] = QByteArray("1x");
    EXPECT_FALSE(ValueTraits<LastNodeRedoState>::Equal(first, second));
}

} // namespace
} // namespace TAVO::Testing

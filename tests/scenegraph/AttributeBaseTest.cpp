// The attribute base: info block, UUID texts, connection ends, and the dirty rules.
#include "SceneGraphFixture.h"

#include "core/math/Mat4x4.h"
#include "scenegraph/attributes/RandomUuid.h"
#include "scenegraph/json/JsonDom.h"

#include <QJsonDocument>
#include <simdjson.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace TAVO::Testing {

using namespace SG;
namespace {

using DoubleAttr = SGAttribute<double>;

std::shared_ptr<DoubleAttr> Loose(AttributeDirection direction, DirtyPolicy policy = FromInputs)
{
    return std::make_shared<DoubleAttr>("a", direction, policy, nullptr, true, 1.0);
}

// The flags every read and dirty walk tests are kept beside the info block; each writer of the block
// must leave them saying what the block says, and the block read whole must carry the live dirty flag.
TEST(AttributeInfoFlags, FollowEveryWriterOfTheInfoBlock)
{
    // A blank attribute (input, never dirty, clean) whose block is then written as an output that is
    // always dirty, hub-generated, and dirty.
    const auto written = [](DoubleAttr& source) {
        source.SetValue(2.0);
        return source.SerializeToString();
    };
    const auto jsonRecord = [] {
        QJsonObject record = Loose(Input)->ToJson();
        record.insert("IsHubGenerated", true);
        return record;
    };
    struct Case {
        const char* name;
        std::function<void(DoubleAttr&)> write;
        AttributeDirection direction;
        DirtyPolicy policy;
        bool hub;
        bool dirty;
    };
    const std::vector<Case> cases = {
        {"DeserializeFromString",
         [&](DoubleAttr& a) {
             auto source = std::make_shared<DoubleAttr>("s", Output, AlwaysDirty, nullptr, true, 1.0);
             a.DeserializeFromString(written(*source));
         },
         Output, AlwaysDirty, false, true},
        {"StageDeserialize",
         [&](DoubleAttr& a) {
             // Staging takes bytes of the same attribute only: the source takes this one's UUID first.
             auto source = std::make_shared<DoubleAttr>("s", Output, AlwaysDirty, nullptr, true, 1.0);
             QJsonObject identity = a.ToJson();
             source->ReadFromJson(identity);
             a.StageDeserialize(written(*source))();
         },
         Output, AlwaysDirty, false, true},
        {"ReadFromJson", [&](DoubleAttr& a) {
             QJsonObject record = jsonRecord();
             a.ReadFromJson(record);
         }, Input, NeverDirty, true, false},
        {"ReadFromJsonForFile", [&](DoubleAttr& a) {
             QJsonObject record = jsonRecord();
             a.ReadFromJsonForFile(record);
         }, Input, NeverDirty, true, false},
        {"ReadFromJsonForPaste", [&](DoubleAttr& a) {
             QJsonObject record = jsonRecord();
             a.ReadFromJsonForPaste(record);
         }, Input, NeverDirty, true, false},
        {"ReadFromFileRecord", [&](DoubleAttr& a) {
             const std::string text = QJsonDocument(jsonRecord()).toJson(QJsonDocument::Compact).toStdString();
             simdjson::dom::parser parser;
             simdjson::dom::element root;
             ASSERT_EQ(parser.parse(text).get(root), simdjson::SUCCESS);
             a.ReadFromFileRecord(JsonDetail::DomValue(root));
         }, Input, NeverDirty, true, false},
    };
    for (const Case& c : cases) {
        DoubleAttr attribute("a", Input, NeverDirty, nullptr, true, 1.0);
        attribute.RefreshDirty();
        ASSERT_FALSE(attribute.IsDirty()) << c.name;
        c.write(attribute);
        EXPECT_EQ(attribute.GetDirection(), c.direction) << c.name;
        EXPECT_EQ(attribute.GetDirtyPolicy(), c.policy) << c.name;
        EXPECT_EQ(attribute.IsHubGenerated(), c.hub) << c.name;
        EXPECT_EQ(attribute.IsDirty(), c.dirty) << c.name;
        const AttributeInfo& info = attribute.GetInfo();
        EXPECT_EQ(info.Direction, c.direction) << c.name;
        EXPECT_EQ(info.Policy, c.policy) << c.name;
        EXPECT_EQ(info.IsHubGenerated, c.hub) << c.name;
        EXPECT_EQ(info.Dirty, c.dirty) << c.name;
    }

    // Revert takes the committed block's flags; a commit stores the live dirty flag in it.
    DoubleAttr attribute("a", Input, FromInputs, nullptr, true, 1.0);
    attribute.RefreshDirty(); // an unconnected input is clean
    attribute.Commit(true);
    EXPECT_FALSE(attribute.GetCommittedInfo().Dirty);
    attribute.MarkDirty();
    ASSERT_TRUE(attribute.IsDirty());
    EXPECT_TRUE(attribute.GetInfo().Dirty);
    attribute.Revert();
    EXPECT_FALSE(attribute.IsDirty());
    EXPECT_FALSE(attribute.GetInfo().Dirty);
}

TEST(AttributeUuidText, IsUpperCaseWithoutBracesAndReadsBack)
{
    const QUuid uuid = QUuid::createUuid();
    const std::string text = QUuidToString(uuid);
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text, QString::fromStdString(text).toUpper().toStdString());
    EXPECT_EQ(text.find('{'), std::string::npos);
    EXPECT_EQ(QUuidFromString(text), uuid);
    EXPECT_EQ(QUuidToString(QUuid()), "00000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(QUuidFromString("not a uuid").isNull());
}

// The text is QUuid's own form, digit for digit, for UUIDs with every nibble set.
TEST(AttributeUuidText, MatchesQtsTextForEveryDigit)
{
    for (const QUuid& uuid : {QUuid(0x01234567, 0x89AB, 0xCDEF, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10),
                              QUuid(0xFFFFFFFF, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF),
                              QUuid::createUuid()})
        EXPECT_EQ(QUuidToString(uuid), uuid.toString(QUuid::WithoutBraces).toUpper().toStdString());
}

// Each of the 16 bytes, in its place, with each of its 256 values (the others a distinct pattern):
// a digit pair written to the wrong place or from the wrong byte shows.
TEST(AttributeUuidText, EveryByteValueInEveryPlaceMatchesQtsText)
{
    for (int place = 0; place < 16; ++place) {
        for (int value = 0; value < 256; ++value) {
            std::array<std::uint8_t, 16> bytes;
            for (int k = 0; k < 16; ++k)
                bytes[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k == place ? value : 0x11 * k);
            const auto word = [&](int from, int count) {
                std::uint32_t w = 0;
                for (int k = from; k < from + count; ++k)
                    w = w << 8 | bytes[static_cast<std::size_t>(k)];
                return w;
            };
            const QUuid uuid(word(0, 4), static_cast<ushort>(word(4, 2)), static_cast<ushort>(word(6, 2)), bytes[8],
                             bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
            const std::string expected = uuid.toString(QUuid::WithoutBraces).toUpper().toStdString();
            ASSERT_EQ(QUuidToString(uuid), expected) << place << " " << value;
            ASSERT_EQ(UuidText(uuid), expected) << place << " " << value;
        }
    }
}

// Only the exact text a UUID is written as names it: the attribute registry is keyed by UUID and
// must answer a look-up by any other text (lower case, braces, a dash moved) as it always did,
// with nothing.
TEST(AttributeUuidText, OnlyTheExactTextReadsBackExactly)
{
    const QUuid uuid(0x01234567, 0x89AB, 0xCDEF, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10);
    const std::string text = QUuidToString(uuid);
    QUuid read;
    ASSERT_TRUE(ParseExactUuidText(text, read));
    EXPECT_EQ(read, uuid);
    for (const QUuid& other : {QUuid(), QUuid::createUuid(),
                               QUuid(0xFFFFFFFF, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF)}) {
        ASSERT_TRUE(ParseExactUuidText(QUuidToString(other), read));
        EXPECT_EQ(read, other);
    }
    const std::string refused[] = {
        "",
        "01234567-89ab-cdef-fedc-ba9876543210",   // lower case
        "{01234567-89AB-CDEF-FEDC-BA9876543210}", // braces
        "0123456789AB-CDEF-FEDC-BA9876543210-",   // dashes moved
        "01234567-89AB-CDEF-FEDC-BA987654321",    // one digit short
        "01234567-89AB-CDEF-FEDC-BA98765432100",  // one digit more
        "01234567-89AB-CDEF-FEDC-BA987654321G",   // not a digit
        "01234567-89AB-CDEF-FEDC BA9876543210",   // a space for a dash
    };
    for (const std::string& bad : refused) {
        QUuid untouched = uuid;
        EXPECT_FALSE(ParseExactUuidText(bad, untouched)) << bad;
        EXPECT_EQ(untouched, uuid) << bad;
    }
}

TEST(RandomUuids, AreVersionFourVariantOneAndDistinctAcrossThreads)
{
    constexpr int Threads = 4;
    constexpr int PerThread = 20000;
    std::vector<std::vector<QUuid>> drawn(Threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&drawn, t] {
            for (int i = 0; i < PerThread; ++i)
                drawn[t].push_back(NewRandomUuid());
        });
    }
    for (auto& worker : workers)
        worker.join();
    std::set<QUuid> all;
    for (const auto& list : drawn) {
        for (const QUuid& uuid : list) {
            ASSERT_EQ(uuid.version(), QUuid::Random);
            ASSERT_EQ(uuid.variant(), QUuid::DCE);
            all.insert(uuid);
        }
    }
    // Threads seeded alike would repeat each other's sequence.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(Threads * PerThread));
}

TEST_F(SceneGraphTest, NodesAndAttributesGetRandomUuids)
{
    CountingNode* node = AddCountingNode();
    EXPECT_EQ(QUuidFromString(node->GetUUID()).version(), QUuid::Random);
    EXPECT_EQ(node->In()->GetInfo().UUID.version(), QUuid::Random);
    EXPECT_NE(node->In()->GetInfo().UUID, node->Out()->GetInfo().UUID);
}

// A node's attributes lie together in memory it owns with them: one replaced while a holder keeps
// it, and one held when its node is gone, keep their names and values and take writes, while the
// memory freed meanwhile is made into other nodes' attributes.
// A node whose lists and map outgrow their first room many times over (they grow inside the
// node's own memory), with names filed in no order and some replaced: the outputs list, the
// inputs' evaluation and the map in name order stay right, and a copy of the map, as a deletion
// takes it, outlives the node and the nodes made over its memory.
TEST_F(SceneGraphTest, ANodeThatOutgrowsItsListsKeepsThemAndACopyOfItsMapOutlivesIt)
{
    auto node = std::make_unique<CountingNode>();
    std::mt19937 random(7);
    std::map<std::string, std::pair<double, bool>> expected; // value, output
    for (int k = 0; k < 300; ++k) {
        const std::string name = "Attribute" + std::to_string(random() % 220);
        const bool output = random() % 3 == 0;
        node->AddDoubleAttribute(name, output ? Output : Input, FromInputs, true, k * 0.5);
        expected[name] = {k * 0.5, output};
    }
    // Every output of the map is listed once, and nothing else.
    std::multiset<std::string> listed;
    for (SGBaseAttribute* output : node->GetOutputs())
        listed.insert(output->GetName());
    std::multiset<std::string> outputs;
    for (const auto& [name, attribute] : node->GetAttributes()) {
        if (attribute->GetDirection() == Output)
            outputs.insert(name);
    }
    EXPECT_EQ(listed, outputs);
    auto walked = expected.begin();
    for (const auto& [name, attribute] : node->GetAttributes()) {
        if (walked != expected.end() && name == walked->first) {
            EXPECT_EQ(attribute->GetDirection() == Output, walked->second.second) << name;
            EXPECT_EQ(node->StoredValueOf<double>(name), walked->second.first) << name;
            ++walked;
        }
    }
    EXPECT_EQ(walked, expected.end());

    const SGBaseNode::AttributeMap copy = node->GetAttributes();
    node.reset();
    std::vector<std::unique_ptr<CountingNode>> others;
    for (int k = 0; k < 40; ++k) {
        others.push_back(std::make_unique<CountingNode>());
        for (int a = 0; a < 30; ++a)
            others.back()->AddDoubleAttribute("Other" + std::to_string(a), Input, FromInputs, true, -1.0);
    }
    std::size_t found = 0;
    for (const auto& [name, attribute] : copy) {
        const auto at = expected.find(name);
        if (at == expected.end())
            continue;
        ++found;
        EXPECT_EQ(AttributeCast<double>(attribute.get())->GetValueNoUpdate(), at->second.first) << name;
    }
    EXPECT_EQ(found, expected.size());
}

TEST_F(SceneGraphTest, AttributesHeldPastTheirReplacementAndTheirNodeKeepTheirNamesAndValues)
{
    struct HeldText {
        std::shared_ptr<SGAttribute<std::string>> attribute;
        std::string name, value;
    };
    struct HeldNumber {
        std::shared_ptr<SGAttribute<double>> attribute;
        std::string name;
        double value;
    };
    std::vector<HeldText> texts;
    std::vector<HeldNumber> numbers;
    auto node = std::make_unique<CountingNode>();
    for (int round = 0; round < 40; ++round) {
        // "Label" is replaced every round (the old one is held only here); the numbers every fifth.
        const std::string text = "a text too long to lie inside the string, round " + std::to_string(round);
        node->AddStringAttribute("Label", Input, FromInputs, true, text);
        texts.push_back({std::dynamic_pointer_cast<SGAttribute<std::string>>(node->GetAttributes().at("Label")),
                         "Label", text});
        const std::string name = "Value" + std::to_string(round % 5);
        node->AddDoubleAttribute(name, Input, FromInputs, true, round * 1.5);
        numbers.push_back({std::dynamic_pointer_cast<SGAttribute<double>>(node->GetAttributes().at(name)), name,
                           round * 1.5});
    }
    EXPECT_EQ(node->GetAttributes().at("Label"), texts.back().attribute);
    EXPECT_EQ(node->StoredValueOf<double>("Value2"), 37 * 1.5);
    node.reset();
    std::vector<std::unique_ptr<CountingNode>> others;
    for (int k = 0; k < 60; ++k) {
        others.push_back(std::make_unique<CountingNode>());
        for (int a = 0; a < 20; ++a)
            others.back()->AddStringAttribute("Other" + std::to_string(a), Input, FromInputs, true,
                                              std::string(40, static_cast<char>('a' + a)));
    }
    for (HeldText& held : texts) {
        ASSERT_TRUE(held.attribute);
        EXPECT_EQ(held.attribute->GetName(), held.name);
        EXPECT_EQ(held.attribute->GetValueNoUpdate(), held.value);
        held.attribute->SetValue(held.value + " written");
        EXPECT_EQ(held.attribute->GetValueNoUpdate(), held.value + " written");
    }
    for (HeldNumber& held : numbers) {
        ASSERT_TRUE(held.attribute);
        EXPECT_EQ(held.attribute->GetName(), held.name);
        EXPECT_EQ(held.attribute->GetValueNoUpdate(), held.value);
        held.attribute->SetValue(-held.value - 1.0);
        EXPECT_EQ(held.attribute->GetValueNoUpdate(), -held.value - 1.0);
    }
}

TEST_F(SceneGraphTest, NewAttributeIsDirtyUnconnectedAndCommitted)
{
    CountingNode* node = AddCountingNode();
    const SGBaseAttribute* in = node->In();
    const AttributeInfo& info = in->GetInfo();
    EXPECT_TRUE(info.Dirty);
    EXPECT_TRUE(info.SourceUUID.empty());
    EXPECT_TRUE(info.DestinationUUIDs.empty());
    EXPECT_FALSE(info.IsHubGenerated);
    EXPECT_EQ(info.HubCount, 0);
    EXPECT_TRUE(info.HubUUID.isNull());
    EXPECT_EQ(info.attachednodeuuid, node->GetUUID());
    EXPECT_EQ(in->GetCommittedInfo(), info);
    EXPECT_EQ(in->GetOwnerNode(), node);
}

TEST_F(SceneGraphTest, ANewAttributesCommittedBlockIsItsCurrentBlockForEveryDirectionPolicyAndOwner)
{
    CountingNode* node = AddCountingNode();
    for (const AttributeDirection direction : {Input, Output}) {
        for (const DirtyPolicy policy : {FromInputs, AlwaysDirty, NeverDirty}) {
            for (const bool undoable : {false, true}) {
                for (SGBaseNode* owner : {static_cast<SGBaseNode*>(nullptr), static_cast<SGBaseNode*>(node)}) {
                    // A name past std::string's inline room, and a value type with a bulk value.
                    const SGAttribute<std::string> attribute("AnAttributeWithALongName", direction, policy, owner,
                                                             undoable, "value");
                    const AttributeInfo& info = attribute.GetInfo();
                    EXPECT_EQ(attribute.GetCommittedInfo(), info)
                        << direction << " " << policy << " " << undoable << " " << (owner != nullptr);
                    EXPECT_EQ(info.Direction, direction);
                    EXPECT_EQ(info.Policy, policy);
                    EXPECT_EQ(info.IsUndoable, undoable);
                    EXPECT_EQ(info.attachednodeuuid, owner ? node->GetUUID() : std::string());
                }
            }
        }
    }
}

TEST_F(SceneGraphTest, LookupsUseTheExactUuidText)
{
    CountingNode* node = AddCountingNode();
    const std::string uuid = node->In()->GetUUIDString();
    EXPECT_NE(Graph->GetAttributeByUUID(uuid), nullptr);
    EXPECT_EQ(Graph->GetAttributeByUUID(QString::fromStdString(uuid).toLower().toStdString()), nullptr);
    EXPECT_EQ(Graph->GetAttributeByUUID("{" + uuid + "}"), nullptr);
}

TEST_F(SceneGraphTest, UnresolvedSourceStaysCachedUntilLookupIsNeededAgain)
{
    auto probe = Loose(Input);
    auto later = std::make_shared<DoubleAttr>("later", Output, FromInputs, nullptr, true, 5.0);
    probe->SetSource(later); // names an attribute that is not registered yet
    EXPECT_EQ(probe->GetSource(), nullptr);
    Graph->RegisterAttribute(later);
    EXPECT_EQ(probe->GetSource(), nullptr); // cached miss
    probe->Commit(false);                  // sets the look-up flags again
    EXPECT_EQ(probe->GetSource(), later);
}

TEST_F(SceneGraphTest, DuplicateDestinationsAreKeptAndRemovedOneAtATime)
{
    CountingNode* up = AddCountingNode();
    CountingNode* down = AddCountingNode();
    auto out = Graph->GetAttributeByUUID(up->Out()->GetUUIDString());
    auto in = Graph->GetAttributeByUUID(down->In()->GetUUIDString());
    out->AddDestination(in);
    out->AddDestination(in);
    EXPECT_EQ(out->GetInfo().DestinationUUIDs.size(), 2u);
    EXPECT_EQ(out->GetDestinations().size(), 2u);
    EXPECT_TRUE(out->RemoveDestination(in));
    EXPECT_EQ(out->GetInfo().DestinationUUIDs.size(), 1u);
    auto stranger = Loose(Input);
    EXPECT_FALSE(out->RemoveDestination(stranger));
    EXPECT_EQ(out->GetInfo().DestinationUUIDs.size(), 1u);
}

TEST_F(SceneGraphTest, SetSourceCommitsButClearSourceCopiesOnlyTheInfoBlock)
{
    auto a = Loose(Input);
    auto source = Loose(Output);
    a->SetValue(2.0);
    ASSERT_TRUE(a->IsChanged());
    a->SetSource(source);
    EXPECT_FALSE(a->IsChanged());
    EXPECT_EQ(a->GetCommittedValue(), 2.0);
    EXPECT_TRUE(a->GetCommittedInfo().SourceUUID.empty());

    a->SetValue(3.0);
    a->ClearSource();
    EXPECT_TRUE(a->IsChanged());
    EXPECT_EQ(a->GetCommittedValue(), 2.0);
    EXPECT_EQ(a->GetCommittedInfo().SourceUUID, source->GetUUIDString());
    EXPECT_TRUE(a->GetInfo().SourceUUID.empty());
    EXPECT_TRUE(a->NeedsSourceLookup());
    EXPECT_TRUE(a->NeedsDestinationLookup());
}

// RefreshDirty and then MarkDirty for every policy and direction, with the upstream clean or dirty.
struct DirtyCase {
    DirtyPolicy Policy;
    AttributeDirection Direction;
    bool UpstreamDirty; // the source (input) or the owner's other input (output) is dirty
    bool AfterRefresh;
    bool AfterMark;
};

class DirtyPolicyTable : public SceneGraphTest, public ::testing::WithParamInterface<DirtyCase> {};

TEST_P(DirtyPolicyTable, RefreshAndMarkFollowThePolicy)
{
    const DirtyCase c = GetParam();
    auto* node = new CountingNode();
    node->AddDoubleAttribute("Probe", c.Direction, c.Policy, true, 0.0);
    Graph->AddNode(node);
    node->GetAttributeAs<std::string>("Name")->GetValue();
    node->In()->GetValue();
    CountingNode* upstream = AddCountingNode();
    auto* probe = node->GetAttribute("Probe");
    if (c.Direction == Input) {
        ASSERT_TRUE(Link(upstream->Out(), probe));
        upstream->Out()->GetValue();
        ASSERT_FALSE(upstream->Out()->IsDirty());
        if (c.UpstreamDirty)
            upstream->In()->SetValue(42.0); // marks the source dirty
    } else if (c.UpstreamDirty) {
        node->In()->MarkDirty();
    }
    probe->RefreshDirty();
    EXPECT_EQ(probe->IsDirty(), c.AfterRefresh);
    probe->MarkDirty();
    EXPECT_EQ(probe->IsDirty(), c.AfterMark);
}

INSTANTIATE_TEST_SUITE_P(PoliciesAndDirections, DirtyPolicyTable,
                         ::testing::Values(DirtyCase{FromInputs, Input, false, false, true},
                                           DirtyCase{FromInputs, Input, true, true, true},
                                           DirtyCase{FromInputs, Output, false, false, true},
                                           DirtyCase{FromInputs, Output, true, true, true},
                                           DirtyCase{AlwaysDirty, Input, false, true, true},
                                           DirtyCase{AlwaysDirty, Output, false, true, true},
                                           DirtyCase{NeverDirty, Input, true, false, false},
                                           DirtyCase{NeverDirty, Output, true, false, false}));

// A hub-made input, as the hub code creates it.
class HubInput : public SGAttribute<double> {
public:
    explicit HubInput(SGBaseNode* owner)
        : SGAttribute<double>("Hub", Input, FromInputs, owner, true, 0.0)
    {
        Info.IsHubGenerated = true;
        TakeFlagsFromInfo(false);
    }
};

TEST_F(SceneGraphTest, RefreshOfAnOutputIgnoresHubGeneratedInputs)
{
    CountingNode* node = AddCountingNode();
    node->Out()->GetValue();
    ASSERT_FALSE(node->Out()->IsDirty());
    auto hub = std::make_shared<HubInput>(node);
    node->AddAttribute(hub);
    ASSERT_TRUE(hub->IsDirty());
    node->Out()->RefreshDirty();
    EXPECT_FALSE(node->Out()->IsDirty());
}

// An attribute whose block holds a direction or a policy outside the enumerations, as a damaged
// record can leave it.
class OddFlags : public SGAttribute<double> {
public:
    OddFlags(SGBaseNode* owner, int direction, int policy)
        : SGAttribute<double>("Odd", Input, FromInputs, owner, true, 0.0)
    {
        Info.Direction = static_cast<AttributeDirection>(direction);
        Info.Policy = static_cast<DirtyPolicy>(policy);
        TakeFlagsFromInfo(false);
    }
};

// The walks test the direction and the policy as the rules read them: only Input marks its owner,
// any other direction carries the marking on to its destinations; a dirty read pulls from the
// source unless a direction bit other than bit 1 is set; any policy but AlwaysDirty and NeverDirty
// acts as FromInputs.
TEST_F(SceneGraphTest, DirectionsAndPoliciesOutsideTheEnumerationsFollowTheRules)
{
    struct Case {
        int Direction;
        int Policy;
        bool DirtyAfterMark;
        bool OwnerMarked;
        bool DestinationMarked;
        double Read; // the upstream output holds 1, then 6; the attribute starts at 0
    };
    const Case cases[] = {
        {0, 7, true, true, false, 6.0},  // an input; the policy acts as FromInputs
        {2, 0, true, false, true, 6.0},  // not an input, yet read as one
        {3, -1, true, false, true, 0.0}, // read as an output: its owner's update does not write it
        {2, NeverDirty, false, false, false, 1.0},
        {2, AlwaysDirty, true, false, false, 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.Direction << ", policy " << c.Policy);
        CountingNode* upstream = AddCountingNode();
        auto* owner = new CountingNode();
        auto odd = std::make_shared<OddFlags>(owner, c.Direction, c.Policy);
        owner->AddAttribute(odd);
        Graph->AddNode(owner);
        CountingNode* downstream = AddCountingNode();
        const auto out = Graph->GetAttributeByUUID(upstream->Out()->GetUUIDString());
        const auto in = Graph->GetAttributeByUUID(downstream->In()->GetUUIDString());
        ASSERT_TRUE(odd->SetSource(out) && out->AddDestination(odd));
        ASSERT_TRUE(in->SetSource(odd) && odd->AddDestination(in));
        // Flags settle one read later per dirty link upstream.
        for (int i = 0; i < 3; ++i) {
            upstream->Out()->GetValue();
            odd->GetValue();
            owner->Out()->GetValue();
            downstream->Out()->GetValue();
        }
        ASSERT_EQ(odd->IsDirty(), c.Policy == AlwaysDirty);
        ASSERT_FALSE(owner->Out()->IsDirty());
        // Only an always dirty source keeps its destination dirty.
        const bool downstreamDirty = downstream->In()->IsDirty();
        ASSERT_EQ(downstreamDirty, c.Policy == AlwaysDirty);

        upstream->In()->SetValue(5.0);
        EXPECT_EQ(odd->IsDirty(), c.DirtyAfterMark);
        EXPECT_EQ(owner->Out()->IsDirty(), c.OwnerMarked);
        EXPECT_EQ(downstream->In()->IsDirty(), downstreamDirty || c.DestinationMarked);
        EXPECT_EQ(downstream->Out()->IsDirty(), downstreamDirty || c.DestinationMarked);
        EXPECT_EQ(odd->GetValue(), c.Read);
    }
}

TEST_F(SceneGraphTest, MarkDirtyStopsAtAnAttributeAlreadyDirty)
{
    CountingNode* a = AddCountingNode();
    CountingNode* b = AddCountingNode();
    ASSERT_TRUE(Link(a->Out(), b->In()));
    b->Out()->GetValue();
    b->Out()->GetValue();
    ASSERT_FALSE(b->Out()->IsDirty());
    a->Out()->MarkDirty(); // a's output is clean after the reads: propagates
    EXPECT_TRUE(b->Out()->IsDirty());

    b->Out()->GetValue();
    b->Out()->GetValue();
    a->In()->MarkDirty();
    ASSERT_TRUE(a->In()->IsDirty());
    const bool downstreamBefore = b->In()->IsDirty();
    a->In()->MarkDirty(); // already dirty: nothing moves
    EXPECT_EQ(b->In()->IsDirty(), downstreamBefore);
}


// Look-ups by C-string names remember where they found a name; a buffer reused for another name,
// an unknown name and a value type that does not match must still get the map's answer.
TEST_F(SceneGraphTest, NameLookupsFollowTheTextNotTheBuffer)
{
    CountingNode* node = AddCountingNode();
    char name[8] = "In";
    EXPECT_EQ(node->GetAttribute(name), node->In());
    std::strcpy(name, "Out");
    EXPECT_EQ(node->GetAttribute(name), node->Out());
    std::strcpy(name, "Nope");
    EXPECT_EQ(node->GetAttribute(name), nullptr);
    std::strcpy(name, "In");
    EXPECT_EQ(node->GetAttribute(name), node->In());
    EXPECT_EQ(node->GetAttributeAs<int>("In"), nullptr);
    EXPECT_EQ(node->GetAttributeAs<double>("In"), node->In());

    // A replaced attribute is found, not the one it replaced; a derived attribute class still casts.
    auto replacement = std::make_shared<SGAttribute<double>>("In", Input, FromInputs, node, true, 3.0);
    node->AddAttribute(replacement);
    EXPECT_EQ(node->GetAttributeAs<double>("In"), replacement.get());
    auto hub = std::make_shared<HubInput>(node);
    node->AddAttribute(hub);
    EXPECT_EQ(node->GetAttributeAs<double>("Hub"), hub.get());
}

TEST_F(SceneGraphTest, AnAttributeFindsItsOwnerOnlyWhileTheOwnerIsRegistered)
{
    CountingNode* node = AddCountingNode();
    ASSERT_EQ(node->In()->GetOwnerNode(), node);
    Graph->UnregisterNode(node);
    EXPECT_EQ(node->In()->GetOwnerNode(), nullptr);
    Graph->AddNode(node);
    EXPECT_EQ(node->In()->GetOwnerNode(), node);
    node->In()->SetAttachedNodeUUID("elsewhere");
    EXPECT_EQ(node->In()->GetOwnerNode(), nullptr);
    node->In()->SetAttachedNodeUUID(node->GetUUID());
    EXPECT_EQ(node->In()->GetOwnerNode(), node);
}

// An attribute keeps the owner it found while the registry's removal generation stands, so
// every change that can take a found entry away or point it elsewhere must advance it; adding a
// node under a new UUID must not (an import adds hundreds while their attributes ask for owners).
TEST(NodeRegistryTest, OnlyChangesThatCanTakeAFoundEntryAwayAdvanceTheRemovalGeneration)
{
    NodeRegistry registry;
    auto* first = reinterpret_cast<SGBaseNode*>(std::uintptr_t{0x1000});
    auto* second = reinterpret_cast<SGBaseNode*>(std::uintptr_t{0x2000});
    const struct {
        const char* change;
        std::function<void()> apply;
        bool advances;
    } changes[] = {
        {"insert a new UUID", [&] { registry.Insert("A", first); }, false},
        {"insert a second new UUID", [&] { registry.Insert("B", second); }, false},
        {"insert the same node again", [&] { registry.Insert("A", first); }, false},
        {"point an entry at another node", [&] { registry.Insert("A", second); }, true},
        {"erase an entry", [&] { registry.Erase("B"); }, true},
        {"take all entries", [&] { registry.TakeAll(); }, true},
        {"insert into the emptied registry", [&] { registry.Insert("A", first); }, false},
        {"clear", [&] { registry.Clear(); }, true},
    };
    for (const auto& [change, apply, advances] : changes) {
        const std::uint64_t generation = NodeRegistry::Generation();
        const std::uint64_t removals = NodeRegistry::RemovalGeneration();
        apply();
        EXPECT_GT(NodeRegistry::Generation(), generation) << change;
        EXPECT_EQ(NodeRegistry::RemovalGeneration() > removals, advances) << change;
    }
    EXPECT_EQ(registry.Size(), 0u);
}

// The registry's index finds nodes by views of the texts it holds itself: random insertions,
// re-pointings, erasures, moves and hand-overs, each with a text that dies right after the call,
// must leave every look-up and the ordered walk as a plain map of copied texts has them.
TEST(NodeRegistryTest, LookUpsAndTheOrderedWalkFollowAPlainMapThroughRandomChanges)
{
    std::mt19937 random(56);
    std::vector<std::string> texts;
    for (int i = 0; i < 40; ++i)
        texts.push_back(QUuidToString(QUuid::createUuid()));
    texts.push_back("A"); // short enough to live inside the string object itself
    const auto pick = [&] { return texts[std::uniform_int_distribution<std::size_t>(0, texts.size() - 1)(random)]; };
    const auto node = [&] { return reinterpret_cast<SGBaseNode*>(std::uintptr_t{0x1000} * (1 + random() % 5)); };

    NodeRegistry registry;
    std::map<std::string, SGBaseNode*> expected;
    for (int step = 0; step < 3000; ++step) {
        const unsigned what = random() % 100;
        if (what < 55) {
            SGBaseNode* to = node();
            const std::string text = pick();
            registry.Insert(std::string(text), to);
            expected[text] = to;
        } else if (what < 90) {
            const std::string text = pick();
            EXPECT_EQ(registry.Erase(std::string(text)), expected.erase(text) != 0) << step;
        } else if (what < 95) {
            NodeRegistry moved(std::move(registry));
            registry = std::move(moved);
        } else if (what < 98) {
            EXPECT_EQ(registry.TakeAll(), expected) << step;
            expected.clear();
        } else {
            registry.Clear();
            expected.clear();
        }
        ASSERT_EQ(registry.InUUIDOrder(), expected) << step;
        for (const std::string& text : texts) {
            const auto found = expected.find(text);
            ASSERT_EQ(registry.Find(text), found == expected.end() ? nullptr : found->second) << step << " " << text;
        }
    }
}

// The same through the index's growth: a scene's worth of nodes filed, a third of them erased
// (their runs closing up behind them) and filed again under other nodes, as an import and its undo do.
TEST(NodeRegistryTest, ThousandsOfNodesGrowTheIndexAndErasuresLeaveEveryOtherLookUp)
{
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i)
        texts.push_back(QUuidToString(QUuid::createUuid()));
    const auto node = [](std::size_t i) { return reinterpret_cast<SGBaseNode*>(std::uintptr_t{0x1000} * (i + 1)); };
    NodeRegistry registry;
    for (std::size_t i = 0; i < texts.size(); ++i)
        registry.Insert(std::string(texts[i]), node(i));
    for (std::size_t i = 0; i < texts.size(); i += 3)
        ASSERT_TRUE(registry.Erase(texts[i])) << i;
    for (std::size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(registry.Find(texts[i]), i % 3 == 0 ? nullptr : node(i)) << i;
    for (std::size_t i = 0; i < texts.size(); i += 3)
        registry.Insert(std::string(texts[i]), node(i + 7));
    for (std::size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(registry.Find(texts[i]), node(i % 3 == 0 ? i + 7 : i)) << i;
    EXPECT_EQ(registry.Size(), texts.size());
    EXPECT_EQ(registry.Find("not a registered text"), nullptr);
}

TEST_F(SceneGraphTest, AnOwnerFoundStaysTheAnswerWhileOtherNodesComeAndGo)
{
    CountingNode* node = AddCountingNode();
    SGAttribute<double>* in = node->In();
    ASSERT_EQ(in->GetOwnerNode(), node);
    // Nodes added after the owner was found, and one of them removed again.
    CountingNode* later = AddCountingNode();
    EXPECT_EQ(in->GetOwnerNode(), node);
    EXPECT_EQ(later->In()->GetOwnerNode(), later);
    Graph->UnregisterNode(later);
    EXPECT_EQ(in->GetOwnerNode(), node);
    EXPECT_EQ(later->In()->GetOwnerNode(), nullptr);
    // An attribute that asked before its owner was registered finds it once it is.
    Graph->UnregisterNode(node);
    EXPECT_EQ(in->GetOwnerNode(), nullptr);
    AddCountingNode();
    EXPECT_EQ(in->GetOwnerNode(), nullptr);
    Graph->AddNode(node);
    EXPECT_EQ(in->GetOwnerNode(), node);
    Graph->AddNode(later);
}

// Registering a node tells its attributes their owner, but only those attached to it: an
// attribute it files under another node's text (registered or not) still answers that text.
TEST_F(SceneGraphTest, RegisteringANodeVouchesOnlyForTheAttributesAttachedToIt)
{
    CountingNode* other = AddCountingNode();
    auto* node = new CountingNode();
    node->AddDoubleAttribute("Lent", Input, FromInputs, true, 0.0);
    node->AddDoubleAttribute("Stray", Input, FromInputs, true, 0.0);
    SGBaseAttribute* lent = node->GetAttribute("Lent");
    SGBaseAttribute* stray = node->GetAttribute("Stray");
    lent->SetAttachedNodeUUID(other->GetUUID());
    stray->SetAttachedNodeUUID(QUuidToString(QUuid::createUuid()));
    Graph->AddNode(node);
    EXPECT_EQ(node->In()->GetOwnerNode(), node);
    EXPECT_EQ(node->Out()->GetOwnerNode(), node);
    EXPECT_EQ(lent->GetOwnerNode(), other);
    EXPECT_EQ(stray->GetOwnerNode(), nullptr);
    // The owner it was told stands only until the registry loses a node.
    Graph->UnregisterNode(node);
    EXPECT_EQ(node->In()->GetOwnerNode(), nullptr);
    Graph->AddNode(node);
    EXPECT_EQ(node->In()->GetOwnerNode(), node);
}

// The owner is remembered while no node leaves the registry, so every writer of the owner's text
// must make the attribute look again; each case moves an attribute of `first` over to `second`
// without any change of the registry in between.
TEST_F(SceneGraphTest, EveryWriterOfTheOwnerTextMovesTheAttributeToItsNewOwner)
{
    CountingNode* first = AddCountingNode();
    CountingNode* second = AddCountingNode();
    const std::string secondText = second->GetUUID();
    SGAttribute<double>* in = first->In();
    // A record of `in` naming `second` as owner, for the readers of records and archives.
    const auto recordNamingSecond = [&] {
        QJsonObject record = in->ToJson();
        record.insert("attachednodeuuid", QString::fromStdString(secondText));
        return record;
    };
    const auto bytesNamingSecond = [&] {
        in->SetAttachedNodeUUID(secondText);
        std::string bytes = in->SerializeToString();
        in->SetAttachedNodeUUID(first->GetUUID());
        return bytes;
    };
    const std::vector<std::pair<const char*, std::function<void()>>> writers = {
        {"SetAttachedNodeUUID", [&] { in->SetAttachedNodeUUID(secondText); }},
        {"ReadFromJsonForFile", [&] {
             QJsonObject record = recordNamingSecond();
             in->ReadFromJsonForFile(record);
         }},
        {"ReadFromFileRecord", [&] {
             const std::string text = QJsonDocument(recordNamingSecond()).toJson(QJsonDocument::Compact).toStdString();
             simdjson::dom::parser parser;
             simdjson::dom::element root;
             ASSERT_EQ(parser.parse(text).get(root), simdjson::SUCCESS);
             in->ReadFromFileRecord(JsonDetail::DomValue(root));
         }},
        {"DeserializeFromString", [&] { in->DeserializeFromString(bytesNamingSecond()); }},
        {"StageDeserialize", [&] { in->StageDeserialize(bytesNamingSecond())(); }},
        {"Revert", [&] {
             in->SetAttachedNodeUUID(secondText);
             in->Commit(true);
             in->SetAttachedNodeUUID(first->GetUUID());
             ASSERT_EQ(in->GetOwnerNode(), first);
             in->Revert();
         }},
    };
    for (const auto& [name, write] : writers) {
        in->SetAttachedNodeUUID(first->GetUUID());
        ASSERT_EQ(in->GetOwnerNode(), first) << name;
        write();
        EXPECT_EQ(in->GetAttachedNodeUUID(), secondText) << name;
        EXPECT_EQ(in->GetOwnerNode(), second) << name;
    }
}

// Writes an output, then an input upstream (which marks this node's input dirty), then another output.
class MarksItselfWhileWriting : public SGBaseNode {
public:
    explicit MarksItselfWhileWriting(SGAttribute<double>* upstreamInput)
        : SGBaseNode(nullptr)
        , UpstreamInput(upstreamInput)
    {
        AddDoubleAttribute("In", Input, FromInputs, true, 0.0);
        AddDoubleAttribute("First", Output, FromInputs, true, 0.0);
        AddDoubleAttribute("Second", Output, FromInputs, true, 0.0);
    }
    int GetType() override { return 1; }
    void ReadInputs() override { Value = GetAttributeAs<double>("In")->GetValue(); }
    void Compute() override {}
    void WriteOutputs() override
    {
        GetAttributeAs<double>("First")->SetValue(Value + 1.0);
        UpstreamInput->SetValue(++Writes * 10.0);
        GetAttributeAs<double>("Second")->SetValue(Value + 2.0);
    }

    SGAttribute<double>* UpstreamInput;
    double Value = 0.0;
    int Writes = 0;
};

TEST_F(SceneGraphTest, AnInputMarkedDuringTheWriteStepKeepsTheLaterOutputsDirty)
{
    CountingNode* upstream = AddCountingNode();
    auto* node = new MarksItselfWhileWriting(upstream->In());
    Graph->AddNode(node);
    ASSERT_TRUE(Link(upstream->Out(), node->GetAttribute("In")));
    node->GetAttributeAs<double>("First")->GetValue();
    EXPECT_TRUE(node->GetAttribute("In")->IsDirty());
    EXPECT_TRUE(node->GetAttribute("Second")->IsDirty());
}

// Attributes that outlive their node (the undo history keeps them) stay whole and usable, in any
// order of release, beside one replaced under its name. (Under AddressSanitizer, memory of an
// attribute freed with its node, or taken back too early, is reported.)
TEST_F(SceneGraphTest, AttributesOutliveTheirNodeInAnyOrderOfRelease)
{
    std::vector<std::shared_ptr<SGBaseAttribute>> kept;
    auto* node = new CountingNode();
    // Many attributes of several sizes, as a node that allocates them together would spread them.
    for (int i = 0; i < 120; ++i) {
        const std::string name = "Extra" + std::to_string(i);
        if (i % 3 == 0)
            node->AddMat4x4Attribute(name, Input, FromInputs, true, Math::Mat4x4());
        else if (i % 3 == 1)
            node->AddStringAttribute(name, Input, FromInputs, true, std::string(100, static_cast<char>('a' + i % 26)));
        else
            node->AddDoubleAttribute(name, Output, FromInputs, true, i);
    }
    node->AddDoubleAttribute("Extra2", Output, FromInputs, true, -2.0); // replaces the first Extra2
    for (const auto& [name, attribute] : node->GetAttributes())
        kept.push_back(attribute);
    Graph->AddNode(node);
    Graph->UnregisterNode(node);
    delete node;

    const auto check = [&](std::size_t from, std::size_t step) {
        for (std::size_t k = from; k < kept.size(); k += step) {
            SGBaseAttribute* attribute = kept[k].get();
            if (!attribute)
                continue;
            const std::string name = attribute->GetName();
            SCOPED_TRACE(name);
            if (name.rfind("Extra", 0) != 0)
                continue;
            if (auto* text = AttributeCast<std::string>(attribute)) {
                const int i = std::stoi(name.substr(5));
                EXPECT_EQ(text->GetValue(), std::string(100, static_cast<char>('a' + i % 26)));
            } else if (auto* number = AttributeCast<double>(attribute)) {
                EXPECT_EQ(number->GetValue(), name == "Extra2" ? -2.0 : std::stoi(name.substr(5)));
            } else if (auto* matrix = AttributeCast<Math::Mat4x4>(attribute)) {
                Math::Mat4x4 moved;
                moved.m[12] = static_cast<double>(k);
                matrix->SetValue(moved);
                EXPECT_EQ(matrix->GetValue().m[12], static_cast<double>(k));
            }
        }
    };
    check(0, 1);
    for (std::size_t k = 0; k < kept.size(); k += 2)
        kept[k].reset();
    check(1, 2);
    for (std::size_t k = kept.size(); k-- > 0;)
        kept[k].reset();
}

} // namespace
} // namespace TAVO::Testing

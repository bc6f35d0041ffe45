// JSON records of attributes: the full, copy and brief records, their readers, and setting values
// from a record's "Value".
#include "JsonTestSupport.h"
#include "SceneGraphFixture.h"
#include "ValueSamples.h"

#include "scenegraph/attributes/AttributeValueTypes.h"

#include <QCborValue>

namespace TAVO::Testing {

using namespace SG;
namespace {

// Checks the JSON forms of an attribute and the functions that read them back. A typed test sends
// each type of AttributeValueTypeList through the full, copy and brief records, then through the
// file and paste readers. The remaining tests pin exact texts, the handling of missing or odd
// fields, pasting onto a connected input, and absolute or relative value changes. The readers
// share one habit that the tests rely on: they take a modifiable object and may add missing keys
// to it.
template <class T>
std::shared_ptr<SGAttribute<T>> Loose(const T& value, std::string name = "a", DirtyPolicy policy = FromInputs)
{
    return std::make_shared<SGAttribute<T>>(std::move(name), Input, policy, nullptr, true, value);
}

// QJsonObject returns its keys sorted, so the expected lists are in that order, capitals before
// lower case, whatever order the writer used.
std::vector<std::string> Keys(const QJsonObject& record)
{
    std::vector<std::string> keys;
    for (const QString& key : record.keys())
        keys.push_back(key.toStdString());
    return keys;
}

// The pointer serves only to deduce the value type and is not dereferenced. Both types are written
// as an empty array, so reading them back gives a default value.
constexpr bool CarriesNoValue(const auto* attribute)
{
    using T = typename std::remove_pointer_t<decltype(attribute)>::ValueType;
    return std::is_same_v<T, UndoRedoOp> || std::is_same_v<T, std::vector<UndoRedoOp>>;
}

template <class T>
class AttributeJsonTyped : public ::testing::Test {};

// Unpacks the TypeList into the type list GoogleTest expects. A type added to
// AttributeValueTypeList is thus tested as well and needs its own Samples.
template <class List>
struct ToGTest;
template <class... Ts>
struct ToGTest<TypeList<Ts...>> {
    using type = ::testing::Types<Ts...>;
};
TYPED_TEST_SUITE(AttributeJsonTyped, ToGTest<AttributeValueTypeList>::type);

TYPED_TEST(AttributeJsonTyped, RecordsWriteAndReadBack)
{
    using T = TypeParam;
    auto source = Loose<T>(Samples<T>::A(), "Src");
    auto target = Loose<T>(Samples<T>::B(), "Dst");

    QJsonObject record = source->ToJson();
    EXPECT_EQ(Keys(record), (std::vector<std::string>{"HubCount", "HubUUID", "IsHubGenerated", "IsUndoable", "Name", "UUID",
                                                      "Value", "ValueType", "attachednodeuuid"}));
    EXPECT_EQ(record["ValueType"].toString().toStdString(), JsonCodec<T>::Name);
    // The copy record leaves out UUID, ValueType and attachednodeuuid, the parts tied to this one
    // attribute.
    EXPECT_EQ(Keys(source->ToJsonForCopy()),
              (std::vector<std::string>{"HubCount", "HubUUID", "IsHubGenerated", "IsUndoable", "Name", "Value"}));
    EXPECT_EQ(Keys(source->ToJsonBrief()), (std::vector<std::string>{"Name", "Value"}));
    EXPECT_EQ(source->ToJsonBrief()["Value"], record["Value"]);
    EXPECT_EQ(source->GetJsonValue(), record["Value"]);

    target->ReadFromJsonForFile(record);
    // The file reader takes over the UUID but not the name, so the target stays "Dst".
    EXPECT_EQ(target->GetUUIDString(), source->GetUUIDString());
    EXPECT_EQ(target->GetName(), "Dst");
    T expected = CarriesNoValue(source.get()) ? T{} : Samples<T>::A();
    // This must be if constexpr, because the initialiser below compiles only for this one type.
    if constexpr (std::is_same_v<T, LastNodeRedoState>) // the sample's bytes are no packed object: {} comes back
        expected = {{"x", qCompress(QCborValue::fromJsonValue(QJsonObject()).toCbor(), -1)}};
    EXPECT_TRUE(SameValue(target->GetValueNoUpdate(), expected));

    auto pasted = Loose<T>(Samples<T>::B());
    QJsonObject copy = source->ToJsonForCopy();
    pasted->ReadFromJsonForPaste(copy);
    EXPECT_TRUE(SameValue(pasted->GetValueNoUpdate(), expected));
    // The copy record has no UUID, so the pasted attribute keeps the one it was created with.
    EXPECT_NE(pasted->GetUUIDString(), source->GetUUIDString());
}

TEST(AttributeJsonRecord, GoldenFullRecords)
{
    auto u = Loose<unsigned>(4294967295u, "u");
    u->SetAttachedNodeUUID("N");
    // Value is -1 because 4294967295 is written as a signed 32-bit number. The unset HubUUID
    // appears as all zeros without braces.
    EXPECT_EQ(Compact(u->ToJson()),
              "{\"HubCount\":0,\"HubUUID\":\"00000000-0000-0000-0000-000000000000\",\"IsHubGenerated\":false,"
              "\"IsUndoable\":true,\"Name\":\"u\",\"UUID\":\"" + u->GetUUIDString() + "\",\"Value\":-1,"
              "\"ValueType\":\"uint\",\"attachednodeuuid\":\"N\"}");
    auto f = Loose<float>(0.1f, "f");
    // The float is widened to double before writing, so the text shows what 0.1f really holds
    // rather than 0.1.
    EXPECT_EQ(Compact(f->ToJsonForCopy()),
              "{\"HubCount\":0,\"HubUUID\":\"00000000-0000-0000-0000-000000000000\",\"IsHubGenerated\":false,"
              "\"IsUndoable\":true,\"Name\":\"f\",\"Value\":0.10000000149011612}");
    EXPECT_EQ(Compact(f->ToJsonBrief()), "{\"Name\":\"f\",\"Value\":0.10000000149011612}");
    f->SetValue(2.0f);
    // SetValue has not been committed, so the committed value is still the original 0.1f.
    EXPECT_EQ(Compact(f->GetCommittedJsonValue()), "0.10000000149011612");
    EXPECT_EQ(Compact(Loose<std::vector<UndoRedoOp>>({UndoRedoOp{}})->ToJsonBrief()), "{\"Name\":\"a\",\"Value\":[]}");
}

TEST(AttributeJsonRecord, ReaderRules)
{
    auto attr = Loose<int>(5);
    const std::string ownUuid = attr->GetUUIDString();
    attr->SetAttachedNodeUUID("OWNER");

    // Missing keys are added as null, except "attachednodeuuid"; a missing UUID keeps the attribute's own.
    QJsonObject bare{{"Value", 3.7}, {"IsUndoable", true}};
    {
        LogCapture log;
        attr->ReadFromJsonForFile(bare);
        EXPECT_FALSE(log.Lines().empty());
    }
    // Four keys were added. Name and ValueType are not among them, although the record lacks those
    // too.
    EXPECT_EQ(Keys(bare), (std::vector<std::string>{"HubCount", "HubUUID", "IsHubGenerated", "IsUndoable", "UUID", "Value"}));
    EXPECT_TRUE(bare["HubCount"].isNull());
    EXPECT_EQ(attr->GetUUIDString(), ownUuid);
    EXPECT_EQ(attr->GetAttachedNodeUUID(), "OWNER");
    EXPECT_EQ(attr->GetValueNoUpdate(), 0); // 3.7 is not an int

    const QUuid other = QUuid::createUuid();
    QJsonObject odd{{"UUID", other.toString()}, // braces, lower case
                    {"IsUndoable", 1},
                    {"HubCount", 2.5},
                    {"HubUUID", "nonsense"},
                    {"Value", 9},
                    {"attachednodeuuid", ""}};
    attr->ReadFromJson(odd);
    // The braced, lower-case text is parsed and comes back in the QUuidToString form.
    EXPECT_EQ(attr->GetUUIDString(), QUuidToString(other));
    // The number 1 is not a JSON bool and reads as false. Likewise 2.5 is not whole and gives 0,
    // and the unreadable HubUUID becomes the null UUID.
    EXPECT_FALSE(attr->IsUndoable());
    EXPECT_EQ(attr->GetInfo().HubCount, 0);
    EXPECT_TRUE(attr->GetInfo().HubUUID.isNull());
    EXPECT_EQ(attr->GetValueNoUpdate(), 0); // not undoable: ReadFromJson leaves the value
    // ReadFromJson leaves the owner alone although the key is present; ReadFromJsonForFile below
    // takes it over, even when it is empty.
    EXPECT_EQ(attr->GetAttachedNodeUUID(), "OWNER");

    // With a real bool the attribute is undoable again, so this time the 9 is read; 3.0 is whole
    // and is accepted as 3.
    odd["IsUndoable"] = true;
    odd["HubCount"] = 3.0;
    attr->ReadFromJson(odd);
    EXPECT_EQ(attr->GetValueNoUpdate(), 9);
    EXPECT_EQ(attr->GetInfo().HubCount, 3);
    attr->ReadFromJsonForFile(odd);
    EXPECT_EQ(attr->GetAttachedNodeUUID(), "");

    // Matrices that are not whole keep the start value of the fresh value from the bad row on.
    auto m4 = Loose<Math::Mat4x4>(Samples<Math::Mat4x4>::A());
    QJsonObject rows{{"Value", Parse("[[2,0,0,0],[0,2,0,0],[0,0,2]]")}};
    m4->SetValueFromJson(rows);
    // The array has only three rows, the last with three numbers. The result is the default matrix
    // throughout: neither the 2s of the first two rows nor sample A remain.
    EXPECT_TRUE(m4->GetValueNoUpdate().Equals(Math::Mat4x4()));
}

// Pastes the record of one node's input onto the connected input of another. The value and the
// undoable flag are taken over; UUID, name, owner and source stay those of the target.
TEST_F(SceneGraphTest, PasteKeepsIdentityOwnerAndConnections)
{
    CountingNode* a = AddCountingNode();
    CountingNode* b = AddCountingNode();
    ASSERT_TRUE(Link(a->Out(), b->In()));
    SGAttribute<double>* in = b->In();
    // Taken before the paste, as a copy, so that the later checks have the old identity to compare
    // with.
    const AttributeInfo before = in->GetInfo();
    Graph->InitStorePoints();

    QJsonObject record = a->In()->ToJson();
    record["Value"] = 4.5;
    record["IsUndoable"] = false;
    record["Name"] = "Other";
    in->ReadFromJsonForPaste(record);

    EXPECT_EQ(in->GetUUIDString(), QUuidToString(before.UUID));
    EXPECT_EQ(in->GetName(), "In");
    EXPECT_EQ(in->GetAttachedNodeUUID(), before.attachednodeuuid);
    EXPECT_EQ(in->GetInfo().SourceUUID, before.SourceUUID);
    // The value arrives even though the record says not undoable; ReadFromJson would have skipped
    // it.
    EXPECT_EQ(in->GetValueNoUpdate(), 4.5);
    EXPECT_FALSE(in->IsUndoable());
    EXPECT_TRUE(Graph->GetNewlyModifiedAttribs().empty()); // pasted as not undoable
}

TEST(AttributeJsonValue, AbsoluteAndRelativeForms)
{
    auto d = Loose<double>(1.0);
    QJsonObject two{{"Value", 2}};
    d->SetValueFromJson(two);
    EXPECT_EQ(d->GetValueNoUpdate(), 2.0);
    QJsonObject none;
    d->SetValueFromJson(none);
    EXPECT_EQ(d->GetValueNoUpdate(), 0.0);
    // A missing Value sets the attribute to 0 and leaves the key behind in the record.
    EXPECT_TRUE(none.contains("Value"));

    auto i = Loose<int>(2147483647);
    QJsonObject one{{"Value", 1}};
    // The second argument selects subtraction and the third the absolute form. Both false means
    // adding, so the largest int plus 1 wraps to the smallest.
    i->ApplyJsonValue(one, false, false);
    EXPECT_EQ(i->GetValueNoUpdate(), -2147483647 - 1);
    i->ApplyJsonValue(one, true, true); // absolute ignores subtract
    EXPECT_EQ(i->GetValueNoUpdate(), 1);

    auto m = Loose<Math::Mat4x4>(Math::Mat4x4());
    QJsonObject identity{{"Value", Mat4x4ToJson(Math::Mat4x4())}};
    m->ApplyJsonValue(identity, false, false);
    // Matrices are added element by element, not multiplied: the corner becomes 1 + 1 = 2.
    EXPECT_EQ(m->GetValueNoUpdate().m[15], 2.0);

    auto b = Loose<bool>(true);
    QJsonObject yes{{"Value", true}};
    // For a bool, adding true gives false and subtracting true gives true, the same rule
    // ApplyValueDifference follows.
    b->ApplyJsonValue(yes, false, false);
    EXPECT_FALSE(b->GetValueNoUpdate());
    b->ApplyJsonValue(yes, true, false);
    EXPECT_TRUE(b->GetValueNoUpdate());

    // No combining rule: the value stays as it is.
    auto s = Loose<std::string>("abc");
    QJsonObject text{{"Value", "d"}};
    s->ApplyJsonValue(text, false, false);
    EXPECT_EQ(s->GetValueNoUpdate(), "abc");
    auto list = Loose<std::vector<std::string>>({"x"});
    QJsonObject listValue{{"Value", Parse("[1,\"y\"]")}};
    // Subtracting has no meaning for a list, so it stays {"x"}. Only the absolute call below
    // replaces it, and there the number 1 is dropped because it is not a string.
    list->ApplyJsonValue(listValue, true, false);
    EXPECT_EQ(list->GetValueNoUpdate(), std::vector<std::string>{"x"});
    list->ApplyJsonValue(listValue, true, true);
    EXPECT_EQ(list->GetValueNoUpdate(), std::vector<std::string>{"y"});
}

TEST(AttributeJsonPrint, BriefAndCommittedLines)
{
    auto d = Loose<double>(1.5, "");
    testing::internal::CaptureStdout();
    d->PrintAttribute();
    // The empty name leaves two spaces between "Att" and the colon.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Att  : {\n    \"Name\": \"\",\n    \"Value\": 1.5\n}\n\n");
    d->SetValue(2.5);
    testing::internal::CaptureStdout();
    d->PrintNameValue();
    d->PrintAttribute();
    const std::string both = testing::internal::GetCapturedStdout();
    EXPECT_NE(both.find("1.5"), std::string::npos);
    EXPECT_NE(both.find("2.5"), std::string::npos);
    // The committed 1.5 has to come before the current 2.5, in line with PrintNameValue being
    // called before PrintAttribute.
    EXPECT_LT(both.find("1.5"), both.find("2.5"));
}

} // namespace
} // namespace TAVO::Testing

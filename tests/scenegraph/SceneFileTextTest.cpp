// The scene file's text: the direct JSON writer (numbers and texts read back exactly as written, what
// JSON cannot hold is counted) and every value type's record, written as the save writes it, read
// back by the loader's simdjson reader and by the Qt reader.
#include "JsonTestSupport.h"
#include "SceneGraphFixture.h"
#include "ValueSamples.h"

#include "scenegraph/attributes/AttributeValueTypes.h"
#include "scenegraph/core/SceneFileParse.h"
#include "scenegraph/json/JsonTextWriter.h"

#include <QCborValue>

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

namespace TAVO::Testing {

using namespace SG;
namespace {

// One value written alone, then parsed by simdjson.
template <class Write>
JsonDetail::DomValue WrittenAndParsed(simdjson::dom::parser& parser, std::string& text, Write write)
{
    text.clear();
    JsonTextWriter out(text);
    write(out);
    simdjson::dom::element root;
    if (parser.parse(text).get(root) != simdjson::SUCCESS) {
        ADD_FAILURE() << "does not parse: " << text;
        return {};
    }
    return root;
}

TEST(JsonTextWriter, NumbersReadBackBitForBit)
{
    std::vector<double> doubles = {0.0, -0.0, 1.0, -1.5, 0.1, 1.0 / 3.0, 1e20, 1e-300, 5e-324, DBL_MAX, -DBL_MAX,
                                   9007199254740993.0, 123456789012345678.0, 2147483648.0, -136742926958265417728.0,
                                   18446744073709551616.0, 1e15, 999999999999999.0};
    std::vector<float> floats = {0.0f, -0.0f, 0.1f, 1e-45f, FLT_MAX, 16777217.0f, -2.25f, 3.4e-38f};
    std::mt19937_64 random(11);
    for (int i = 0; i < 20000; ++i) {
        const auto bits = random();
        const double d = std::bit_cast<double>(bits);
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        if (std::isfinite(d))
            doubles.push_back(d);
        if (std::isfinite(f))
            floats.push_back(f);
    }
    simdjson::dom::parser parser;
    std::string text;
    for (double d : doubles) {
        const JsonDetail::DomValue read = WrittenAndParsed(parser, text, [&](JsonTextWriter& out) { out.Double(d); });
        ASSERT_EQ(std::bit_cast<std::uint64_t>(JsonDetail::ToDouble(read)), std::bit_cast<std::uint64_t>(d)) << text;
        ASSERT_EQ(Parse(text).toDouble(), d) << text; // Qt reads the same value (without the sign of a zero)
    }
    for (float f : floats) {
        const JsonDetail::DomValue read = WrittenAndParsed(parser, text, [&](JsonTextWriter& out) { out.Float(f); });
        ASSERT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(JsonDetail::ToDouble(read))), std::bit_cast<std::uint32_t>(f))
            << text;
    }
    // A whole number written as an integer keeps every digit.
    const JsonDetail::DomValue big = WrittenAndParsed(parser, text, [](JsonTextWriter& out) { out.Int(-9007199254740993); });
    EXPECT_EQ(text, "-9007199254740993");
    EXPECT_EQ(big.Element.get_int64().value(), -9007199254740993);
}

TEST(JsonTextWriter, InfAndNaNBecomeNullAndAreCounted)
{
    std::string text;
    JsonTextWriter out(text);
    out.BeginArray();
    out.Double(1.5);
    out.Double(std::numeric_limits<double>::infinity());
    out.Float(-std::numeric_limits<float>::infinity());
    out.Double(std::nan(""));
    out.Double(-0.0);
    out.EndArray();
    EXPECT_EQ(text, "[1.5,null,null,null,-0.0]");
    EXPECT_EQ(out.NonFiniteCount(), 3u);
}

TEST(JsonTextWriter, TextsReadBackAsWrittenAndHoldNoSeparator)
{
    std::string every;
    for (int c = 0; c < 128; ++c)
        every += static_cast<char>(c);
    const std::vector<std::string> texts = {"", "plain", "a;b;;", "quote \" and \\ backslash", "\xC3\xA9\xE6\xBC\xA2 \xF0\x9F\x99\x82",
                                            every};
    simdjson::dom::parser parser;
    std::string text;
    for (const std::string& t : texts) {
        const JsonDetail::DomValue read = WrittenAndParsed(parser, text, [&](JsonTextWriter& out) { out.String(t); });
        EXPECT_EQ(text.find(';'), std::string::npos) << text;
        EXPECT_EQ(JsonDetail::ToStdString(read), t);
        EXPECT_EQ(Parse(text).toString().toStdString(), t);
    }
}

TEST(JsonTextWriter, QtValuesAreWrittenAsQtWritesThem)
{
    const QJsonValue value = Parse(R"({"b":[1,-2,2.5,"x;y",null,true,{"z":[]}],"a":{},"C":1e+20,"d":-7e-05})");
    std::string text;
    JsonTextWriter out(text);
    out.Value(value);
    QByteArray qt = QByteArray::fromStdString(Compact(value));
    qt.replace(";", "\\u003b");
    EXPECT_EQ(text, qt.toStdString());
}

template <class T>
class FileRecordTyped : public ::testing::Test {};

// The loader parses the records at once after walking the layout; of several faults it still names
// the first in the text, in the words of the Qt reader.
TEST(SceneFileParse, FirstFaultInTheTextIsTheOneNamed)
{
    const struct {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"{\"a\":1};2\n{};{};1\n{};", ""},
        {"[1];2\n{};{};1\n{};", "the header is damaged or missing"},
        {"{};2\n{};[2];1\n{};", "node record 2 is damaged or missing"},
        {"{};2\n{};{x;1\n{};", "node record 2 is damaged or missing"},
        {"{};2\n{};nope;\n", "node record 2 is damaged or missing"}, // before the missing count
        {"{};2\n{};{};\n", "the connection count is missing"},
        {"{};2\n{};{};1\n{}", "connection record 1 is damaged or missing"},
        {"{};2\n{};{};1\n{};x", "the file carries unexpected data after its last record"},
        {"{};9\n{};", "the file announces more node records than it holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        SceneFile::ParsedScene parsed;
        std::string error;
        EXPECT_EQ(SceneFile::ParseSceneText(std::string(c.Text), parsed, error), *c.Error == 0);
        EXPECT_EQ(error, c.Error);
        SceneFile::SceneRecords records;
        std::string qtError;
        SceneFile::SplitSceneText(c.Text, records, qtError);
        EXPECT_EQ(qtError, c.Error);
        if (*c.Error == 0) {
            EXPECT_EQ(parsed.Nodes.size(), 2u);
            EXPECT_EQ(parsed.Connections.size(), 1u);
            EXPECT_EQ(JsonDetail::ToInt(JsonDetail::Member(parsed.Header, "a")), 1);
        }
    }
}

template <class List>
struct ToGTest;
template <class... Ts>
struct ToGTest<TypeList<Ts...>> {
    using type = ::testing::Types<Ts...>;
};
TYPED_TEST_SUITE(FileRecordTyped, ToGTest<AttributeValueTypeList>::type);

// The record as the save writes it reads back as the value, by the loader and by the Qt reader (which
// older versions of the program open files with).
TYPED_TEST(FileRecordTyped, SavedRecordReadsBackByBothReaders)
{
    using T = TypeParam;
    auto source = std::make_shared<SGAttribute<T>>("Src", Input, FromInputs, nullptr, true, Samples<T>::A());
    SceneFile::SceneContent content;
    content.Header.emplace_back("RootUUID", "x");
    content.Nodes.push_back({"node", "Node", 1, true, {}});
    content.Nodes[0].Attributes.push_back(source->FileEntry());
    const std::string text = SceneFile::FormatSceneText(content);

    SceneFile::ParsedScene parsed;
    std::string error;
    ASSERT_TRUE(SceneFile::ParseSceneText(text, parsed, error)) << error;
    auto loaded = std::make_shared<SGAttribute<T>>("Dst", Input, FromInputs, nullptr, true, Samples<T>::B());
    // The value was decoded by the type the record names, which is the attribute's own.
    EXPECT_TRUE(loaded->TakeFileRecord(parsed.Nodes.at(0).Attributes.at(0)));

    SceneFile::SceneRecords records;
    ASSERT_TRUE(SceneFile::SplitSceneText(text, records, error)) << error;
    QJsonObject record = records.Nodes.at(0).value("attributes").toArray().at(0).toObject();
    const QJsonObject qtRecord = source->ToJson();
    EXPECT_EQ(record.keys(), qtRecord.keys());
    auto qt = std::make_shared<SGAttribute<T>>("Dst", Input, FromInputs, nullptr, true, Samples<T>::B());
    qt->ReadFromJsonForFile(record);

    T expected = std::is_same_v<T, UndoRedoOp> || std::is_same_v<T, std::vector<UndoRedoOp>> ? T{} : Samples<T>::A();
    if constexpr (std::is_same_v<T, LastNodeRedoState>) // the sample's bytes are no packed object: {} comes back
        expected = {{"x", qCompress(QCborValue::fromJsonValue(QJsonObject()).toCbor(), -1)}};
    for (auto* attribute : {loaded.get(), qt.get()}) {
        EXPECT_TRUE(SameValue(attribute->GetValueNoUpdate(), expected));
        EXPECT_EQ(attribute->GetUUIDString(), source->GetUUIDString());
        EXPECT_EQ(attribute->IsUndoable(), source->IsUndoable());
    }
}

} // namespace
} // namespace TAVO::Testing

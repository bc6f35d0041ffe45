// Malformed input for every JSON reader: a seeded mutator bends written values and records (wrong
// kinds, huge or negative counts and sizes, cut and repeated elements, flipped text bytes) and every
// value reader and attribute reader takes each result. Nothing may crash, read out of bounds
// (run under ASan) or allocate beyond what the input holds.
#include "JsonTestSupport.h"
#include "SceneGraphFixture.h"
#include "ValueSamples.h"

#include "scenegraph/attributes/AttributeValueTypes.h"
#include "scenegraph/json/FileRecords.h"
#include "scenegraph/json/JsonDom.h"

#include <sys/resource.h>

#include <chrono>
#include <random>

namespace TAVO::Testing {

using namespace SG;
namespace {

class JsonMutator {
public:
    explicit JsonMutator(std::uint32_t seed) : Random(seed) {}

    QJsonValue Mutate(const QJsonValue& value)
    {
        QJsonValue result = value;
        const int edits = 1 + Pick(3);
        for (int i = 0; i < edits; ++i)
            result = Pick(5) == 0 ? FlipText(result) : MutateNode(result, 0);
        return result;
    }

private:
    int Pick(int n) { return static_cast<int>(Random() % static_cast<std::uint32_t>(n)); }

    QJsonValue Interesting(int depth)
    {
        static const QJsonValue numbers[] = {0, -1, 1, 2.5, 3.0, 2147483647, -2147483647.0 - 1, 4294967295.0, 1e9, 1e300,
                                             -1e300, 16777217, 1e-300, 20};
        static const QJsonValue strings[] = {"", "x", "f////3icq6iAAQAZ0gSx", "AAAAA3icS0xKBgACTQEn", "%%%",
                                             "{6ba7b810-9dad-11d1-80b4-00c04fd430c8}",
                                             "00000000-0000-0000-0000-000000000000", "Replace"};
        switch (Pick(depth < 3 ? 7 : 5)) {
        case 0: return numbers[Pick(std::size(numbers))];
        case 1: return strings[Pick(std::size(strings))];
        case 2: return QJsonValue();
        case 3: return Pick(2) == 0;
        case 4: return QJsonArray();
        case 5: {
            QJsonArray a;
            const int n = Pick(5);
            for (int i = 0; i < n; ++i)
                a.append(Interesting(depth + 1));
            return a;
        }
        default: return QJsonObject{{"Value", Interesting(depth + 1)}};
        }
    }

    QJsonValue MutateNode(const QJsonValue& value, int depth)
    {
        if (value.isArray()) {
            QJsonArray a = value.toArray();
            const int choice = Pick(8);
            if (a.isEmpty() || choice == 0) {
                a.insert(a.isEmpty() ? 0 : Pick(static_cast<int>(a.size()) + 1), Interesting(depth));
            } else if (choice == 1) {
                a.removeAt(Pick(static_cast<int>(a.size())));
            } else if (choice == 2) {
                while (a.size() > 1 && Pick(2) == 0)
                    a.removeLast();
            } else if (choice == 3) {
                const qsizetype i = Pick(static_cast<int>(a.size()));
                a.insert(i, a.at(i));
            } else if (choice == 4) {
                a[Pick(static_cast<int>(a.size()))] = Interesting(depth);
            } else if (choice == 5) {
                a[0] = Interesting(depth); // counts and sizes sit in front
            } else {
                const qsizetype i = Pick(static_cast<int>(a.size()));
                a[i] = MutateNode(a.at(i), depth + 1);
            }
            return a;
        }
        if (value.isObject()) {
            QJsonObject o = value.toObject();
            const QStringList keys = o.keys();
            if (keys.isEmpty() || Pick(4) == 0)
                o.insert(QStringLiteral("Value"), Interesting(depth));
            else if (Pick(3) == 0)
                o.remove(keys[Pick(static_cast<int>(keys.size()))]);
            else {
                const QString key = keys[Pick(static_cast<int>(keys.size()))];
                o.insert(key, MutateNode(o.value(key), depth + 1));
            }
            return o;
        }
        return Interesting(depth);
    }

    // Byte edits of the JSON text; text that no longer parses leaves the value as it was.
    QJsonValue FlipText(const QJsonValue& value)
    {
        QByteArray text = QByteArray::fromStdString(Compact(value));
        const int flips = 1 + Pick(4);
        for (int i = 0; i < flips && !text.isEmpty(); ++i) {
            const char alphabet[] = "0123456789-.,[]{}\"e9";
            text[Pick(static_cast<int>(text.size()))] = alphabet[Pick(sizeof(alphabet) - 1)];
        }
        const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]");
        return doc.isArray() && doc.array().size() == 1 ? doc.array().at(0) : value;
    }

    std::mt19937 Random;
};

template <class T>
void ReadAs(const QJsonValue& json)
{
    T value{};
    JsonCodec<T>::Read(json, value);
    (void)JsonCodec<T>::Write(value); // and whatever came in can be written again
}

template <class... Ts>
void ReadWithEveryType(TypeList<Ts...>, const QJsonValue& json)
{
    (ReadAs<Ts>(json), ...);
}

// The scene-file loader reads a record's text with simdjson: it takes from it what the Qt reader
// takes from the same record.
template <class T>
void CompareFileReaders(const QJsonObject& record)
{
    const std::string text = Compact(record);
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    ASSERT_EQ(parser.parse(text).get(root), simdjson::SUCCESS) << text;
    auto qt = std::make_shared<SGAttribute<T>>("Fuzz", Input, FromInputs, nullptr, true, Samples<T>::B());
    auto dom = std::make_shared<SGAttribute<T>>("Fuzz", Input, FromInputs, nullptr, true, Samples<T>::B());
    QJsonObject copy = record;
    qt->ReadFromJsonForFile(copy);
    dom->ReadFromFileRecord(JsonDetail::DomValue(root));
    // As the loader's workers decode it: by the type the record names, read again as T where that
    // is another type.
    auto decoded = std::make_shared<SGAttribute<T>>("Fuzz", Input, FromInputs, nullptr, true, Samples<T>::B());
    SceneFile::AttributeRecord fields = SceneFile::DecodeAttributeFields(JsonDetail::DomValue(root), 0);
    SceneFile::DecodeAttributeValue(JsonDetail::ToStringView(JsonDetail::Member(root, "ValueType")),
                                    JsonDetail::Member(root, "Value"), fields);
    if (!decoded->TakeFileRecord(fields))
        decoded->ReadFromFileRecord(JsonDetail::DomValue(root));
    for (const auto& loaded : {dom, decoded}) {
        EXPECT_TRUE(SameValue(qt->GetValueNoUpdate(), loaded->GetValueNoUpdate())) << text;
        EXPECT_EQ(qt->IsUndoable(), loaded->IsUndoable()) << text;
        EXPECT_EQ(qt->IsHubGenerated(), loaded->IsHubGenerated()) << text;
        EXPECT_EQ(qt->GetHubUUIDString(), loaded->GetHubUUIDString()) << text;
    }
}

// Every attribute reader of T, on records made from one mutated value and on mutated whole records.
template <class T>
void FeedAttribute(JsonMutator& mutator, const QJsonValue& value, std::mt19937& random)
{
    auto attribute = std::make_shared<SGAttribute<T>>("Fuzz", Input, FromInputs, nullptr, true, Samples<T>::A());
    QJsonObject record = attribute->ToJson();
    record["Value"] = value;
    QJsonObject mutated = mutator.Mutate(record).toObject();
    for (QJsonObject* r : {&record, &mutated}) {
        CompareFileReaders<T>(*r);
        QJsonObject copy = *r;
        attribute->ReadFromJsonForFile(copy);
        copy = *r;
        attribute->ReadFromJson(copy);
        copy = *r;
        attribute->ReadFromJsonForPaste(copy);
        copy = *r;
        attribute->SetValueFromJson(copy);
        copy = *r;
        attribute->ApplyJsonValue(copy, random() & 1u, false);
        copy = *r;
        attribute->DiffAgainstJson(copy, random() & 1u);
        QJsonObject a;
        QJsonObject b;
        copy = *r;
        attribute->ChangedAgainstJson(copy, a, b);
        QJsonArray holder{*r};
        attribute->PrintChangeAgainstJson(holder[0]);
        QJsonObject half{{"Op", "Replace"}, {"Diff", r->value("Value")}};
        attribute->ApplyDiff(half);
    }
    (void)attribute->ToJson();
    (void)attribute->MakeDiff();
}

template <class... Ts>
void FuzzEveryType(TypeList<Ts...>, JsonMutator& mutator, std::mt19937& random, int rounds)
{
    auto one = [&]<class T>(T*) {
        const QJsonValue seeds[] = {JsonCodec<T>::Write(Samples<T>::A()), JsonCodec<T>::Write(Samples<T>::B())};
        for (int round = 0; round < rounds; ++round) {
            const QJsonValue value = mutator.Mutate(seeds[round % 2]);
            ReadWithEveryType(AttributeValueTypeList{}, value);
            FeedAttribute<T>(mutator, value, random);
        }
    };
    (one(static_cast<Ts*>(nullptr)), ...);
}

// What the peak may grow by while the readers run. Under AddressSanitizer freed blocks stay resident
// in its quarantine (256 MB by default) before they are reused, so that much is added there.
constexpr long AllowedGrowthKiB()
{
#if defined(__SANITIZE_ADDRESS__)
    return (256L + 256L) * 1024;
#else
    return 256L * 1024;
#endif
}

long PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(JsonFuzz, EveryReaderSurvivesMutatedInput)
{
    LogCapture quiet; // missing UUIDs are logged; keep them off the console
    testing::internal::CaptureStdout();
    const long before = PeakResidentKiB();
    const auto start = std::chrono::steady_clock::now();

    JsonMutator mutator(0x5eed0006u);
    std::mt19937 random(6);
    int passes = 0;
    // Bounded by passes and by time, so a slow (sanitised) build still ends quickly.
    while (passes < 4 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        FuzzEveryType(AttributeValueTypeList{}, mutator, random, 12);
        ++passes;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_GE(passes, 1);
    EXPECT_LT(PeakResidentKiB() - before, AllowedGrowthKiB()) << "a reader allocated far beyond its input";
}

} // namespace
} // namespace TAVO::Testing

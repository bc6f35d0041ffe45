// The FBX document records: ASCII text read and written back, the types numbers take from their
// records, damaged text refused with its line, and binary files that assimp reads as it reads the
// ASCII text they came from.
#include "importexport/fbxkit/FbxArrayPacker.h"
#include "importexport/fbxkit/FbxBinaryFile.h"
#include "importexport/fbxkit/FbxDocument.h"
#include "importexport/fbxkit/FbxKit.h"
#include "importexport/fbxkit/FbxKitExport.h"
#include "tests/importexport/FbxFileWriter.h"
#include "tests/importexport/PeerFixtures.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

namespace TAVO::Testing {

using FbxKit::FbxDocument;
using FbxKit::FbxProperty;
using FbxKit::FbxRecord;

namespace {

// Text with what assimp's writer leaves out: comments, bools, raw bytes, quotes, exponents, 64-bit
// numbers, empty blocks, records without values, and arrays whose type only their values tell.
const char* const HandWritten = R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXVersion: 7400 ; the version the file claims
	Creator: "a &quot;quoted&quot; tool"
}
FileId: "KOTC9/fOtZ+hVOEJeQDSjA=="
References:  {
}
Objects:  {
	Model: 123456789012, "Model::Spine::Upper", "LimbNode" {
		Version: 232
		Properties70:  {
			P: "Lcl Translation", "Lcl Translation", "", "A", 0, -1.5e-3, 2E+2
			P: "Visibility Inheritance", "Visibility Inheritance", "", "", 1
		}
		Shading: Y
		Culling: "CullingOff"
		Empty:
	}
	AnimationLayer: 7, "AnimLayer::", "" {
	}
	Video: 9, "Video::Tex", "Clip" {
		Content: "aGVsbG8="
		Odd: *3 {
			a: 1,
2,5000000000
		}
		Mixed: *2 {
			a: 1, -2.25
		}
	}
}
)";

std::string Describe(const aiScene& scene);

} // namespace

TEST(FbxDocumentTest, AsciiTextReadsBackEqualAfterWriting)
{
    const std::string character = SkinnedCharacterFbxText();
    ASSERT_FALSE(character.empty());
    for (const std::string& text : {character, std::string(HandWritten)}) {
        std::string error;
        const auto first = FbxKit::ParseFbxAscii(text, &error);
        ASSERT_TRUE(first) << error;
        const std::string written = FbxKit::WriteFbxAscii(*first);
        const auto second = FbxKit::ParseFbxAscii(written, &error);
        ASSERT_TRUE(second) << error << "\n" << written;
        EXPECT_TRUE(*first == *second) << written;
        EXPECT_EQ(FbxKit::WriteFbxAscii(*second), written);
    }
}

namespace {

// The property index of the record at path (names from the top) in the parsed text.
const FbxProperty* PropertyAt(const FbxDocument& document, const std::vector<std::string>& path, std::size_t index)
{
    const FbxRecord* record = document.FindRecord(path.front());
    for (std::size_t i = 1; record && i < path.size(); ++i)
        record = record->FindChild(path[i]);
    return record && index < record->properties.size() ? &record->properties[index] : nullptr;
}

FbxProperty FloatArrayOf(std::vector<float> values)
{
    return FbxProperty::FloatArray(values);
}

} // namespace

TEST(FbxDocumentTest, NumbersTakeTheTypeOfTheRecordTheyStandIn)
{
    const auto document = FbxKit::ParseFbxAscii(R"(
Objects: {
	Model: 5, "Model::Hips", "LimbNode" {
		Version: 232
		Properties70: {
			P: "Show", "bool", "", "", 1
			P: "Lcl Translation", "Lcl Translation", "", "A", 0, 1, 0
			P: "Stop", "KTime", "Time", "", 46186158000
			P: "Big", "int", "Integer", "", 5000000000
		}
		Shading: T
		Hidden: N
	}
	Deformer: 6, "SubDeformer::", "Cluster" {
		Indexes: *2 { a: 0,1 }
		Weights: *2 { a: 1,1 }
	}
	AnimationCurve: 8, "AnimCurve::", "" {
		Default: 0
		KeyTime: *2 { a: 0,46186158000 }
		KeyValueFloat: *1 { a: 0.1 }
		Other: *2 { a: 1, 5000000000 }
	}
}
Documents: { Document: 1, "", "Scene" { RootNode: 0 } }
Connections: { C: "OP", 8, 5, "d|X" }
Half: 0.5
Count: 3
Big: 5000000000
Content: "aGVsbG8="
)");
    ASSERT_TRUE(document);
    struct Case {
        std::vector<std::string> path;
        std::size_t index;
        FbxProperty expected;
    };
    const Case cases[] = {
        {{"Objects", "Model"}, 0, FbxProperty::Int64(5)},
        {{"Objects", "Model"}, 1, FbxProperty::String(std::string("Hips\0\x01Model", 11))},
        {{"Objects", "Model", "Version"}, 0, FbxProperty::Int32(232)},
        {{"Objects", "Model", "Properties70", "P"}, 4, FbxProperty::Int32(1)},
        {{"Objects", "Model", "Shading"}, 0, FbxProperty::Bool(true)},
        {{"Objects", "Model", "Hidden"}, 0, FbxProperty::Bool(false)},
        {{"Objects", "Deformer"}, 1, FbxProperty::String(std::string("\0\x01SubDeformer", 13))},
        {{"Objects", "Deformer", "Indexes"}, 0, FbxProperty::Int32Array({0, 1})},
        {{"Objects", "Deformer", "Weights"}, 0, FbxProperty::DoubleArray({1.0, 1.0})},
        {{"Objects", "AnimationCurve", "Default"}, 0, FbxProperty::Double(0.0)},
        {{"Objects", "AnimationCurve", "KeyTime"}, 0, FbxProperty::Int64Array({0, 46186158000})},
        {{"Objects", "AnimationCurve", "KeyValueFloat"}, 0, FloatArrayOf({0.1f})},
        {{"Objects", "AnimationCurve", "Other"}, 0, FbxProperty::Int64Array({1, 5000000000})},
        {{"Documents", "Document"}, 0, FbxProperty::Int64(1)},
        {{"Documents", "Document", "RootNode"}, 0, FbxProperty::Int64(0)},
        {{"Connections", "C"}, 1, FbxProperty::Int64(8)},
        {{"Connections", "C"}, 2, FbxProperty::Int64(5)},
        {{"Connections", "C"}, 3, FbxProperty::String("d|X")},
        {{"Half"}, 0, FbxProperty::Double(0.5)},
        {{"Count"}, 0, FbxProperty::Int32(3)},
        {{"Big"}, 0, FbxProperty::Int64(5000000000)},
        {{"Content"}, 0, FbxProperty::Raw("hello")},
    };
    for (const Case& c : cases) {
        const FbxProperty* found = PropertyAt(*document, c.path, c.index);
        ASSERT_TRUE(found) << c.path.back() << " " << c.index;
        EXPECT_TRUE(*found == c.expected) << c.path.back() << " " << c.index << ": type " << found->type << " instead of " << c.expected.type;
    }
    // The values of a "P" record take its type: a translation's whole numbers are doubles, a
    // KTime is 64-bit, and an int too large for 32 bits stays whole.
    const FbxRecord* properties = document->FindRecord("Objects")->FindChild("Model")->FindChild("Properties70");
    ASSERT_EQ(properties->children.size(), 4u);
    EXPECT_TRUE(properties->children[1].properties[5] == FbxProperty::Double(1.0));
    EXPECT_TRUE(properties->children[2].properties[4] == FbxProperty::Int64(46186158000));
    EXPECT_TRUE(properties->children[3].properties[4] == FbxProperty::Int64(5000000000));
}

namespace {

std::string NestedBlocks(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "A: {\n";
    return text;
}

} // namespace

TEST(FbxDocumentTest, DamagedTextGivesAnErrorNamingItsLine)
{
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"string not closed", "A: 1\nB: \"open", "line 2: a string is not closed"},
        {"block not closed", "A: {\n B: 1\n", "line 1: the block opened here is not closed"},
        {"stray brace", "A: 1\n}", "line 2: '}' closes no block"},
        {"no colon", "A: 1\nB 2", "line 2: expected a record name"},
        {"missing comma", "A: 1 2", "line 1: expected a record name"},
        {"trailing comma", "A: 1,\n}", "line 2: expected a value"},
        {"not a number", "A: 1, 2x", "line 1: '2x' in 'A' is not a number"},
        {"star without length", "A: * {a: 1}", "line 1: '*' is not followed by an array length"},
        {"bad length", "A: *x {\na: 1\n}", "line 1: '*x' is not an array length"},
        {"length disagrees", "A: *3 {\na: 1,2\n}", "line 2: the array of 'A' says 3 values but has 2"},
        {"array without list", "A: *1 {\n}", "line 1: the array of 'A' has no 'a:' list of values"},
        {"array without block", "A: *1\nB: 2", "line 1: the array of 'A' has no 'a:' list of values"},
        {"list without array", "A: *1 {\na: 1\na: 2\n}", "line 3: an 'a:' list belongs to no array of 'A'"},
        {"string in array", "A: *1 {\na: \"x\"\n}", "line 2: 'x' in the array of 'A' is not a number"},
        {"fraction in index array", "PolygonVertexIndex: *2 {\na: 0, 1.5\n}", "line 2: '1.5' in the array of 'PolygonVertexIndex' is not a whole number"},
        {"index out of range", "Indexes: *1 {\na: 5000000000\n}", "line 2: '5000000000' in the array of 'Indexes' is out of 32-bit range"},
        {"raw bytes not base64", "Content: \"*!\"", "line 1: the bytes of 'Content' are not base64"},
        {"too deep", NestedBlocks(300), "line 257: blocks are nested more than 256 deep"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(FbxKit::ParseFbxAscii(c.text, &error)) << c.name;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << ": " << error;
    }
}

TEST(FbxDocumentTest, CutOrScrambledTextNeverBreaksTheReader)
{
    const std::string text = SkinnedCharacterFbxText();
    ASSERT_FALSE(text.empty());
    // Every cut: either a document or an error with its line, never a crash.
    for (std::size_t length = 0; length < text.size(); length += 7) {
        std::string error;
        const auto document = FbxKit::ParseFbxAscii(std::string_view(text).substr(0, length), &error);
        if (!document) {
            EXPECT_EQ(error.rfind("line ", 0), 0u) << length << ": " << error;
        }
    }
    // Bytes replaced by the characters that matter to the syntax.
    std::mt19937 random(34);
    const char syntax[] = {'{', '}', '"', ',', ':', '*', ';', '\n', 'a', '9', '.', '\0'};
    for (int round = 0; round < 2000; ++round) {
        std::string scrambled = text;
        for (int change = 0; change < 3; ++change)
            scrambled[random() % scrambled.size()] = syntax[random() % sizeof syntax];
        std::string error;
        if (!FbxKit::ParseFbxAscii(scrambled, &error)) {
            EXPECT_FALSE(error.empty()) << round;
        }
    }
}

TEST(FbxDocumentTest, AssimpReadsTheBinaryFileAndTheRewrittenTextAsItReadsTheAsciiText)
{
    // Three sizes, so that arrays are stored plain, zlib-compressed whole, and compressed in pieces
    // joined into one stream (the vertex array of 161 x 161 points is over half a megabyte).
    for (const unsigned quadsAcross : {1u, 40u, 160u}) {
        const std::string text = SkinnedCharacterFbxText(quadsAcross);
        ASSERT_FALSE(text.empty());
        std::string error;
        const auto document = FbxKit::ParseFbxAscii(text, &error);
        ASSERT_TRUE(document) << error;
        const std::string binary = FbxKit::WriteFbxBinary(*document, &error);
        ASSERT_FALSE(binary.empty()) << error;
        ASSERT_GT(binary.size(), 27u + 16u);
        EXPECT_EQ(binary.compare(0, 23, std::string("Kaydara FBX Binary  \0\x1a\0", 23)), 0);
        std::uint32_t version = 0;
        std::memcpy(&version, binary.data() + 23, 4);
        EXPECT_EQ(version, 7400u);
        EXPECT_EQ(binary.substr(binary.size() - 16), std::string("\xf8\x5a\x8c\x6a\xde\xf5\xd9\x7e\xec\xe9\x0c\xe3\x75\x8f\x29\x0b", 16));
        // Our own reader gives the written document back, the arrays value for value.
        const auto reread = FbxKit::ParseFbxBinary(binary, &error);
        ASSERT_TRUE(reread) << error;
        EXPECT_EQ(FbxKit::WriteFbxAscii(*reread), FbxKit::WriteFbxAscii(*document)) << quadsAcross;

        Assimp::Importer fromText;
        const aiScene* ascii = fromText.ReadFileFromMemory(text.data(), text.size(), 0, "fbx");
        ASSERT_TRUE(ascii) << fromText.GetErrorString();
        ASSERT_EQ(ascii->mNumMeshes, 1u);
        EXPECT_EQ(ascii->mMeshes[0]->mNumBones, 2u);
        EXPECT_EQ(ascii->mNumAnimations, 1u);
        // The binary file, and the document's own ASCII text, read as assimp's text does.
        const std::string rewritten = FbxKit::WriteFbxAscii(*document);
        for (const std::string* file : {&binary, &rewritten}) {
            Assimp::Importer importer;
            const aiScene* read = importer.ReadFileFromMemory(file->data(), file->size(), 0, "fbx");
            ASSERT_TRUE(read) << importer.GetErrorString();
            EXPECT_EQ(Describe(*read), Describe(*ascii)) << quadsAcross << (file == &binary ? " binary" : " text");
        }
    }
}

TEST(FbxDocumentTest, ADocumentThatCannotBeWrittenAsBinaryGivesAnError)
{
    struct Case {
        const char* name;
        FbxRecord record;
        const char* error;
    };
    FbxProperty unknown = FbxProperty::Int32(1);
    unknown.type = 'Q';
    FbxProperty wideShort = FbxProperty::Int16(1);
    wideShort.integer = 40000;
    FbxProperty wideIndexes = FbxProperty::Int32Array({1});
    wideIndexes.integers.push_back(5000000000);
    // Far into an array large enough to be packed in pieces: the first value out of range is named.
    std::vector<std::int32_t> manyIndexes(200000, 7);
    FbxProperty wideLargeIndexes = FbxProperty::Int32Array(manyIndexes);
    wideLargeIndexes.integers[150000] = -5000000000;
    wideLargeIndexes.integers[190000] = 6000000000;
    const Case cases[] = {
        {"long name", FbxRecord(std::string(256, 'N')), "the record name"},
        {"int32 array in pieces out of range", FbxRecord("Indexes", {wideLargeIndexes}),
         "the value -5000000000 of 'Indexes' does not fit its type"},
        {"int16 out of range", FbxRecord("Short", {wideShort}), "the value 40000 of 'Short' does not fit its type"},
        {"int32 array out of range", FbxRecord("Indexes", {wideIndexes}), "the value 5000000000 of 'Indexes' does not fit its type"},
        {"unknown type", FbxRecord("Odd", {unknown}), "a property of 'Odd' has the unknown type 'Q'"},
    };
    for (const Case& c : cases) {
        FbxDocument document;
        document.AddRecord("Top").children.push_back(c.record);
        std::string error;
        EXPECT_TRUE(FbxKit::WriteFbxBinary(document, &error).empty()) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        error.clear();
        EXPECT_TRUE(FbxKit::WriteFbxBinaryFile(document, &error).runs.empty()) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

// Arrays of every type, from a few values to many more than one packed piece holds (so that pieces
// start inside the values and end on an uneven count), read back value for value.
TEST(FbxDocumentTest, ArraysOfEveryTypeAndSizeReadBackValueForValue)
{
    std::mt19937 random(7);
    for (const std::size_t count : {std::size_t(3), std::size_t(5000), std::size_t(300001)}) {
        std::vector<bool> bools(count);
        std::vector<std::int32_t> ints(count);
        std::vector<std::int64_t> longs(count);
        std::vector<float> floats(count);
        std::vector<double> doubles(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Runs of repeats and noise, so that both packers meet matches and literals.
            const std::uint32_t noise = (i / 64) % 2 ? random() : static_cast<std::uint32_t>(i / 64);
            bools[i] = noise % 3 == 0;
            ints[i] = static_cast<std::int32_t>(noise - (1u << 30)); // unsigned wraps; the cast is modular
            longs[i] = (static_cast<std::int64_t>(noise) << 31) - static_cast<std::int64_t>(i);
            floats[i] = static_cast<float>(noise) / 7.0f;
            doubles[i] = static_cast<double>(noise) / 3.0 - 1e9;
        }
        FbxDocument document;
        FbxRecord& top = document.AddRecord("Top");
        top.AddChild("Bools", {FbxProperty::BoolArray(bools)});
        top.AddChild("Ints", {FbxProperty::Int32Array(ints)});
        top.AddChild("Longs", {FbxProperty::Int64Array(longs)});
        top.AddChild("Floats", {FbxProperty::FloatArray(floats)});
        top.AddChild("Doubles", {FbxProperty::DoubleArray(doubles), FbxProperty::Int32Array(ints)});
        std::string error;
        const std::string binary = FbxKit::WriteFbxBinary(document, &error);
        ASSERT_FALSE(binary.empty()) << count << ": " << error;
        const auto reread = FbxKit::ParseFbxBinary(binary, &error);
        ASSERT_TRUE(reread) << count << ": " << error;
        EXPECT_TRUE(*reread == document) << count;
    }
}

// Arrays with the same values are packed once; each keeps its own count, bytes and, when its values
// cannot be written, an error that names its own record.
// Values that do not compress (random bits) are stored as they are: packing them would only have
// made the file larger.
TEST(FbxDocumentTest, ArraysThatPackingWouldNotShrinkAreStoredPlain)
{
    std::mt19937_64 random(11);
    std::vector<std::int64_t> noise(1000);
    for (std::int64_t& value : noise)
        value = static_cast<std::int64_t>(random());
    std::vector<std::int64_t> repeats(1000, 42);
    FbxDocument document;
    FbxRecord& top = document.AddRecord("Top");
    top.AddChild("Noise", {FbxProperty::Int64Array(noise)});
    top.AddChild("Repeats", {FbxProperty::Int64Array(repeats)});
    std::string error;
    const std::string binary = FbxKit::WriteFbxBinary(document, &error);
    ASSERT_FALSE(binary.empty()) << error;
    const std::string plain(reinterpret_cast<const char*>(noise.data()), noise.size() * sizeof(std::int64_t));
    const std::size_t at = binary.find(plain);
    ASSERT_NE(at, std::string::npos);
    std::uint32_t encoding = 1;
    std::memcpy(&encoding, binary.data() + at - 8, sizeof encoding);
    EXPECT_EQ(encoding, 0u);
    EXPECT_LT(binary.size(), plain.size() + 1000); // the repeats are still packed
    const auto reread = FbxKit::ParseFbxBinary(binary, &error);
    ASSERT_TRUE(reread) << error;
    EXPECT_TRUE(*reread == document);
}

TEST(FbxDocumentTest, ArraysWithTheSameValuesArePackedOnceAndFailUnderTheirOwnNames)
{
    FbxProperty times = FbxProperty::Int64Array(std::vector<std::int64_t>(1001, 7));
    FbxProperty wide = FbxProperty::Int32Array(std::vector<std::int32_t>(500, 3));
    wide.integers[250] = 5000000000;
    const std::vector<FbxKit::ArrayToPack> arrays{FbxKit::ArrayToPack::Of("KeyTime", times), FbxKit::ArrayToPack::Of("KeyTime", times),
                                                  FbxKit::ArrayToPack::Of("Indexes", wide), FbxKit::ArrayToPack::Of("Weights", wide)};
    const std::vector<FbxKit::PackedArray> packed = FbxKit::PackArrays(arrays);
    ASSERT_EQ(packed.size(), 4u);
    EXPECT_TRUE(packed[0].error.empty() && packed[1].error.empty());
    EXPECT_EQ(packed[1].count, 1001u);
    EXPECT_TRUE(packed[1].compressed);
    EXPECT_EQ(packed[1].parts, packed[0].parts);
    EXPECT_NE(packed[2].error.find("of 'Indexes'"), std::string::npos) << packed[2].error;
    EXPECT_NE(packed[3].error.find("of 'Weights'"), std::string::npos) << packed[3].error;
}

// Arrays packed ahead, while a document is still being built, are written byte for byte as the
// writer would have packed them itself, wherever the document's records have moved since.
TEST(FbxDocumentTest, ArraysPackedAheadAreWrittenAsTheWriterPacksThem)
{
    std::vector<double> large(200000);
    std::vector<std::int32_t> indexes(5000);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<double>(i % 977) * 0.25;
    for (std::size_t i = 0; i < indexes.size(); ++i)
        indexes[i] = static_cast<std::int32_t>(i * 7 % 1000);
    FbxDocument document;
    FbxKit::ArraysPackedAhead ahead;
    {
        FbxRecord& geometry = document.AddRecord("Geometry");
        geometry.AddChild("Vertices", {FbxProperty::DoubleArray(large)});
        geometry.AddChild("Indexes", {FbxProperty::Int32Array(indexes)});
        std::vector<FbxKit::ArrayToPack> arrays;
        for (const FbxRecord& child : geometry.children)
            arrays.push_back(FbxKit::ArrayToPack::Of(child.name, child.properties.front()));
        ahead.Start(std::move(arrays));
    }
    // More records after the start move the first ones; one array is left to the writer.
    for (int r = 0; r < 64; ++r)
        document.AddRecord("More" + std::to_string(r)).AddChild("Weights", {FbxProperty::DoubleArray(std::vector<double>(300, 0.5 * r))});
    const auto startedViews = [&] {
        std::vector<FbxKit::ArrayToPack> views;
        for (const FbxRecord& child : document.records.front().children)
            views.push_back(FbxKit::ArrayToPack::Of(child.name, child.properties.front()));
        return views;
    };
    for (const auto& view : startedViews())
        EXPECT_TRUE(ahead.Has(view)) << view.recordName;
    std::string error;
    const std::string packedAhead = FbxKit::WriteFbxBinary(document, &error, &ahead);
    ASSERT_FALSE(packedAhead.empty()) << error;
    // The writer took what was packed ahead rather than packing it again.
    for (const auto& view : startedViews())
        EXPECT_FALSE(ahead.Has(view)) << view.recordName;
    EXPECT_EQ(packedAhead, FbxKit::WriteFbxBinary(document, &error));
    const auto reread = FbxKit::ParseFbxBinary(packedAhead, &error);
    ASSERT_TRUE(reread) << error;
    EXPECT_TRUE(*reread == document);
}

// A pool thread held off its core in the middle of a packing (for milliseconds on a loaded
// machine; here for 2 s) does not hold up the writer: the part it holds is packed once more, and
// the file is the same.
TEST(FbxDocumentTest, AStalledPackingThreadDoesNotHoldUpTheWrite)
{
    std::vector<double> large(400000);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<double>(i % 1013) * 0.5;
    FbxDocument document;
    FbxRecord& geometry = document.AddRecord("Geometry");
    geometry.AddChild("Vertices", {FbxProperty::DoubleArray(large)});
    geometry.AddChild("Normals", {FbxProperty::DoubleArray(std::vector<double>(large.rbegin(), large.rend()))});
    std::string error;
    const std::string plain = FbxKit::WriteFbxBinary(document, &error);
    ASSERT_FALSE(plain.empty()) << error;
    // Declared after the document: it waits for the stalled thread before the values go.
    FbxKit::ArraysPackedAhead ahead;
    FbxKit::ArraysPackedAhead::StallPackingThreadsForTesting(1, 2000);
    std::vector<FbxKit::ArrayToPack> arrays;
    for (const FbxRecord& child : geometry.children)
        arrays.push_back(FbxKit::ArrayToPack::Of(child.name, child.properties.front()));
    ahead.Start(std::move(arrays));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // pool threads take the parts
    const auto started = std::chrono::steady_clock::now();
    const std::string packedAhead = FbxKit::WriteFbxBinary(document, &error, &ahead);
    const auto took = std::chrono::steady_clock::now() - started;
    FbxKit::ArraysPackedAhead::StallPackingThreadsForTesting(0, 0);
    EXPECT_LT(took, std::chrono::milliseconds(1000));
    EXPECT_EQ(packedAhead, plain);
}

namespace {

void DescribeNode(std::ostringstream& out, const aiNode& node, int depth)
{
    out << std::string(static_cast<std::size_t>(depth), ' ') << node.mName.C_Str() << " [";
    for (unsigned r = 0; r < 4; ++r) {
        for (unsigned c = 0; c < 4; ++c)
            out << ' ' << node.mTransformation[r][c];
    }
    out << " ] meshes " << node.mNumMeshes << '\n';
    for (unsigned c = 0; c < node.mNumChildren; ++c)
        DescribeNode(out, *node.mChildren[c], depth + 1);
}

// Nodes with their matrices, meshes with their bones, weights and bind matrices, and every key.
std::string Describe(const aiScene& scene)
{
    std::ostringstream out;
    out.precision(6);
    DescribeNode(out, *scene.mRootNode, 0);
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        out << "mesh " << mesh.mName.C_Str() << " vertices " << mesh.mNumVertices << " faces " << mesh.mNumFaces << '\n';
        for (unsigned v = 0; v < mesh.mNumVertices; ++v)
            out << ' ' << mesh.mVertices[v].x << ',' << mesh.mVertices[v].y << ',' << mesh.mVertices[v].z;
        out << '\n';
        for (unsigned b = 0; b < mesh.mNumBones; ++b) {
            const aiBone& bone = *mesh.mBones[b];
            out << "bone " << bone.mName.C_Str() << " offset";
            for (unsigned r = 0; r < 4; ++r) {
                for (unsigned c = 0; c < 4; ++c)
                    out << ' ' << bone.mOffsetMatrix[r][c];
            }
            std::vector<std::pair<unsigned, float>> weights;
            for (unsigned w = 0; w < bone.mNumWeights; ++w)
                weights.emplace_back(bone.mWeights[w].mVertexId, bone.mWeights[w].mWeight);
            std::sort(weights.begin(), weights.end());
            out << " weights";
            for (const auto& [vertex, weight] : weights)
                out << ' ' << vertex << ':' << weight;
            out << '\n';
        }
    }
    for (unsigned a = 0; a < scene.mNumAnimations; ++a) {
        const aiAnimation& animation = *scene.mAnimations[a];
        out << "animation " << animation.mName.C_Str() << " duration " << animation.mDuration << " ticks " << animation.mTicksPerSecond << '\n';
        for (unsigned c = 0; c < animation.mNumChannels; ++c) {
            const aiNodeAnim& channel = *animation.mChannels[c];
            out << "channel " << channel.mNodeName.C_Str() << " T";
            for (unsigned k = 0; k < channel.mNumPositionKeys; ++k) {
                const auto& key = channel.mPositionKeys[k];
                out << ' ' << key.mTime << ':' << key.mValue.x << ',' << key.mValue.y << ',' << key.mValue.z;
            }
            out << " R";
            for (unsigned k = 0; k < channel.mNumRotationKeys; ++k) {
                const auto& key = channel.mRotationKeys[k];
                out << ' ' << key.mTime << ':' << key.mValue.w << ',' << key.mValue.x << ',' << key.mValue.y << ',' << key.mValue.z;
            }
            out << " S";
            for (unsigned k = 0; k < channel.mNumScalingKeys; ++k) {
                const auto& key = channel.mScalingKeys[k];
                out << ' ' << key.mTime << ':' << key.mValue.x << ',' << key.mValue.y << ',' << key.mValue.z;
            }
            out << '\n';
        }
    }
    return out.str();
}

} // namespace

} // namespace TAVO::Testing

namespace TAVO::Testing {

namespace {

std::string PeerBytes(const std::string& name)
{
    QFile file(QString::fromStdString(PeerFixture(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The nodes of a kit scene as (name, attribute type, parent name), in creation order.
std::vector<std::tuple<std::string, int, std::string>> Tree(const FbxKit::Scene& scene)
{
    std::vector<std::tuple<std::string, int, std::string>> tree;
    for (int n = 0; n < scene.GetNodeCount(); ++n) {
        const FbxKit::Node* node = scene.GetNode(n);
        const FbxKit::NodeAttribute* attribute = node->GetNodeAttribute();
        tree.emplace_back(node->GetName(), attribute ? static_cast<int>(attribute->GetAttributeType()) : -1,
                          node->GetParent() ? node->GetParent()->GetName() : std::string());
    }
    return tree;
}

} // namespace

// Another tool's binary file reads into records that write back as binary and as ASCII text, and all
// three forms give the same document and the same kit scene.
TEST(FbxDocumentTest, BinaryAndAsciiFormsOfOneFileGiveTheSameDocumentAndScene)
{
    if (!PeerFixturesPresent())
        GTEST_SKIP() << "the peer fixtures are not at " << PeerFixture("");
    for (const char* name : {"arm_30fps.fbx", "skeleton_only_30fps.fbx", "lights_camera.fbx"}) {
        const std::string bytes = PeerBytes(name);
        ASSERT_TRUE(FbxKit::IsFbxBinary(bytes)) << name;
        std::string error;
        const auto document = FbxKit::ParseFbxBinary(bytes, &error);
        ASSERT_TRUE(document) << name << ": " << error;
        const std::string again = FbxKit::WriteFbxBinary(*document, &error);
        ASSERT_FALSE(again.empty()) << error;
        const auto reread = FbxKit::ParseFbxBinary(again, &error);
        ASSERT_TRUE(reread) << error;
        EXPECT_TRUE(*reread == *document) << name;

        const auto fromText = FbxKit::ParseFbxAscii(FbxKit::WriteFbxAscii(*document), &error);
        ASSERT_TRUE(fromText) << name << ": " << error;
        FbxKit::Scene binaryScene("binary");
        FbxKit::Scene textScene("text");
        ASSERT_TRUE(FbxKit::BuildScene(*document, binaryScene, &error)) << error;
        ASSERT_TRUE(FbxKit::BuildScene(*fromText, textScene, &error)) << error;
        EXPECT_EQ(Tree(textScene), Tree(binaryScene)) << name;
        EXPECT_EQ(textScene.GetGlobalSettings().framesPerSecond, 30.0) << name;
        EXPECT_EQ(binaryScene.GetGlobalSettings().framesPerSecond, 30.0) << name;
        EXPECT_EQ(textScene.animStacks.size(), binaryScene.animStacks.size()) << name;
    }
}

// Cut, flipped and scrambled binary files are refused with a reason or read whole: never a crash,
// never a read past the bytes (the sanitizer build checks that), never an unbounded allocation.
TEST(FbxDocumentTest, CutOrChangedBinaryFilesAreRefusedOrReadWithoutHarm)
{
    if (!PeerFixturesPresent())
        GTEST_SKIP() << "the peer fixtures are not at " << PeerFixture("");
    const std::string bytes = PeerBytes("arm_30fps.fbx");
    ASSERT_FALSE(bytes.empty());
    std::mt19937 random(55);
    int refused = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string damaged = bytes;
        if (round % 4 == 0) {
            damaged.resize(random() % bytes.size());
        } else {
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int c = 0; c < changes; ++c) {
                const std::size_t at = random() % damaged.size();
                // Half of the changes hit record headers' lengths with large values.
                damaged[at] = round % 2 ? static_cast<char>(random()) : static_cast<char>(0xff);
            }
        }
        std::string error;
        const auto document = FbxKit::ParseFbxBinary(damaged, &error);
        if (!document) {
            EXPECT_FALSE(error.empty()) << round;
            ++refused;
            continue;
        }
        FbxKit::Scene scene("damaged");
        FbxKit::BuildScene(*document, scene, &error);
        for (int n = 0; n < scene.GetNodeCount(); ++n)
            EXPECT_TRUE(QString::fromStdString(scene.GetNode(n)->GetName()).toStdString() == scene.GetNode(n)->GetName()) << round;
    }
    EXPECT_GT(refused, 500);
}

// A packed array that claims far more values than its bytes could hold is refused before anything
// is allocated for it; so is a length that runs past the file.
TEST(FbxDocumentTest, BinaryLengthsAreCheckedBeforeTheyAllocate)
{
    FbxDocument document;
    document.AddRecord("Big", {FbxProperty::DoubleArray(std::vector<double>(64, 1.0))});
    std::string error;
    std::string bytes = FbxKit::WriteFbxBinary(document, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    ASSERT_TRUE(FbxKit::ParseFbxBinary(bytes, &error)) << error;
    // The array header follows the record header (13 bytes), the name and the type code.
    const std::size_t count = 27 + 13 + 3 + 1;
    std::string huge = bytes;
    const std::uint32_t claim = 0x7fffffff;
    std::memcpy(huge.data() + count, &claim, 4);
    EXPECT_FALSE(FbxKit::ParseFbxBinary(huge, &error));
    EXPECT_NE(error.find("Big"), std::string::npos) << error;
    std::string runaway = bytes;
    const std::uint32_t end = static_cast<std::uint32_t>(bytes.size() * 4);
    std::memcpy(runaway.data() + 27, &end, 4);
    EXPECT_FALSE(FbxKit::ParseFbxBinary(runaway, &error));
    // Invalid UTF-8 in a name becomes U+FFFD.
    FbxDocument named;
    named.AddRecord("Model", {FbxProperty::Int64(1), FbxProperty::String(std::string("Bad\xff\xfeName"))});
    const auto read = FbxKit::ParseFbxBinary(FbxKit::WriteFbxBinary(named), &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->records[0].properties[1].bytes, "Bad\xef\xbf\xbd\xef\xbf\xbdName");
}

namespace {

// The scene written by the kit's own writer as a binary file and read back; empty, with error set,
// when either fails.
std::optional<FbxDocument> WrittenAndReadBack(const std::shared_ptr<FbxKit::ExportScene>& scene, std::string& error)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath("written.fbx").toStdString();
    if (!FbxKit::MakeFileWriter()->Write(scene, path, FbxKit::NativeWriterFormat(), FbxKit::IOSettings{}, error))
        return std::nullopt;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        error = "the written file cannot be opened";
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    return FbxKit::ParseFbxBinary(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), &error);
}

} // namespace

// A mesh large enough to be written in many runs: only corners on the mesh's vertices are written,
// polygons left with fewer than three are dropped (with their material), each run lands where the
// runs before it end, and an element that names a value it lacks is left out on its own.
TEST(FbxDocumentTest, LargeMeshesKeepTheirUsablePolygonsAndElementsInOrder)
{
    constexpr int Points = 50000;
    constexpr int Polygons = 70000;
    auto scene = std::make_shared<FbxKit::ExportScene>("runs");
    FbxKit::Node& carrier = scene->scene.CreateNode("carrier", scene->scene.GetRootNode());
    for (const char* name : {"a", "b", "c"}) {
        scene->materials.push_back(std::make_shared<FbxKit::PhongMaterial>(name));
        carrier.materials.push_back(scene->materials.back());
    }
    auto mesh = std::make_shared<FbxKit::Mesh>("mesh");
    for (int i = 0; i < Points; ++i)
        mesh->controlPoints.push_back({i * 0.5, -i * 0.25, 1.0});
    std::vector<std::int64_t> corners;
    std::vector<std::int64_t> materials;
    for (int p = 0; p < Polygons; ++p) {
        const int a = p % Points;
        const int b = (p * 7 + 1) % Points;
        const int c = (p * 13 + 2) % Points;
        const int material = p % 5 == 4 ? 7 : p % 3; // 7 names no slot of the carrier
        std::vector<int> stored{a, b, c};
        std::vector<int> kept{a, b, c};
        if (p % 11 == 5) { // a quad with a corner past the vertices: kept as a triangle
            stored.insert(stored.begin() + 1, Points + p);
        } else if (p % 17 == 3) { // two corners lost: dropped
            stored = {a, -1, Points};
            kept.clear();
        } else if (p % 4 == 1) {
            stored.push_back((p * 3) % Points);
            kept.push_back((p * 3) % Points);
        }
        scene->BeginPolygon(*mesh, material);
        for (int v : stored)
            scene->AddPolygonVertex(*mesh, v);
        scene->EndPolygon(*mesh);
        if (kept.empty())
            continue;
        corners.insert(corners.end(), kept.begin(), kept.end());
        corners.back() = ~corners.back();
        materials.push_back(material == 7 ? 0 : material);
    }
    FbxKit::Layer& layer = mesh->LayerAt(0);
    layer.normals = std::make_shared<FbxKit::LayerElement<Math::Vec3>>();
    layer.normals->reference = FbxKit::ReferenceMode::IndexToDirect;
    layer.normals->directArray = {{0, 0, 1}, {0, 1, 0}};
    for (int i = 0; i < Points; ++i)
        layer.normals->indexArray.push_back(i % 3 == 0 ? 1 : 0);
    layer.uvs = std::make_shared<FbxKit::LayerElement<FbxKit::UV>>();
    layer.uvs->reference = FbxKit::ReferenceMode::IndexToDirect;
    layer.uvs->directArray = {{0.0, 0.0}, {1.0, 0.5}};
    layer.uvs->indexArray.assign(Points, 1);
    layer.uvs->indexArray[Points - 20000] = 2; // in a middle run: names no value
    carrier.AddNodeAttribute(mesh);

    // The same file whether the writer makes the arrays itself, takes those its exporter prepared
    // with every material number kept (limited to the carrier's slots here), or finds prepared
    // arrays that no longer fit the mesh (one vertex more) and makes its own. Prepared vertices
    // that fit are taken as they are: one of them is marked to show it.
    enum class Prepared { None, Fitting, Stale };
    for (const Prepared prepared : {Prepared::None, Prepared::Fitting, Prepared::Stale}) {
        SCOPED_TRACE(static_cast<int>(prepared));
        const std::vector<int>& polygonSlots = scene->polygonMaterials[mesh.get()];
        scene->preparedGeometry.clear();
        if (prepared == Prepared::Fitting) {
            auto arrays = std::make_shared<FbxKit::GeometryArrays>(FbxKit::MakeGeometryArrays(*mesh, &polygonSlots, std::numeric_limits<int>::max()));
            arrays->vertices[3 * 7 + 2] = -3.0;
            scene->preparedGeometry[mesh.get()] = arrays;
        } else if (prepared == Prepared::Stale) {
            FbxKit::Mesh longer = *mesh;
            longer.controlPoints.push_back({1.0, 2.0, 3.0});
            scene->preparedGeometry[mesh.get()] =
                std::make_shared<FbxKit::GeometryArrays>(FbxKit::MakeGeometryArrays(longer, &polygonSlots, std::numeric_limits<int>::max()));
        }
        std::string error;
        const std::optional<FbxDocument> document = WrittenAndReadBack(scene, error);
        ASSERT_TRUE(document) << error;
        const FbxRecord* geometry = document->FindRecord("Objects")->FindChild("Geometry");
        ASSERT_NE(geometry, nullptr);
        ASSERT_NE(geometry->FindChild("PolygonVertexIndex"), nullptr);
        EXPECT_TRUE(geometry->FindChild("PolygonVertexIndex")->properties.at(0).integers == corners);
        const FbxRecord* materialElement = geometry->FindChild("LayerElementMaterial");
        ASSERT_NE(materialElement, nullptr);
        EXPECT_TRUE(materialElement->FindChild("Materials")->properties.at(0).integers == materials);
        const FbxRecord* normals = geometry->FindChild("LayerElementNormal");
        ASSERT_NE(normals, nullptr);
        const std::vector<double>& n = normals->FindChild("Normals")->properties.at(0).numbers;
        ASSERT_EQ(n.size(), std::size_t{3} * Points);
        for (int i : {0, 1, 16383, 16384, 33333, Points - 1})
            EXPECT_EQ(n[3 * i + 1], i % 3 == 0 ? 1.0 : 0.0) << i;
        EXPECT_EQ(geometry->FindChild("LayerElementUV"), nullptr);
        const std::vector<double>& v = geometry->FindChild("Vertices")->properties.at(0).numbers;
        ASSERT_EQ(v.size(), std::size_t{3} * Points);
        EXPECT_EQ(v[3 * 40000], 20000.0);
        EXPECT_EQ(v[3 * 40000 + 1], -10000.0);
        EXPECT_EQ(v[3 * 7 + 2], prepared == Prepared::Fitting ? -3.0 : 1.0);
    }
}

// A skin's clusters in the file: only influences on the mesh's vertices, none for a cluster whose
// joint is not written. The same file whether the writer makes the arrays itself, takes those its
// exporter prepared (and started packing), or finds prepared ones made for another vertex count and
// makes its own; taken prepared arrays are written as they are (one weight is marked to show it).
TEST(FbxDocumentTest, SkinClustersAreWrittenFromTheirPreparedArraysWhenTheyFit)
{
    constexpr int Points = 30000;
    enum class Prepared { None, Fitting, Stale };
    for (const Prepared prepared : {Prepared::None, Prepared::Fitting, Prepared::Stale}) {
        SCOPED_TRACE(static_cast<int>(prepared));
        auto scene = std::make_shared<FbxKit::ExportScene>("skin");
        FbxKit::Node& carrier = scene->scene.CreateNode("carrier", scene->scene.GetRootNode());
        FbxKit::Node& joint = scene->scene.CreateNode("joint", scene->scene.GetRootNode());
        auto mesh = std::make_shared<FbxKit::Mesh>("mesh");
        for (int i = 0; i < Points; ++i)
            mesh->controlPoints.push_back({i * 0.5, 0.0, 1.0});
        scene->BeginPolygon(*mesh, 0);
        for (int v : {0, 1, 2})
            scene->AddPolygonVertex(*mesh, v);
        scene->EndPolygon(*mesh);
        carrier.AddNodeAttribute(mesh);
        auto skin = std::make_shared<FbxKit::ExportSkin>();
        skin->name = "Skin1";
        skin->deformed = mesh.get();
        std::vector<std::int64_t> keptIndices;
        std::vector<double> keptWeights;
        for (const bool written : {true, false}) {
            FbxKit::ExportCluster cluster;
            cluster.name = written ? "cluster_0" : "cluster_1";
            cluster.link = written ? &joint : nullptr;
            for (int i = 0; i < 3 * Points / 2; i += 3) {
                const int index = i % 1000 == 0 ? Points + i : i % 997 == 0 ? -1 : i / 2;
                cluster.indices.push_back(index);
                cluster.weights.push_back(0.25 + (i % 5) * 0.125);
                if (written && index >= 0 && index < Points) {
                    keptIndices.push_back(index);
                    keptWeights.push_back(cluster.weights.back());
                }
            }
            skin->clusters.push_back(std::move(cluster));
        }
        scene->skins.push_back(skin);
        if (prepared != Prepared::None) {
            auto arrays = std::make_shared<FbxKit::SkinArrays>(FbxKit::MakeSkinArrays(skin->clusters, prepared == Prepared::Stale ? Points / 2 : Points));
            if (prepared == Prepared::Fitting) {
                arrays->clusters[0].weights[5] = -2.0;
                keptWeights[5] = -2.0;
            }
            scene->preparedSkins[skin.get()] = arrays;
            scene->packedAhead = std::make_shared<FbxKit::ArraysPackedAhead>();
            std::vector<FbxKit::ArrayToPack> views;
            for (const auto& cluster : arrays->clusters) {
                views.push_back({"Indexes", 'i', cluster.indices.data(), nullptr, cluster.indices.size()});
                views.push_back({"Weights", 'd', nullptr, cluster.weights.data(), cluster.weights.size()});
            }
            scene->packedAhead->Start(std::move(views), arrays);
        }
        std::string error;
        const std::optional<FbxDocument> document = WrittenAndReadBack(scene, error);
        ASSERT_TRUE(document) << error;
        std::vector<const FbxRecord*> clusters;
        for (const FbxRecord& record : document->FindRecord("Objects")->children) {
            if (record.name == "Deformer" && record.FindChild("Indexes"))
                clusters.push_back(&record);
        }
        ASSERT_EQ(clusters.size(), 1u);
        EXPECT_TRUE(clusters[0]->FindChild("Indexes")->properties.at(0).integers == keptIndices);
        const std::vector<double>& weights = clusters[0]->FindChild("Weights")->properties.at(0).numbers;
        EXPECT_TRUE(weights == keptWeights);
        EXPECT_EQ(weights.at(5) == -2.0, prepared == Prepared::Fitting);
    }
}

} // namespace TAVO::Testing

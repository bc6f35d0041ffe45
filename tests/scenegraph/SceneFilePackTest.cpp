// The scene file's packing: text packed in slices at once, or in one pass, is one zlib stream that the program's
// reader and zlib's own inflate (through qUncompress, which reads the same length-prefixed layout)
// give back byte for byte, and every slice refers back into the text before it.
#include "scenegraph/core/SceneFileFormat.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace TAVO::Testing {

using namespace SG;
namespace {

// Record-like text: numbers of a few digits between JSON punctuation, as scene text is.
std::string RecordLikeText(std::size_t bytes, unsigned seed)
{
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < bytes) {
        text += "[" + std::to_string(random() % 100000) + "," + std::to_string(random() % 7) + ".25,true],";
        if (random() % 50 == 0)
            text += ";\n";
    }
    text.resize(bytes);
    return text;
}

std::string Unpacked(const QByteArray& packed)
{
    std::string text;
    std::string error;
    EXPECT_TRUE(SceneFile::UnpackSceneText(packed, text, error)) << error;
    return text;
}

TEST(SceneFilePack, SlicesPackedAtOnceReadBackAsTheText)
{
    const std::string text = RecordLikeText(150000, 5);
    const std::string_view all(text);
    // Pieces of every kind: empty ones, one byte, slices that start and end inside a piece.
    const std::vector<std::string_view> pieces = {all.substr(0, 0),      all.substr(0, 1),     all.substr(1, 70000),
                                                  all.substr(70001, 0),  all.substr(70001, 3), all.substr(70004)};
    const struct {
        std::size_t SliceBytes;
        std::vector<std::string_view> Pieces;
    } cases[] = {
        {SceneFile::PackSliceBytes, {all}}, // one slice
        {1, {all.substr(0, 3000)}},         // a slice per byte
        {4096, pieces},
        {32768, pieces},
        {40000, pieces},
        {150000, pieces}, // exactly one slice
        {149999, pieces}, // a last slice of one byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.SliceBytes);
        std::string expected;
        for (std::string_view piece : c.Pieces)
            expected += piece;
        const QByteArray packed = SceneFile::PackSceneTextInSlices(c.Pieces, c.SliceBytes);
        ASSERT_FALSE(packed.isEmpty());
        EXPECT_TRUE(Unpacked(packed) == expected);
        EXPECT_TRUE(qUncompress(packed).toStdString() == expected);
    }
}

// The one-pass packer (the one taken with few threads) writes the same format from the same pieces.
TEST(SceneFilePack, OnePassReadsBackAsTheText)
{
    const std::string text = RecordLikeText(150000, 7);
    const std::string_view all(text);
    const std::vector<std::vector<std::string_view>> cases = {
        {all},
        {all.substr(0, 0), all.substr(0, 1), all.substr(1, 70000), all.substr(70001, 0), all.substr(70001)},
    };
    for (const auto& pieces : cases) {
        const QByteArray packed = SceneFile::PackSceneTextInOnePass(pieces);
        ASSERT_FALSE(packed.isEmpty());
        EXPECT_TRUE(Unpacked(packed) == text);
        EXPECT_TRUE(qUncompress(packed).toStdString() == text);
    }
}

// A text that repeats a 3,000-byte block: a slice primed with the text before it finds the block
// there, a slice packed on its own would hold it again as literals.
TEST(SceneFilePack, EverySliceReachesBackIntoTheTextBeforeIt)
{
    const std::string block = RecordLikeText(3000, 9);
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += block;
    const QByteArray whole = SceneFile::PackSceneText(text);
    const QByteArray sliced = SceneFile::PackSceneTextInSlices(std::vector<std::string_view>{text}, 4096);
    EXPECT_TRUE(Unpacked(sliced) == text);
    const std::size_t slices = text.size() / 4096 + 1;
    EXPECT_LT(static_cast<std::size_t>(sliced.size()), static_cast<std::size_t>(whole.size()) + slices * 64);
}

} // namespace
} // namespace TAVO::Testing

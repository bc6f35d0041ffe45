#include "core/utils/AtomicFileWrite.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <string_view>
#include <vector>

namespace {

using TAVO::Common::SetWriteBudgetForTesting;
using TAVO::Common::WriteFileAtomically;

std::string Read(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

// A file written from pieces holds them one after another, whatever their sizes: empty ones, runs of
// small ones that the file's buffer joins, and one larger than a single write takes.
TEST(AtomicFileWrite, PiecesLandInOrder)
{
    QTemporaryDir folder;
    const std::string large(17u << 20, 'L');
    struct Case {
        const char* name;
        std::vector<std::string_view> pieces;
    };
    const std::vector<Case> cases = {
        {"none", {}},
        {"one", {"whole"}},
        {"empty among others", {"", "ab", "", "c", ""}},
        {"many small", std::vector<std::string_view>(5000, "xyz")},
        {"small around a large one", {"head", large, "tail"}},
    };
    const std::string path = folder.filePath("out.bin").toStdString();
    for (const Case& c : cases) {
        std::string expected;
        for (const std::string_view piece : c.pieces)
            expected += piece;
        std::string error;
        ASSERT_TRUE(WriteFileAtomically(path, c.pieces, error)) << c.name << ": " << error;
        EXPECT_TRUE(Read(path) == expected) << c.name;
    }
}

// A write from pieces that stops part way (a disk filling up) says where and leaves the old file as
// it was, with no temporary file left beside it.
TEST(AtomicFileWrite, AShortWriteOfPiecesKeepsTheOldFile)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath("keep.bin").toStdString();
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path, QByteArray("old contents"), error)) << error;
    const std::vector<std::string_view> pieces = {"0123456789", "abcdefghij", "KLMNOPQRST"};
    for (const int budget : {0, 5, 10, 15, 29}) {
        SetWriteBudgetForTesting(budget);
        error.clear();
        const bool written = WriteFileAtomically(path, pieces, error);
        SetWriteBudgetForTesting(-1);
        EXPECT_FALSE(written) << "budget " << budget;
        EXPECT_NE(error.find("stopped after " + std::to_string(budget) + " of 30 bytes"), std::string::npos) << error;
        EXPECT_EQ(Read(path), "old contents") << "budget " << budget;
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"keep.bin"}) << "budget " << budget;
    }
}

} // namespace

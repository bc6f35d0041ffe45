// The configuration file: its format, the cache that the first read fills, the refusals that keep the
// file whole, and the controller commands on top of it.
#include "CentralFixture.h"

#include "app/central/Configuration.h"
#include "app/central/Cursors.h"

#include <QFile>

#include <algorithm>

namespace TAVO::Testing {
namespace {

using Central::Configuration;

// A file that cannot be opened reads as an empty array, the same answer as an empty file, so the
// failure shows in the caller's comparison. It is opened without text mode, so line endings are
// compared byte for byte.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function that returns void, and it leaves this helper alone: the calling
// test goes on with the failure recorded. The local QFile closes when the helper returns, so the
// bytes are on disk for the next reader.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class ConfigurationTest : public CentralTest {
protected:
    // Each call builds a new object on the same path, so a test can write through one object and
    // check with another what really reached the file.
    Configuration Config() const
    {
        Configuration config;
        config.SetPath(ConfigPath());
        return config;
    }
};

TEST_F(ConfigurationTest, EntriesRoundTripInByteOrderOfTheKeys)
{
    Configuration writer = Config();
    const std::vector<std::pair<QString, QString>> entries = {
        {"Y", "5"}, {"X", "100"}, {"Font", "Liberation Sans"}, {"CursorSize", "1.100000"},
        {"CheckForUpdateOnStartup", "1"}, {"BKGColor", "#ff2040"}, {"ImportPath", "/home/\u00e9l\u00e8ve/\u65e5\u672c"},
    };
    for (const auto& [key, value] : entries)
        ASSERT_TRUE(writer.Set(key, value));

    // The first line is the number of entries. The first blank ends the key, so a value such as
    // "Liberation Sans" may hold blanks itself. The path is built through toUtf8 to state that the
    // file is UTF-8.
    EXPECT_EQ(ReadBytes(ConfigPath()), QByteArray("7\nBKGColor #ff2040\nCheckForUpdateOnStartup 1\n"
                                                  "CursorSize 1.100000\nFont Liberation Sans\n") +
                                           QString("ImportPath /home/\u00e9l\u00e8ve/\u65e5\u672c\n").toUtf8() +
                                           "X 100\nY 5\n");
    Configuration reader = Config();
    for (const auto& [key, value] : entries)
        EXPECT_EQ(reader.Get(key), value) << key.toStdString();
}

TEST_F(ConfigurationTest, AMissingKeyAnswersNULLAndLeadingBlanksAreDropped)
{
    // The four blanks after Font and the carriage return before the line break must both be
    // missing from the value read.
    WriteBytes(ConfigPath(), "2\nFont    Liberation Sans\r\nX 100\n");
    Configuration config = Config();
    EXPECT_EQ(config.Get("Font"), "Liberation Sans");
    EXPECT_EQ(config.Get("X"), "100");
    EXPECT_EQ(config.Get("Width"), "NULL");
    EXPECT_EQ(config.Get(""), "NULL");
}

TEST_F(ConfigurationTest, AFirstLineThatIsNoNumberReadsNoEntry)
{
    WriteBytes(ConfigPath(), "abc\nX 100\n");
    EXPECT_EQ(Config().Get("X"), "NULL");
}

TEST_F(ConfigurationTest, TheFirstReadFillsTheCacheSoAWriteKeepsEarlierKeys)
{
    WriteBytes(ConfigPath(), "2\nWidth 800\nHeight 600\n");
    Configuration config = Config();
    EXPECT_EQ(config.Get("Width"), "800");
    ASSERT_TRUE(config.Set("X", "10"));
    // The write puts out the whole cache, not just the new key: the count goes from 2 to 3, and
    // Height moves before Width because the keys are sorted.
    EXPECT_EQ(ReadBytes(ConfigPath()), "3\nHeight 600\nWidth 800\nX 10\n");
}

TEST_F(ConfigurationTest, AFileThatCannotBeReadOrWrittenShowsARedLine)
{
    Configuration config;
    // The folder does not exist, and opening a file for writing does not create folders, so
    // reading and writing both fail.
    config.SetPath(TempPath("missing-folder/PosewrightConfig.txt"));
    EXPECT_EQ(config.Get("X"), "NULL");
    EXPECT_TRUE(ShowedMessage("<br><span style='color:red'>Cannot Open Config File for Reading</span>"));
    EXPECT_FALSE(config.Set("X", "1"));
    EXPECT_TRUE(ShowedMessage("<br><span style='color:red'>Cannot Open Config File for Writing</span>"));
    // The cache keeps the value for the rest of the run.
    EXPECT_EQ(config.Entries().at("X"), "1");
}

TEST_F(ConfigurationTest, AMissingFileIsReportedOnceUntilAReadSucceeds)
{
    const QString path = TempPath("PosewrightConfig.txt");
    QFile::remove(path);
    Configuration config;
    config.SetPath(path);
    const std::string line = "<br><span style='color:red'>Cannot Open Config File for Reading</span>";
    // Fetches the messages anew at each call and counts exact matches of the line.
    const auto shown = [&] {
        const std::vector<std::string> messages = Messages();
        return std::count(messages.begin(), messages.end(), line);
    };
    // The checks compare with this starting count, so a line that is already in the log does no
    // harm.
    const auto before = shown();
    for (const char* key : {"Width", "Height", "Font"})
        EXPECT_EQ(config.Get(key), "NULL");
    // Three failed reads add one line, not three.
    EXPECT_EQ(shown(), before + 1);

    // Once the file could be read, losing it again is worth a new line.
    WriteBytes(path, "1\nWidth 800\n");
    EXPECT_EQ(config.Get("Width"), "800");
    QFile::remove(path);
    // Height was not among the entries read, so this Get has to go back to the file, which is gone
    // again.
    EXPECT_EQ(config.Get("Height"), "NULL");
    EXPECT_EQ(shown(), before + 2);
}

TEST_F(ConfigurationTest, EntriesThatWouldCorruptTheFileAreRefusedAndChangeNothing)
{
    Configuration config = Config();
    ASSERT_TRUE(config.Set("Font", "Liberation Sans"));
    const QByteArray before = ReadBytes(ConfigPath());

    // An empty key or one with a blank or tab could not be told from its value, and a line break
    // in a value would start a new entry, here "X 5". The length limit counts UTF-8 bytes: the
    // last value has just 250 characters and is refused all the same.
    const std::vector<std::pair<QString, QString>> refused = {
        {"", "1"},
        {"Two Words", "1"},
        {"Tab\tKey", "1"},
        {"Font", "first line\nX 5"},
        {"Font", "carriage\rreturn"},
        {"Font", QString(500, 'a')},
        {"Font", QString(250, QChar(0x00e9))}, // 500 bytes in UTF-8
    };
    // A refusal must leave both copies alone: the bytes on disk and the single entry in the cache.
    for (const auto& [key, value] : refused) {
        EXPECT_FALSE(config.Set(key, value)) << key.toStdString() << " = " << value.left(20).toStdString();
        EXPECT_EQ(ReadBytes(ConfigPath()), before);
        EXPECT_EQ(config.Entries().size(), 1u);
    }
    EXPECT_EQ(Config().Get("Font"), "Liberation Sans");

    // The longest value a line holds is kept whole.
    const QString longest(Configuration::MaxValueLength, 'b');
    ASSERT_TRUE(config.Set("Font", longest));
    EXPECT_EQ(Config().Get("Font"), longest);
}

TEST_F(ConfigurationTest, FontSizeIsStoredAndNeverBelowSeven)
{
    // Sizes below 7 are raised to 7 before they are stored, so 3 and -5 both give 7, and a
    // decrease at 7 stays there.
    Central().SetFontSize(3);
    EXPECT_EQ(Central().GetFontSize(), 7);
    EXPECT_EQ(Config().Get("FontSize"), "7");
    Central().DecFontSize();
    EXPECT_EQ(Central().GetFontSize(), 7);
    Central().IncFontSize();
    EXPECT_EQ(Config().Get("FontSize"), "8");
    Central().SetFontSize(-5);
    EXPECT_EQ(Central().GetFontSize(), 7);
}

TEST_F(ConfigurationTest, TheControllerReadsTheCursorSizeAndKeepsEarlierKeysWhenItWrites)
{
    // "abc" is no number, so the cursor size falls back to 1.0, yet the text itself stays in the
    // file when the font size is written.
    WriteBytes(ConfigPath(), "2\nCursorSize abc\nWidth 800\n");
    Central().SetFontSize(9);
    EXPECT_EQ(Central::CursorSize(), 1.0);
    EXPECT_EQ(ReadBytes(ConfigPath()), "3\nCursorSize abc\nFontSize 9\nWidth 800\n");
}

} // namespace
} // namespace TAVO::Testing

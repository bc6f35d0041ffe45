/*
 * Checks the decoding of TGA images built byte by byte in memory, and the loading of image files
 * by path. Tga builds a file, Read passes it through a QBuffer to ReadTga, and Pixels turns the
 * result into rows of RGB numbers to compare with literals. Success is a true flag with the
 * expected pixels; failure is a false flag with the 1x1 red image that IsFailureImage recognises.
 * The last test writes real files to a temporary directory, because LoadImageWithTGAFallback takes
 * a path.
 */
#include "core/utils/ImageLoading.h"
#include "core/utils/TgaReader.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using TAVO::Common::LoadImageWithTGAFallback;
using TAVO::Common::ReadTga;

namespace {

// A TGA file: 18-byte header, idLength bytes of image ID, then data as given.
QByteArray Tga(int type, int bpp, int width, int height, const std::vector<int>& data, int idLength = 0)
{
    // Header bytes not set below stay zero. That includes the descriptor in byte 17, where zero
    // means the origin is at the bottom left, so the first row of data is the bottom row of the
    // image.
    QByteArray bytes(18, '\0');
    bytes[0] = char(idLength);
    bytes[2] = char(type);
    // Sizes are stored low byte first: a width of 16385 (0x4001) becomes 0x01, 0x40.
    bytes[12] = char(width & 0xFF);
    bytes[13] = char(width >> 8);
    bytes[14] = char(height & 0xFF);
    bytes[15] = char(height >> 8);
    bytes[16] = char(bpp);
    bytes.append(QByteArray(idLength, 'I'));
    for (int b : data)
        bytes.append(char(b));
    return bytes;
}

QImage Read(QByteArray bytes, bool& ok)
{
    // QBuffer keeps a pointer to the array, so bytes is a by-value parameter that outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The flag is set before the call, so a failure shows only if ReadTga clears it.
    ok = true;
    return ReadTga(buffer, ok);
}

// Rows top first, each pixel as 0xRRGGBB.
std::vector<std::vector<unsigned>> Pixels(const QImage& image)
{
    std::vector<std::vector<unsigned>> rows(image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            rows[y].push_back(image.pixel(x, y) & 0xFFFFFFu);
    return rows;
}

bool IsFailureImage(const QImage& image)
{
    // The size is compared first, so pixel(0, 0) is read only from a 1x1 image. The RGB32 format
    // also tells this image from a decoded one, which is RGB888.
    return image.size() == QSize(1, 1) && image.format() == QImage::Format_RGB32 && image.pixel(0, 0) == qRgb(255, 0, 0);
}

} // namespace

// Pixels are stored blue, green, red, so 255, 0, 0 is expected as 0x0000FF; a fourth byte, as in
// the 32-bit rows, does not show in the result. In a packet header the top bit marks a run and the
// low seven bits hold the count less one: 0x82 repeats 1, 2, 3 over the three pixels of the bottom
// row, then 0x02 announces three raw pixels for the top row.
TEST(TgaReader, DecodesTrueColourUncompressedAndRunLength)
{
    const struct {
        const char* name;
        QByteArray file;
        std::vector<std::vector<unsigned>> expected;
    } cases[] = {
        {"type 2, 24 bit", Tga(2, 24, 2, 1, {255, 0, 0, 0, 0, 255}), {{0x0000FF, 0xFF0000}}},
        {"type 2, 32 bit, bottom row first",
         Tga(2, 32, 2, 2, {1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 9, 9, 10, 11, 12, 9}),
         {{0x090807, 0x0C0B0A}, {0x030201, 0x060504}}},
        {"image ID skipped", Tga(2, 24, 1, 1, {0x10, 0x20, 0x30}, 5), {{0x302010}}},
        {"type 10, 24 bit, run then raw packet",
         Tga(10, 24, 3, 2, {0x82, 1, 2, 3, 0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
         {{0x060504, 0x090807, 0x0C0B0A}, {0x030201, 0x030201, 0x030201}}},
        {"type 10, 32 bit, one run", Tga(10, 32, 2, 2, {0x83, 0x40, 0x50, 0x60, 0xFF}),
         {{0x605040, 0x605040}, {0x605040, 0x605040}}},
        {"trailing bytes after the pixels", Tga(2, 24, 1, 1, {1, 2, 3, 77, 77, 77, 77}), {{0x030201}}},
    };
    for (const auto& c : cases) {
        bool ok = false;
        const QImage image = Read(c.file, ok);
        EXPECT_TRUE(ok) << c.name;
        EXPECT_EQ(image.format(), QImage::Format_RGB888) << c.name;
        EXPECT_EQ(Pixels(image), c.expected) << c.name;
    }
}

// Each row breaks one rule. A 2x1 image at 24 bits needs six bytes and gets five; 0x83 is a run of
// four pixels where the image has three. The 16385-wide file carries all its pixel data, so only
// its size can be the reason to refuse it, while the 16384x16384 one has two packets of 128 pixels
// each.
TEST(TgaReader, RefusesUnsupportedTruncatedOverrunAndOversizedFiles)
{
    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"colour-mapped (type 1)", Tga(1, 24, 2, 1, {255, 0, 0, 0, 0, 255})},
        {"grey (type 3)", Tga(3, 24, 1, 1, {1, 2, 3})},
        {"16 bit", Tga(2, 16, 1, 1, {1, 2})},
        {"short header", Tga(2, 24, 1, 1, {}).left(10)},
        {"empty file", QByteArray()},
        {"type 2 one byte short", Tga(2, 24, 2, 1, {1, 2, 3, 4, 5})},
        {"image ID beyond the end", Tga(2, 24, 1, 1, {}).left(18).append(char(0)).replace(0, 1, "\x40")},
        {"run-length data ends inside a raw packet", Tga(10, 24, 2, 1, {0x01, 1, 2, 3, 4})},
        {"run-length data ends before a packet", Tga(10, 24, 3, 1, {0x81, 1, 2, 3})},
        {"run-length data ends inside a run pixel", Tga(10, 32, 2, 1, {0x81, 1, 2, 3})},
        {"run packet past the last pixel", Tga(10, 24, 3, 1, {0x83, 1, 2, 3})},
        {"raw packet past the last pixel", Tga(10, 24, 1, 1, {0x01, 1, 2, 3, 4, 5, 6})},
        {"zero width", Tga(2, 24, 0, 1, {})},
        {"zero height", Tga(10, 24, 4, 0, {0x83, 1, 2, 3})},
        {"side above the cap", Tga(2, 24, 16385, 1, std::vector<int>(16385 * 3, 7))},
        {"huge type 2 with little data", Tga(2, 32, 65535, 65535, {1, 2, 3, 4})},
        {"huge type 10 with little data", Tga(10, 32, 16384, 16384, {0xFF, 1, 2, 3, 4, 0xFF, 1, 2, 3, 4})},
    };
    for (const auto& c : cases) {
        bool ok = true;
        const QImage image = Read(c.file, ok);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_TRUE(IsFailureImage(image)) << c.name;
    }
}

TEST(LoadImageWithTGAFallback, QtLoadersFirstThenOwnTgaReader)
{
    QTemporaryDir dir;
    // Returning closes the file, so its bytes are written out before the loader opens the path.
    // EXPECT is used because ASSERT returns no value, which a lambda returning a string does not
    // allow.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return dir.filePath(name).toStdString();
    };

    QImage png(3, 2, QImage::Format_RGB32);
    png.fill(qRgb(10, 20, 30));
    // The ü makes the path non-ASCII, so the loader must turn the UTF-8 from toStdString back into
    // the right file name.
    ASSERT_TRUE(png.save(dir.filePath("picture ü.png")));
    bool ok = false;
    QImage image = LoadImageWithTGAFallback(dir.filePath("picture ü.png").toStdString(), ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(2, 1), qRgb(10, 20, 30));

    ok = false;
    image = LoadImageWithTGAFallback(write("uncompressed.tga", Tga(2, 24, 2, 1, {255, 0, 0, 0, 0, 255})), ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Pixels(image), (std::vector<std::vector<unsigned>>{{0x0000FF, 0xFF0000}}));

    // 0x81 is a run of two green pixels and 0x00 a single raw blue one.
    ok = false;
    image = LoadImageWithTGAFallback(
        write("packed.tga", Tga(10, 24, 3, 1, {0x81, 0, 255, 0, 0x00, 255, 0, 0})), ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Pixels(image), (std::vector<std::vector<unsigned>>{{0x00FF00, 0x00FF00, 0x0000FF}}));

    // The cut file announces a run of nine pixels but ends before the pixel to repeat; the missing
    // one is never written.
    for (const std::string& path :
         {write("mapped.tga", Tga(1, 24, 2, 1, {255, 0, 0, 0, 0, 255})), write("cut.tga", Tga(10, 24, 9, 9, {0x88})),
          dir.filePath("missing.tga").toStdString()}) {
        ok = true;
        EXPECT_TRUE(IsFailureImage(LoadImageWithTGAFallback(path, ok))) << path;
        EXPECT_FALSE(ok) << path;
    }
}

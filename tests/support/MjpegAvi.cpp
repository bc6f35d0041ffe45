/*
 * Encodes each colour as a JPEG in memory, then assembles the whole AVI from nested chunks and
 * writes it in one go. The frames come first because the headers need their count and the size of
 * the largest. Inner chunks are finished before the ones around them, since each chunk starts with
 * the size of its data.
 */
#include "tests/support/MjpegAvi.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <cstdint>

namespace TAVO::Testing {

namespace {

void U32(QByteArray& out, std::uint32_t v)
{
    // Lowest byte first, whatever the machine's own order: 0x10 becomes 10 00 00 00.
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void U16(QByteArray& out, std::uint16_t v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}
void FourCC(QByteArray& out, const char* code)
{
    // Exactly four characters are read, so a shorter code needs padding, like the space in "AVI ".
    out.append(code, 4);
}
// A chunk: code, size, data, a pad byte to an even length.
QByteArray Chunk(const char* code, const QByteArray& data)
{
    QByteArray out;
    FourCC(out, code);
    // The size leaves out the code, the size field and the pad byte: 5 bytes of data record 5 but
    // take up 14.
    U32(out, static_cast<std::uint32_t>(data.size()));
    out.append(data);
    if (data.size() % 2)
        out.append('\0');
    return out;
}
QByteArray List(const char* type, const QByteArray& content)
{
    QByteArray data;
    // The type counts as data, so a list's size is 4 more than its content.
    FourCC(data, type);
    data.append(content);
    return Chunk("LIST", data);
}

} // namespace

bool WriteMjpegAvi(const QString& path, int width, int height, int fps, const std::vector<QColor>& frames)
{
    std::vector<QByteArray> jpegs;
    std::uint32_t largest = 0;
    for (const QColor& colour : frames) {
        QImage image(width, height, QImage::Format_RGB888);
        image.fill(colour);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // Fails when Qt cannot write JPEG or the image is null, as with a zero width; no file has
        // been touched by then.
        if (!image.save(&buffer, "JPG", 90))
            return false;
        largest = std::max(largest, static_cast<std::uint32_t>(jpeg.size()));
        jpegs.push_back(jpeg);
    }
    const auto count = static_cast<std::uint32_t>(jpegs.size());

    QByteArray avih;
    // Microseconds per frame, rounded down: 25 fps gives 40000, 30 gives 33333. fps must not be 0.
    U32(avih, 1000000u / static_cast<std::uint32_t>(fps));
    U32(avih, largest * static_cast<std::uint32_t>(fps));
    U32(avih, 0);
    U32(avih, 0x10); // has an index
    U32(avih, count);
    U32(avih, 0);
    U32(avih, 1);
    U32(avih, largest);
    U32(avih, static_cast<std::uint32_t>(width));
    U32(avih, static_cast<std::uint32_t>(height));
    for (int i = 0; i < 4; ++i)
        U32(avih, 0);

    QByteArray strh;
    FourCC(strh, "vids");
    FourCC(strh, "MJPG");
    U32(strh, 0);
    U16(strh, 0);
    U16(strh, 0);
    U32(strh, 0);
    // The stream's rate is the next number divided by this 1, so it is exactly fps, free of the
    // rounding above.
    U32(strh, 1);
    U32(strh, static_cast<std::uint32_t>(fps));
    U32(strh, 0);
    U32(strh, count);
    U32(strh, largest);
    U32(strh, 0xFFFFFFFFu);
    U32(strh, 0);
    U16(strh, 0);
    U16(strh, 0);
    U16(strh, static_cast<std::uint16_t>(width));
    U16(strh, static_cast<std::uint16_t>(height));

    QByteArray strf;
    // The length of this block in bytes, itself included; it must change if fields are added.
    U32(strf, 40);
    U32(strf, static_cast<std::uint32_t>(width));
    U32(strf, static_cast<std::uint32_t>(height));
    U16(strf, 1);
    U16(strf, 24);
    FourCC(strf, "MJPG");
    U32(strf, static_cast<std::uint32_t>(width * height * 3));
    for (int i = 0; i < 4; ++i)
        U32(strf, 0);

    const QByteArray header =
        List("hdrl", Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", strf)));

    QByteArray movi;
    QByteArray index;
    for (const QByteArray& jpeg : jpegs) {
        FourCC(index, "00dc");
        U32(index, 0x10); // key frame
        // Must be computed before the frame is appended. The first offset is 4; after a JPEG of
        // 101 bytes, whose padded chunk takes 110, the second is 114.
        U32(index, static_cast<std::uint32_t>(4 + movi.size())); // from the "movi" code
        U32(index, static_cast<std::uint32_t>(jpeg.size()));
        movi.append(Chunk("00dc", jpeg));
    }
    QByteArray riff;
    FourCC(riff, "AVI ");
    riff.append(header);
    riff.append(List("movi", movi));
    riff.append(Chunk("idx1", index));

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(Chunk("RIFF", riff)) == Chunk("RIFF", riff).size();
}

} // namespace TAVO::Testing

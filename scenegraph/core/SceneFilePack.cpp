// The scene file's bytes: packing the text into one zlib stream, and unpacking it.
//
// With few threads the text is packed in one pass (libdeflate). Otherwise slices of the text are
// compressed at once on the task pool, as one zlib stream: every slice is raw deflate primed with
// the 32 KiB of text before it, every slice but the last ends in a sync flush (which leaves the
// stream byte-aligned with no final block), and the slices' Adler-32 sums are combined into the
// stream's. Any zlib reader reads it as it reads a stream written at once.
#include "scenegraph/core/SceneFileFormat.h"

#include "core/tasks/TaskPool.h"
#include "core/utils/HugePages.h"
#include "core/utils/PagePrefaulter.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace TAVO::SG::SceneFile {

namespace {

// zlib's own default level.
constexpr int CompressionLevel = 6;
// The largest window deflate refers back to: what a slice is primed with.
constexpr std::size_t WindowBytes = 32768;

// libdeflate packs one pass about 2.1 times as fast as zlib (the scene-file benchmark), so zlib
// slices pay from three threads on; with fewer, one libdeflate pass is the faster.
constexpr int SlicesPayFromThreads = 3;

// The pieces as one run of bytes: hands the bytes [begin, end) to `take(data, size)` piece by piece.
class PieceRun {
public:
    explicit PieceRun(const std::vector<std::string_view>& pieces)
        : Pieces(pieces)
    {
        Starts.reserve(pieces.size());
        for (std::string_view piece : pieces) {
            Starts.push_back(Total);
            Total += piece.size();
        }
    }
    std::size_t Size() const { return Total; }

    template <class Take>
    void ForEachPart(std::size_t begin, std::size_t end, Take&& take) const
    {
        auto i = static_cast<std::size_t>(std::upper_bound(Starts.begin(), Starts.end(), begin) - Starts.begin());
        for (i = i == 0 ? 0 : i - 1; i < Pieces.size() && Starts[i] < end; ++i) {
            const std::size_t from = std::max(begin, Starts[i]);
            const std::size_t to = std::min(end, Starts[i] + Pieces[i].size());
            if (to > from)
                take(Pieces[i].data() + (from - Starts[i]), to - from);
        }
    }

    // Whether the length fits the file's 32-bit length prefix.
    bool FitsLengthPrefix() const { return static_cast<std::uint64_t>(Total) <= std::numeric_limits<std::uint32_t>::max(); }

private:
    const std::vector<std::string_view>& Pieces;
    std::vector<std::size_t> Starts;
    std::size_t Total = 0;
};

struct PackedSlice {
    std::unique_ptr<unsigned char[]> Bytes;
    std::size_t Size = 0;
    uLong Adler = 1;
    bool Failed = false;
};

class SliceCompressor {
public:
    SliceCompressor() { Ready = deflateInit2(&Stream, CompressionLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~SliceCompressor()
    {
        if (Ready)
            deflateEnd(&Stream);
    }
    SliceCompressor(const SliceCompressor&) = delete;
    SliceCompressor& operator=(const SliceCompressor&) = delete;

    void Pack(const PieceRun& text, std::size_t begin, std::size_t end, PackedSlice& slice)
    {
        slice.Failed = !Ready || deflateReset(&Stream) != Z_OK;
        if (slice.Failed)
            return;
        if (begin > 0) {
            Dictionary.clear();
            text.ForEachPart(begin - std::min(begin, WindowBytes), begin,
                             [&](const char* data, std::size_t size) { Dictionary.append(data, size); });
            slice.Failed = deflateSetDictionary(&Stream, reinterpret_cast<const Bytef*>(Dictionary.data()),
                                                static_cast<uInt>(Dictionary.size()))
                != Z_OK;
        }
        // Room for the slice even when it does not compress, the flush marker and a final block.
        Capacity = deflateBound(&Stream, static_cast<uLong>(end - begin)) + 64;
        slice.Bytes.reset(new unsigned char[Capacity]); // not zero-filled: deflate writes what is kept
        Stream.next_out = slice.Bytes.get();
        Stream.avail_out = static_cast<uInt>(Capacity);
        text.ForEachPart(begin, end, [&](const char* data, std::size_t size) {
            slice.Adler = adler32_z(slice.Adler, reinterpret_cast<const Bytef*>(data), size);
            Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
            Stream.avail_in = static_cast<uInt>(size);
            while (!slice.Failed && Stream.avail_in > 0)
                slice.Failed = deflate(&Stream, Z_NO_FLUSH) != Z_OK || Stream.avail_out == 0;
        });
        const bool last = end == text.Size();
        const int result = slice.Failed ? Z_STREAM_ERROR : deflate(&Stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        slice.Failed = slice.Failed || result != (last ? Z_STREAM_END : Z_OK) || Stream.avail_out == 0;
        slice.Size = Capacity - Stream.avail_out;
    }

private:
    z_stream Stream{};
    bool Ready = false;
    std::string Dictionary;
    std::size_t Capacity = 0;
};

void PutBigEndian(unsigned char* out, std::uint32_t value)
{
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

} // namespace

QByteArray PackSceneText(const std::vector<std::string_view>& pieces)
{
    if (Tasks::TaskPool::Instance().ThreadCount() >= SlicesPayFromThreads)
        return PackSceneTextInSlices(pieces);
    return PackSceneTextInOnePass(pieces);
}

QByteArray PackSceneTextInOnePass(const std::vector<std::string_view>& pieces)
{
    const PieceRun text(pieces);
    if (!text.FitsLengthPrefix())
        return {};
    // libdeflate reads one run of memory: several pieces are joined first.
    std::unique_ptr<char[]> joined;
    const char* input = pieces.size() == 1 ? pieces.front().data() : nullptr;
    if (!input) {
        joined.reset(new char[std::max<std::size_t>(text.Size(), 1)]); // not zero-filled: every byte is copied in
        char* out = joined.get();
        text.ForEachPart(0, text.Size(), [&](const char* data, std::size_t size) { out = std::copy_n(data, size, out); });
        input = joined.get();
    }
    const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(CompressionLevel), &libdeflate_free_compressor);
    if (!compressor)
        return {};
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), text.Size());
    QByteArray packed(static_cast<qsizetype>(4 + bound), Qt::Uninitialized);
    Common::PreferHugePages(packed.data(), 4 + bound);
    auto* out = reinterpret_cast<unsigned char*>(packed.data());
    const std::size_t size = libdeflate_zlib_compress(compressor.get(), input, text.Size(), out + 4, bound);
    if (size == 0)
        return {};
    PutBigEndian(out, static_cast<std::uint32_t>(text.Size()));
    packed.resize(static_cast<qsizetype>(4 + size));
    packed.squeeze();
    return packed;
}

QByteArray PackSceneTextInSlices(const std::vector<std::string_view>& pieces, std::size_t sliceBytes)
{
    const PieceRun text(pieces);
    if (!text.FitsLengthPrefix())
        return {};
    sliceBytes = std::max(sliceBytes, std::size_t{1});
    const std::size_t sliceCount = std::max<std::size_t>(1, (text.Size() + sliceBytes - 1) / sliceBytes);
    std::vector<PackedSlice> slices(sliceCount);
    std::atomic<std::size_t> next{0};
    Tasks::TaskPool& pool = Tasks::TaskPool::Instance();
    pool.RunInBatches(static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(pool.ThreadCount()), sliceCount)),
                      [&](int) {
                          SliceCompressor compressor;
                          for (std::size_t i = next++; i < sliceCount; i = next++)
                              compressor.Pack(text, i * sliceBytes, std::min(text.Size(), (i + 1) * sliceBytes), slices[i]);
                      });

    std::size_t packedSize = 4 + 2 + 4; // length, zlib header, Adler-32
    uLong adler = 1;
    for (std::size_t i = 0; i < sliceCount; ++i) {
        if (slices[i].Failed)
            return {};
        packedSize += slices[i].Size;
        const std::size_t length = std::min(text.Size(), (i + 1) * sliceBytes) - i * sliceBytes;
        adler = i == 0 ? slices[i].Adler : adler32_combine(adler, slices[i].Adler, static_cast<z_off_t>(length));
    }
    QByteArray packed(static_cast<qsizetype>(packedSize), Qt::Uninitialized);
    Common::PreferHugePages(packed.data(), packedSize);
    auto* out = reinterpret_cast<unsigned char*>(packed.data());
    PutBigEndian(out, static_cast<std::uint32_t>(text.Size()));
    out[4] = 0x78; // deflate, 32 KiB window
    out[5] = 0x9C; // default level; the header's check bits
    out += 6;
    for (const PackedSlice& slice : slices) {
        std::copy_n(slice.Bytes.get(), slice.Size, out);
        out += slice.Size;
    }
    PutBigEndian(out, static_cast<std::uint32_t>(adler));
    return packed;
}

QByteArray PackSceneText(std::string_view text)
{
    return PackSceneText(std::vector<std::string_view>{text});
}

bool UnpackSceneText(const QByteArray& packed, UnpackedText& text, std::string& error, std::int64_t cap)
{
    text = UnpackedText{};
    if (packed.size() < 4) {
        error = "the file is empty or too short to be a scene file";
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(packed.constData());
    const std::int64_t declared = (std::int64_t{bytes[0]} << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
    if (declared == 0) {
        error = "the file holds no scene";
        return false;
    }
    if (declared > cap) {
        error = "the file announces a scene larger than " + std::to_string(cap >> 20) + " MB";
        return false;
    }
    // Deflate expands at most about 1032 times: a larger length is a lie and allocates nothing.
    const std::int64_t plausible = static_cast<std::int64_t>(packed.size() - 4) * 1032 + 64;
    const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> decompressor(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    std::size_t produced = 0;
    bool complete = false;
    if (declared <= plausible && decompressor) {
        const auto size = static_cast<std::size_t>(declared);
        text.Bytes.reset(new char[size + TextPadding]); // not zero-filled: the unpacking writes every byte
        std::fill_n(text.Bytes.get() + size, TextPadding, '\0');
        const Common::PagePrefaulter prefaulter(text.Bytes.get(), size);
        complete = libdeflate_zlib_decompress(decompressor.get(), bytes + 4, static_cast<std::size_t>(packed.size() - 4),
                                              text.Bytes.get(), size, &produced)
                == LIBDEFLATE_SUCCESS
            && produced == size;
        text.Size = size;
    }
    if (!complete) {
        text = UnpackedText{};
        error = "the file is not a scene file, or it is damaged or cut short";
        return false;
    }
    return true;
}

bool UnpackSceneText(const QByteArray& packed, std::string& text, std::string& error, std::int64_t cap)
{
    UnpackedText unpacked;
    text.clear();
    if (!UnpackSceneText(packed, unpacked, error, cap))
        return false;
    text.reserve(unpacked.Size + TextPadding);
    text.assign(unpacked.View());
    return true;
}

} // namespace TAVO::SG::SceneFile

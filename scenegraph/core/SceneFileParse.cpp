#include "scenegraph/core/SceneFileParse.h"

#include "core/tasks/TaskPool.h"
#include "core/utils/HugePages.h"

#include <algorithm>
#include <atomic>
#include <numeric>

namespace TAVO::SG::SceneFile {

namespace {

struct RecordPiece {
    int Kind = 0;
    std::size_t Index = 0; // among the records of its kind
    std::string_view Text;
    bool IsObject = false;
};

// Decodes one parsed record into its place in the scene.
void DecodeRecord(const RecordPiece& piece, const JsonDetail::DomValue& root, ParsedScene& scene)
{
    if (piece.Kind == 1) {
        scene.Nodes[piece.Index] = DecodeNodeRecord(root, piece.Text);
    } else if (piece.Kind == 2) {
        scene.Connections[piece.Index] = {JsonDetail::ToStdString(JsonDetail::Member(root, "AttribA")),
                                          JsonDetail::ToStdString(JsonDetail::Member(root, "AttribB"))};
    }
}

// Gives the parser room for a large record before it parses one: its tape, structural index and
// string buffers are asked for on 2 MiB pages, since filling tens of megabytes of fresh memory page by
// page costs more than the parse where page faults are dear. The buffers are members that simdjson
// sizes by its own rules; the hints stay inside the least those rules allocate. A failed allocation
// is left for the parse to report.
void MakeRoom(simdjson::dom::parser& parser, std::size_t length)
{
    constexpr std::size_t LargeRecordBytes = std::size_t{1} << 20;
    if (length < LargeRecordBytes || parser.capacity() >= length)
        return;
    if (parser.allocate(length) != simdjson::SUCCESS || parser.doc.allocate(length) != simdjson::SUCCESS)
        return;
    Common::PreferHugePages(parser.doc.tape.get(), (length + 3) * sizeof(std::uint64_t));
    Common::PreferHugePages(parser.doc.string_buf.get(), length / 3 * 5);
    Common::PreferHugePages(parser.implementation->structural_indexes.get(), length * sizeof(std::uint32_t));
}

// `padded`: readable padding follows the text's end, so records need not be copied to be parsed.
bool ParseText(std::string_view text, bool padded, ParsedScene& scene, std::string& error)
{
    scene = ParsedScene{};
    // The layout first (finding separators is quick), then the records at once. A record that does
    // not parse comes before any layout fault the walk met after it, so it is the one reported.
    std::vector<RecordPiece> pieces;
    std::size_t counts[3] = {};
    std::string layoutError;
    const bool laidOut = WalkSceneText(
        text,
        [&](int kind, std::string_view piece) {
            pieces.push_back({kind, counts[kind]++, piece, false});
            return true;
        },
        layoutError);

    scene.Nodes.resize(counts[1]);
    scene.Connections.resize(counts[2]);
    scene.HeaderDocument = std::make_unique<simdjson::dom::document>();
    // The longest records first, so that none is left to start when the others are done.
    std::vector<std::size_t> order(pieces.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return pieces[a].Text.size() > pieces[b].Text.size(); });
    std::atomic<std::size_t> next{0};
    Tasks::TaskPool& pool = Tasks::TaskPool::Instance();
    const int workers = static_cast<int>(std::clamp<std::size_t>(pieces.size(), 1, static_cast<std::size_t>(pool.ThreadCount())));
    pool.RunInBatches(workers, [&](int) {
        // One parser per worker: its buffers are reused from record to record.
        simdjson::dom::parser parser;
        for (std::size_t i = next++; i < order.size(); i = next++) {
            RecordPiece& piece = pieces[order[i]];
            simdjson::dom::element root;
            if (piece.Kind != 0)
                MakeRoom(parser, piece.Text.size());
            const auto parsed = piece.Kind == 0
                ? parser.parse_into_document(*scene.HeaderDocument, piece.Text.data(), piece.Text.size(), !padded)
                : parser.parse(piece.Text.data(), piece.Text.size(), !padded);
            piece.IsObject = parsed.get(root) == simdjson::SUCCESS && root.is_object();
            if (!piece.IsObject)
                continue;
            if (piece.Kind == 0)
                scene.Header = root;
            else
                DecodeRecord(piece, root, scene);
        }
    });

    for (const RecordPiece& piece : pieces) {
        if (!piece.IsObject) {
            error = DamagedRecordError(piece.Kind, piece.Index);
            scene = ParsedScene{};
            return false;
        }
    }
    if (!laidOut) {
        error = layoutError;
        scene = ParsedScene{};
        return false;
    }
    return true;
}

} // namespace

bool ParseSceneText(const UnpackedText& text, ParsedScene& scene, std::string& error)
{
    static_assert(TextPadding >= simdjson::SIMDJSON_PADDING);
    return ParseText(text.View(), true, scene, error);
}

bool ParseSceneText(const std::string& text, ParsedScene& scene, std::string& error)
{
    return ParseText(text, text.capacity() >= text.size() + simdjson::SIMDJSON_PADDING, scene, error);
}

} // namespace TAVO::SG::SceneFile

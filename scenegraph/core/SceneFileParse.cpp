#include "scenegraph/core/SceneFileParse.h"

#include "core/tasks/TaskPool.h"

#include <algorithm>
#include <atomic>

namespace TAVO::SG::SceneFile {

namespace {

struct RecordPiece {
    int Kind = 0;
    std::size_t Index = 0; // among the records of its kind
    std::string_view Text;
    simdjson::dom::element Root;
    bool IsObject = false;
};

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
            pieces.push_back({kind, counts[kind]++, piece, {}, false});
            return true;
        },
        layoutError);

    scene.Documents.resize(pieces.size());
    std::atomic<std::size_t> next{0};
    Tasks::TaskPool& pool = Tasks::TaskPool::Instance();
    const int workers = static_cast<int>(std::clamp<std::size_t>(pieces.size(), 1, static_cast<std::size_t>(pool.ThreadCount())));
    pool.RunInBatches(workers, [&](int) {
        simdjson::dom::parser parser;
        for (std::size_t i = next++; i < pieces.size(); i = next++) {
            RecordPiece& piece = pieces[i];
            piece.IsObject = parser.parse_into_document(scene.Documents[i], piece.Text.data(), piece.Text.size(), !padded)
                                     .get(piece.Root)
                    == simdjson::SUCCESS
                && piece.Root.is_object();
        }
    });

    for (const RecordPiece& piece : pieces) {
        if (!piece.IsObject) {
            error = DamagedRecordError(piece.Kind, piece.Index);
            return false;
        }
    }
    if (!laidOut) {
        error = layoutError;
        return false;
    }
    scene.Nodes.reserve(counts[1]);
    scene.Connections.reserve(counts[2]);
    for (const RecordPiece& piece : pieces) {
        if (piece.Kind == 0)
            scene.Header = piece.Root;
        else
            (piece.Kind == 1 ? scene.Nodes : scene.Connections).push_back(piece.Root);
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

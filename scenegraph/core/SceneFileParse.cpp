#include "scenegraph/core/SceneFileParse.h"

namespace TAVO::SG::SceneFile {

bool ParseSceneText(const std::string& text, ParsedScene& scene, std::string& error)
{
    scene.Nodes.clear();
    scene.Connections.clear();
    scene.Documents.clear();
    simdjson::dom::parser parser;
    // Without the padding after the text the parser would copy every record.
    const bool padded = text.capacity() >= text.size() + simdjson::SIMDJSON_PADDING;
    return WalkSceneText(
        text,
        [&](int kind, std::string_view piece) {
            simdjson::dom::document& document = scene.Documents.emplace_back();
            simdjson::dom::element root;
            if (parser.parse_into_document(document, piece.data(), piece.size(), !padded).get(root) != simdjson::SUCCESS
                || !root.is_object())
                return false;
            if (kind == 0)
                scene.Header = root;
            else
                (kind == 1 ? scene.Nodes : scene.Connections).push_back(root);
            return true;
        },
        error);
}

} // namespace TAVO::SG::SceneFile

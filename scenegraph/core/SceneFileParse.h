#pragma once
// The scene text parsed for loading: every record is parsed on its own with simdjson (a damaged
// record cannot merge with its neighbour) into a document that lives as long as the ParsedScene,
// and the values are read from there straight into the attributes.
#include "scenegraph/core/SceneFileFormat.h"
#include "scenegraph/json/JsonDom.h"

#include <deque>

namespace TAVO::SG::SceneFile {

struct ParsedScene {
    JsonDetail::DomValue Header;
    std::vector<JsonDetail::DomValue> Nodes;
    std::vector<JsonDetail::DomValue> Connections;
    // The records' documents; a deque, since elements point at their document.
    std::deque<simdjson::dom::document> Documents;
};

// Splits and parses text (with UnpackSceneText's padding after it). Refuses what SplitSceneText
// refuses.
bool ParseSceneText(const std::string& text, ParsedScene& scene, std::string& error);

} // namespace TAVO::SG::SceneFile

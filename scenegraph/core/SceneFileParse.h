#pragma once
// The scene text parsed for loading: every record is parsed on its own with simdjson (a damaged
// record cannot merge with its neighbour), the records at once on the task pool, each into a document
// that lives as long as the ParsedScene; the values are read from there straight into the attributes.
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

// Splits and parses text. Refuses what SplitSceneText refuses, with the same words: of several faults
// the first in the text.
bool ParseSceneText(const UnpackedText& text, ParsedScene& scene, std::string& error);
// The same for a string (which needs no padding after its text, though a string without it is parsed
// from copies of its records).
bool ParseSceneText(const std::string& text, ParsedScene& scene, std::string& error);

} // namespace TAVO::SG::SceneFile

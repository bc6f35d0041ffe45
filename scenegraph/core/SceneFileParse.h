#pragma once
// The scene text parsed and decoded for loading. Every record is parsed on its own with simdjson (a
// damaged record cannot merge with its neighbour), the records at once on the task pool; each worker
// decodes the records it parsed (FileRecords.h) before it parses the next one with the same parser,
// so no parsed copy of a record outlives its decoding, and values are read straight into the
// containers the attributes will keep.
#include "scenegraph/core/SceneFileFormat.h"
#include "scenegraph/json/FileRecords.h"
#include "scenegraph/json/JsonDom.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace TAVO::SG::SceneFile {

struct ParsedScene {
    JsonDetail::DomValue Header; // an element of HeaderDocument
    std::vector<NodeRecord> Nodes;
    std::vector<std::pair<std::string, std::string>> Connections; // "AttribA", "AttribB"
    std::unique_ptr<simdjson::dom::document> HeaderDocument;
};

// Splits, parses and decodes text. Refuses what SplitSceneText refuses, with the same words: of
// several faults the first in the text. The node records' Text points into `text`, which the caller
// keeps while it reads them.
bool ParseSceneText(const UnpackedText& text, ParsedScene& scene, std::string& error);
// The same for a string (which needs no padding after its text, though a string without it is parsed
// from copies of its records).
bool ParseSceneText(const std::string& text, ParsedScene& scene, std::string& error);

} // namespace TAVO::SG::SceneFile

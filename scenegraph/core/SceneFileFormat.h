#pragma once
// The .pwz scene file as bytes and text, apart from the scene graph:
//   bytes: a 4-byte big-endian length of the text, then one zlib stream of the text;
//   text:  header ";" N "\n" node-record ";" ... M "\n" connection-record ";" ...
// Every record is one compact JSON object whose ";" characters (only ever inside strings) are written
// as the JSON escape \u003b, so ";" separates records. These functions only encode, decode and split;
// what the records mean is the loader's business.
#include <QByteArray>
#include <QJsonObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace TAVO::SG {
class JsonTextWriter;
}

namespace TAVO::SG::SceneFile {

// Largest scene text a file may uncompress to. Larger files are refused before anything is allocated
// for them.
inline constexpr std::int64_t MaxSceneTextBytes = std::int64_t{1} << 30; // 1 GiB

struct SceneRecords {
    QJsonObject Header;
    std::vector<QJsonObject> Nodes;
    std::vector<QJsonObject> Connections;
};

// What a save reads from the graph while it holds the scene mutex, so that the text is formatted
// without the lock. Each value writer holds its own copy of the value.
struct AttributeEntry {
    std::string UUID;
    std::string Name;
    const char* ValueType = "";
    bool IsUndoable = false;
    bool IsHubGenerated = false;
    std::int32_t HubCount = 0;
    std::string HubUUID;
    std::string AttachedNodeUUID;
    std::function<void(JsonTextWriter&)> WriteValue;
};
struct NodeEntry {
    std::string UUID;
    std::string Name;
    int Type = 0;
    bool IsUndoable = false;
    std::vector<AttributeEntry> Attributes; // in name order
};
struct SceneContent {
    std::vector<std::pair<std::string, std::string>> Header; // key, node UUID
    std::vector<NodeEntry> Nodes;
    std::vector<std::pair<std::string, std::string>> Connections; // source, destination attribute UUID
};

// The scene text of the content: the same records as JoinSceneText gives for them. A value that
// holds inf or NaN (written as null, read back as 0) is named in a warning in the log.
std::string FormatSceneText(const SceneContent& content);
// The same text in pieces formatted at once on the task pool (the header, each attribute of each
// node record, the connections): joined in order they are FormatSceneText's text, byte for byte.
std::vector<std::string> FormatScenePieces(const SceneContent& content);

// What makes formatted pieces (FormatScenePieces' output for content) unreadable as a scene file:
// the first node, and attribute, whose text is not valid UTF-8. Empty when every piece reads back.
std::string UnreadableTextError(const SceneContent& content, const std::vector<std::string>& pieces);

// Compact JSON of one record with every ";" escaped.
QByteArray RecordText(const QJsonObject& record);
// The whole scene text of the records, in their order.
QByteArray JoinSceneText(const SceneRecords& records);
// Length prefix and one zlib stream at zlib's default level of the pieces' text, joined in order,
// packed the faster way for the task pool's threads (slices at once, or one pass). Empty when the
// text is too long for the 32-bit length or the compressor fails.
QByteArray PackSceneText(const std::vector<std::string_view>& pieces);
QByteArray PackSceneText(std::string_view text);
// The same stream from slices of `sliceBytes` compressed at once on the task pool (zlib).
inline constexpr std::size_t PackSliceBytes = std::size_t{1} << 20;
QByteArray PackSceneTextInSlices(const std::vector<std::string_view>& pieces, std::size_t sliceBytes = PackSliceBytes);
// The same stream from one pass over the whole text on the calling thread (libdeflate).
QByteArray PackSceneTextInOnePass(const std::vector<std::string_view>& pieces);
inline QByteArray PackSceneText(const QByteArray& text) { return PackSceneText(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))); }

// Text unpacked from a file, with room for simdjson's padding after its end. The room is not
// zero-filled before the text is unpacked into it.
struct UnpackedText {
    std::unique_ptr<char[]> Bytes;
    std::size_t Size = 0;
    std::string_view View() const { return {Bytes.get(), Size}; }
};
// Room left after the unpacked text: the simdjson parser reads ahead of a record's end.
inline constexpr std::size_t TextPadding = 64;

// Uncompresses file bytes. Refuses (false, error filled, text empty) a file shorter than the prefix, a
// declared length of 0 or above `cap`, a corrupt or cut stream, and a stream whose length differs from
// the declared one.
bool UnpackSceneText(const QByteArray& packed, UnpackedText& text, std::string& error,
                     std::int64_t cap = MaxSceneTextBytes);
// The same into a string (whose capacity leaves the padding too).
bool UnpackSceneText(const QByteArray& packed, std::string& text, std::string& error,
                     std::int64_t cap = MaxSceneTextBytes);
// Splits and parses the text. Refuses a missing separator or count, a count the text does not hold,
// any record that is not a JSON object, and anything but white space after the last record.
bool SplitSceneText(std::string_view text, SceneRecords& records, std::string& error);

// What the walk says of record `index` (from 0) of a kind (0 header, 1 node, 2 connection) that is
// missing or no JSON object.
std::string DamagedRecordError(int kind, std::size_t index);

// The layout walk that SplitSceneText and the loader's parse share: `record(kind, text)` is called
// for the header (kind 0), each node (1) and each connection record (2) and answers whether it is a
// JSON object.
bool WalkSceneText(std::string_view text, const std::function<bool(int kind, std::string_view record)>& record,
                   std::string& error);

} // namespace TAVO::SG::SceneFile

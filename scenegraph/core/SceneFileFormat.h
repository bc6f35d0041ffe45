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
#include <string>
#include <vector>

namespace TAVO::SG::SceneFile {

// Largest scene text a file may uncompress to. Larger files are refused before anything is allocated
// for them.
inline constexpr std::int64_t MaxSceneTextBytes = std::int64_t{1} << 30; // 1 GiB

struct SceneRecords {
    QJsonObject Header;
    std::vector<QJsonObject> Nodes;
    std::vector<QJsonObject> Connections;
};

// Compact JSON of one record with every ";" escaped.
QByteArray RecordText(const QJsonObject& record);
// The whole scene text of the records, in their order.
QByteArray JoinSceneText(const SceneRecords& records);
// Length prefix and zlib stream at zlib's default level. Empty when the text is too long for the
// 32-bit length or zlib fails.
QByteArray PackSceneText(const QByteArray& text);

// Uncompresses file bytes. Refuses (false, error filled, text empty) a file shorter than the prefix, a
// declared length of 0 or above `cap`, a corrupt or cut stream, and a stream whose length differs from
// the declared one.
bool UnpackSceneText(const QByteArray& packed, QByteArray& text, std::string& error,
                     std::int64_t cap = MaxSceneTextBytes);
// Splits and parses the text. Refuses a missing separator or count, a count the text does not hold,
// any record that is not a JSON object, and anything but white space after the last record.
bool SplitSceneText(const QByteArray& text, SceneRecords& records, std::string& error);

} // namespace TAVO::SG::SceneFile

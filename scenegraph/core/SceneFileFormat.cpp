#include "scenegraph/core/SceneFileFormat.h"

#include "scenegraph/json/JsonTextWriter.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <libdeflate.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>

namespace TAVO::SG::SceneFile {

namespace {

constexpr char Separator = ';';
const QByteArray EscapedSeparator = QByteArrayLiteral("\\u003b");
// Room left after the unpacked text: the simdjson parser reads ahead of a record's end.
constexpr std::size_t TextPadding = 64;
// zlib's own default level.
constexpr int CompressionLevel = 6;

// Reads a decimal count at `pos` after optional white space; moves `pos` past the digits.
bool ReadCount(std::string_view text, std::size_t& pos, std::int64_t& count)
{
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    const std::size_t start = pos;
    count = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        if (count > (std::numeric_limits<std::int64_t>::max() - 9) / 10)
            return false;
        count = count * 10 + (text[pos] - '0');
        ++pos;
    }
    return pos > start;
}

// Hands the record from `pos` up to the next separator to `record`; `pos` moves past the separator.
bool ReadRecord(std::string_view text, std::size_t& pos, int kind,
                const std::function<bool(int, std::string_view)>& record)
{
    const std::size_t end = text.find(Separator, pos);
    if (end == std::string_view::npos)
        return false;
    const std::string_view piece = text.substr(pos, end - pos);
    pos = end + 1;
    return record(kind, piece);
}

bool ReadRecordList(std::string_view text, std::size_t& pos, int kind, const char* what,
                    const std::function<bool(int, std::string_view)>& record, std::string& error)
{
    std::int64_t count = 0;
    if (!ReadCount(text, pos, count)) {
        error = std::string("the ") + what + " count is missing";
        return false;
    }
    // Every record takes at least "{}" and a separator: a larger count is a lie.
    if (count > static_cast<std::int64_t>((text.size() - pos) / 3 + 1)) {
        error = std::string("the file announces more ") + what + " records than it holds";
        return false;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        if (!ReadRecord(text, pos, kind, record)) {
            error = std::string(what) + " record " + std::to_string(i + 1) + " is damaged or missing";
            return false;
        }
    }
    return true;
}

void WriteAttribute(JsonTextWriter& out, const AttributeEntry& attribute, const NodeEntry& node)
{
    // Members in the order QJsonObject keeps them (sorted), as files have always had them.
    out.BeginObject();
    out.Key("HubCount");
    out.Int(attribute.HubCount);
    out.Key("HubUUID");
    out.String(attribute.HubUUID);
    out.Key("IsHubGenerated");
    out.Bool(attribute.IsHubGenerated);
    out.Key("IsUndoable");
    out.Bool(attribute.IsUndoable);
    out.Key("Name");
    out.String(attribute.Name);
    out.Key("UUID");
    out.String(attribute.UUID);
    out.Key("Value");
    const std::size_t nonFiniteBefore = out.NonFiniteCount();
    attribute.WriteValue(out);
    if (const std::size_t lost = out.NonFiniteCount() - nonFiniteBefore)
        spdlog::warn("Saving: attribute {} of node {} ({}) holds {} value(s) of inf or NaN, which a scene file "
                     "cannot hold; they are saved as null and will read back as 0",
                     attribute.Name, node.Name, node.UUID, lost);
    out.Key("ValueType");
    out.String(attribute.ValueType);
    out.Key("attachednodeuuid");
    out.String(attribute.AttachedNodeUUID);
    out.EndObject();
}

void WriteNode(JsonTextWriter& out, const NodeEntry& node)
{
    out.BeginObject();
    out.Key("IsUndoable");
    out.Bool(node.IsUndoable);
    out.Key("Name");
    out.String(node.Name);
    out.Key("Type");
    out.Int(node.Type);
    out.Key("UUID");
    out.String(node.UUID);
    out.Key("attributes");
    out.BeginArray();
    for (const AttributeEntry& attribute : node.Attributes)
        WriteAttribute(out, attribute, node);
    out.EndArray();
    out.EndObject();
}

void AppendCount(std::string& text, std::size_t count)
{
    text += std::to_string(count);
    text += '\n';
}

} // namespace

std::string FormatSceneText(const SceneContent& content)
{
    std::string text;
    text.reserve(1 << 16);
    {
        auto header = content.Header;
        std::sort(header.begin(), header.end());
        JsonTextWriter out(text);
        out.BeginObject();
        for (const auto& [key, uuid] : header) {
            out.Key(key);
            out.String(uuid);
        }
        out.EndObject();
    }
    text += Separator;
    AppendCount(text, content.Nodes.size());
    for (const NodeEntry& node : content.Nodes) {
        JsonTextWriter out(text);
        WriteNode(out, node);
        text += Separator;
    }
    AppendCount(text, content.Connections.size());
    for (const auto& [source, destination] : content.Connections) {
        JsonTextWriter out(text);
        out.BeginObject();
        out.Key("AttribA");
        out.String(source);
        out.Key("AttribB");
        out.String(destination);
        out.EndObject();
        text += Separator;
    }
    return text;
}

QByteArray RecordText(const QJsonObject& record)
{
    QByteArray text = QJsonDocument(record).toJson(QJsonDocument::Compact);
    if (text.contains(Separator))
        text.replace(Separator, EscapedSeparator);
    return text;
}

QByteArray JoinSceneText(const SceneRecords& records)
{
    QByteArray text = RecordText(records.Header);
    text += Separator;
    text += QByteArray::number(static_cast<qulonglong>(records.Nodes.size()));
    text += '\n';
    for (const QJsonObject& node : records.Nodes) {
        text += RecordText(node);
        text += Separator;
    }
    text += QByteArray::number(static_cast<qulonglong>(records.Connections.size()));
    text += '\n';
    for (const QJsonObject& connection : records.Connections) {
        text += RecordText(connection);
        text += Separator;
    }
    return text;
}

QByteArray PackSceneText(std::string_view text)
{
    if (static_cast<std::uint64_t>(text.size()) > std::numeric_limits<std::uint32_t>::max())
        return {};
    const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(CompressionLevel), &libdeflate_free_compressor);
    if (!compressor)
        return {};
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), text.size());
    QByteArray packed(static_cast<qsizetype>(bound + 4), Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(packed.data());
    const auto length = static_cast<std::uint32_t>(text.size());
    out[0] = static_cast<unsigned char>(length >> 24);
    out[1] = static_cast<unsigned char>(length >> 16);
    out[2] = static_cast<unsigned char>(length >> 8);
    out[3] = static_cast<unsigned char>(length);
    const std::size_t written = libdeflate_zlib_compress(compressor.get(), text.data(), text.size(), out + 4, bound);
    if (written == 0)
        return {};
    packed.truncate(static_cast<qsizetype>(written + 4));
    return packed;
}

bool UnpackSceneText(const QByteArray& packed, std::string& text, std::string& error, std::int64_t cap)
{
    text.clear();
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
        text.reserve(static_cast<std::size_t>(declared) + TextPadding);
        text.resize(static_cast<std::size_t>(declared));
        complete = libdeflate_zlib_decompress(decompressor.get(), bytes + 4, static_cast<std::size_t>(packed.size() - 4),
                                              text.data(), text.size(), &produced)
                == LIBDEFLATE_SUCCESS
            && produced == static_cast<std::size_t>(declared);
    }
    if (!complete) {
        text.clear();
        error = "the file is not a scene file, or it is damaged or cut short";
        return false;
    }
    return true;
}

bool WalkSceneText(std::string_view text, const std::function<bool(int kind, std::string_view record)>& record,
                   std::string& error)
{
    std::size_t pos = 0;
    if (!ReadRecord(text, pos, 0, record)) {
        error = "the header is damaged or missing";
        return false;
    }
    if (!ReadRecordList(text, pos, 1, "node", record, error) || !ReadRecordList(text, pos, 2, "connection", record, error))
        return false;
    for (; pos < text.size(); ++pos) {
        if (!std::isspace(static_cast<unsigned char>(text[pos]))) {
            error = "the file carries unexpected data after its last record";
            return false;
        }
    }
    return true;
}

bool SplitSceneText(std::string_view text, SceneRecords& records, std::string& error)
{
    records = SceneRecords{};
    return WalkSceneText(
        text,
        [&](int kind, std::string_view piece) {
            QJsonParseError parseError{};
            const QJsonDocument document = QJsonDocument::fromJson(
                QByteArray::fromRawData(piece.data(), static_cast<qsizetype>(piece.size())), &parseError);
            if (parseError.error != QJsonParseError::NoError || !document.isObject())
                return false;
            if (kind == 0)
                records.Header = document.object();
            else
                (kind == 1 ? records.Nodes : records.Connections).push_back(document.object());
            return true;
        },
        error);
}

} // namespace TAVO::SG::SceneFile

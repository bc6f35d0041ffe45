/*
 * Turns scene content into scene file text and cuts such text back into records. Content is
 * formatted either in sequence into one string or as pieces, one per attribute, that pool threads
 * fill; both ways share the same record writers, which keeps their bytes equal. Records that are
 * already JSON objects are joined by a separate path. Reading is one forward walk in which a
 * single position passes from helper to helper: header, node count and records, connection count
 * and records, then nothing but white space. The walk hands each record to a callback and stops at
 * the first failure.
 */
#include "scenegraph/core/SceneFileFormat.h"

#include "scenegraph/json/JsonTextWriter.h"

#include "core/tasks/TaskPool.h"
#include "core/text/Utf8Text.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <limits>
#include <memory>

namespace TAVO::SG::SceneFile {

namespace {

constexpr char Separator = ';';
const QByteArray EscapedSeparator = QByteArrayLiteral("\\u003b");

// Reads a decimal count at `pos` after optional white space; moves `pos` past the digits.
bool ReadCount(std::string_view text, std::size_t& pos, std::int64_t& count)
{
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    const std::size_t start = pos;
    count = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        // Above this limit another digit might not fit: for a count at the limit, count * 10 + 9
        // is still within the 64-bit range. An overlong number therefore fails here instead of
        // overflowing.
        if (count > (std::numeric_limits<std::int64_t>::max() - 9) / 10)
            return false;
        count = count * 10 + (text[pos] - '0');
        ++pos;
    }
    // False when no digit was found. The line feed after the digits is not consumed: it becomes
    // leading white space of the next record or count.
    return pos > start;
}

// Hands the record from `pos` up to the next separator to `record`; `pos` moves past the separator.
bool ReadRecord(std::string_view text, std::size_t& pos, int kind,
                const std::function<bool(int, std::string_view)>& record)
{
    // The first separator ends the record, whatever surrounds it, so a ";" left unescaped inside a
    // string would cut the record in two.
    const std::size_t end = text.find(Separator, pos);
    if (end == std::string_view::npos)
        return false;
    const std::string_view piece = text.substr(pos, end - pos);
    pos = end + 1;
    return record(kind, piece);
}

// Reads a count and then that many records. The bound on the count is checked before the loop and
// is slightly generous: with 7 bytes left it admits 7 / 3 + 1 = 3 records, though "{};{};" and a
// line feed hold only two. A count that passes but is still too large fails in ReadRecord, when no
// further separator is found.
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
            error = DamagedRecordError(kind, static_cast<std::size_t>(i));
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
    // The writer's counter runs on over all attributes it writes, so the difference around
    // WriteValue is this attribute's share.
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

// A node record up to its first attribute, and after its last.
void WriteNodeHead(JsonTextWriter& out, const NodeEntry& node)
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
}

void WriteNodeTail(JsonTextWriter& out)
{
    out.EndArray();
    out.EndObject();
}

void WriteNode(JsonTextWriter& out, const NodeEntry& node)
{
    WriteNodeHead(out, node);
    for (const AttributeEntry& attribute : node.Attributes)
        WriteAttribute(out, attribute, node);
    WriteNodeTail(out);
}

// Piece `index` of a node record: the head with the first attribute, one attribute, or the last one
// with the tail and the separator (a node without attributes is one piece).
void AppendNodePiece(std::string& text, const NodeEntry& node, std::size_t index)
{
    // The flag is true for every piece after the first: such a piece continues an attributes array
    // that another writer opened, and must come out as if one writer had written the whole record.
    JsonTextWriter out(text, index > 0);
    if (index == 0)
        WriteNodeHead(out, node);
    if (index < node.Attributes.size())
        WriteAttribute(out, node.Attributes[index], node);
    // With three attributes only index 2 closes the record. With none, index 0 satisfies this too,
    // so the single piece holds head, tail and separator.
    if (index + 1 >= node.Attributes.size()) {
        WriteNodeTail(out);
        text += Separator;
    }
}

void AppendCount(std::string& text, std::size_t count)
{
    text += std::to_string(count);
    text += '\n';
}

// The text before the first node record: the header record and the node count.
void AppendHeader(std::string& text, const SceneContent& content)
{
    {
        // Sorted in a copy, since the content is const. The order then matches the sorted keys of
        // a QJsonObject, whatever order the header was gathered in.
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
}

// The text after the last node record: the connection count and records.
void AppendConnections(std::string& text, const SceneContent& content)
{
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
}

} // namespace

std::string FormatSceneText(const SceneContent& content)
{
    std::string text;
    text.reserve(1 << 16);
    AppendHeader(text, content);
    for (const NodeEntry& node : content.Nodes) {
        JsonTextWriter out(text);
        WriteNode(out, node);
        text += Separator;
    }
    AppendConnections(text, content);
    return text;
}

namespace {
// Calls piece(node, attribute index) for each node record piece in FormatScenePieces' order.
template <class F>
void ForEachNodePiece(const SceneContent& content, F&& piece)
{
    for (const NodeEntry& node : content.Nodes) {
        // At least one piece per node, so that a node without attributes still gets its record.
        // Nodes with 2, 0 and 3 attributes give 2 + 1 + 3 = 6 pieces.
        for (std::size_t i = 0; i < std::max<std::size_t>(1, node.Attributes.size()); ++i)
            piece(node, i);
    }
}
} // namespace

// Relies on `pieces` coming from the same content: the pieces carry no names, so the node and
// attribute are found by walking the content in the same order and counting along.
std::string UnreadableTextError(const SceneContent& content, const std::vector<std::string>& pieces)
{
    // An index beyond the list counts as valid, so a shorter list is never read past its end.
    const auto valid = [&](std::size_t index) { return index >= pieces.size() || Text::IsValidUtf8(pieces[index]); };
    if (!valid(0) || (!pieces.empty() && !valid(pieces.size() - 1)))
        return "the scene's header or connections hold text that is not valid UTF-8";
    // Piece 0 is the header, so the first node piece is number 1.
    std::size_t index = 1;
    std::string error;
    ForEachNodePiece(content, [&](const NodeEntry& node, std::size_t attribute) {
        // The walk cannot be left early; once an error is set, the remaining pieces are only
        // counted.
        if (error.empty() && !valid(index)) {
            error = "node " + Text::RepairUtf8(node.Name) + " (" + node.UUID + ")";
            // The name is tested first because it shares a piece with the first attribute, which
            // would otherwise be blamed for it.
            if (!Text::IsValidUtf8(node.Name))
                error += " has a name";
            else if (attribute < node.Attributes.size())
                error += " holds in " + node.Attributes[attribute].Name + " a text";
            error += " that is not valid UTF-8, which a scene file cannot hold";
        }
        ++index;
    });
    return error;
}

std::vector<std::string> FormatScenePieces(const SceneContent& content)
{
    // One piece per attribute: a node's size is known only once it is written, and a mesh's lists
    // would otherwise keep one thread busy while the others wait.
    struct Piece {
        // Points into the caller's content, which has to stay unchanged until all pieces are
        // written.
        const NodeEntry* Node;
        std::size_t Index;
    };
    std::vector<Piece> pieces;
    ForEachNodePiece(content, [&](const NodeEntry& node, std::size_t i) { pieces.push_back({&node, i}); });
    // Sized in full before the tasks start: each task writes only its own elements, so no lock is
    // needed and nothing is reallocated under another thread. The two extra places are the header
    // in front and the connections at the end, hence piece i goes to texts[i + 1].
    std::vector<std::string> texts(pieces.size() + 2);
    AppendHeader(texts.front(), content);
    AppendConnections(texts.back(), content);
    // Pieces are claimed a few at a time: most are a few dozen bytes.
    constexpr std::size_t Claim = 16;
    std::atomic<std::size_t> next{0};
    Tasks::TaskPool& pool = Tasks::TaskPool::Instance();
    // No more workers than there are claims to make: 40 pieces give 40 / 16 + 1 = 3. The added one
    // covers the remainder and keeps the number from being 0 when there are no pieces.
    const auto workers = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(pool.ThreadCount()),
                                                                pieces.size() / Claim + 1));
    pool.RunInBatches(workers, [&](int) {
        // fetch_add gives each worker a range no other gets: 40 pieces are claimed as 0 to 15, 16
        // to 31 and 32 to 39. A start at or past the end tells the worker to stop.
        for (std::size_t first = next.fetch_add(Claim); first < pieces.size(); first = next.fetch_add(Claim)) {
            for (std::size_t i = first; i < std::min(pieces.size(), first + Claim); ++i)
                AppendNodePiece(texts[i + 1], *pieces[i].Node, pieces[i].Index);
        }
    });
    return texts;
}

QByteArray RecordText(const QJsonObject& record)
{
    QByteArray text = QJsonDocument(record).toJson(QJsonDocument::Compact);
    if (text.contains(Separator))
        text.replace(Separator, EscapedSeparator);
    return text;
}

// Empty records give the smallest text, "{};0", a line feed, "0" and a line feed, which the walk
// accepts.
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

// Takes an index from 0 but reports it from 1: kind 1 with index 0 reads "node record 1". The
// index is ignored for the header.
std::string DamagedRecordError(int kind, std::size_t index)
{
    if (kind == 0)
        return "the header is damaged or missing";
    return std::string(kind == 1 ? "node" : "connection") + " record " + std::to_string(index + 1)
        + " is damaged or missing";
}

// Records reach the callback as they are found, before the rest of the text has been checked. A
// caller that gets false has to discard what it collected.
bool WalkSceneText(std::string_view text, const std::function<bool(int kind, std::string_view record)>& record,
                   std::string& error)
{
    std::size_t pos = 0;
    if (!ReadRecord(text, pos, 0, record)) {
        error = DamagedRecordError(0, 0);
        return false;
    }
    // The order matters: the connection count starts where the last node record ended, and a
    // failed node list must not be followed by a second reading that replaces its error.
    if (!ReadRecordList(text, pos, 1, "node", record, error) || !ReadRecordList(text, pos, 2, "connection", record, error))
        return false;
    // With no connections, the line feed after their count is still unread here, so white space
    // has to be allowed.
    for (; pos < text.size(); ++pos) {
        if (!std::isspace(static_cast<unsigned char>(text[pos]))) {
            error = "the file carries unexpected data after its last record";
            return false;
        }
    }
    return true;
}

// Clears `records` first; after a failure it holds whatever was parsed before the damaged place.
bool SplitSceneText(std::string_view text, SceneRecords& records, std::string& error)
{
    records = SceneRecords{};
    return WalkSceneText(
        text,
        [&](int kind, std::string_view piece) {
            // fromRawData wraps the bytes without copying them, which suffices because the parse
            // ends before the view does. The piece may begin with the line feed that followed a
            // count; JSON allows white space there.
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

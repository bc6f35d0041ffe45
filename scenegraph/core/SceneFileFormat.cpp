#include "scenegraph/core/SceneFileFormat.h"

#include "scenegraph/json/ValueJson.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <zlib.h>

#include <cctype>
#include <limits>

namespace TAVO::SG::SceneFile {

namespace {

constexpr char Separator = ';';
const QByteArray EscapedSeparator = QByteArrayLiteral("\\u003b");

// Reads a decimal count at `pos` after optional white space; moves `pos` past the digits.
bool ReadCount(const QByteArray& text, qsizetype& pos, std::int64_t& count)
{
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    const qsizetype start = pos;
    count = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        if (count > (std::numeric_limits<std::int64_t>::max() - 9) / 10)
            return false;
        count = count * 10 + (text[pos] - '0');
        ++pos;
    }
    return pos > start;
}

// The record from `pos` up to the next separator, parsed; `pos` moves past the separator.
bool ReadRecord(const QByteArray& text, qsizetype& pos, QJsonObject& record)
{
    const qsizetype end = text.indexOf(Separator, pos);
    if (end < 0)
        return false;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text.sliced(pos, end - pos), &parseError);
    pos = end + 1;
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return false;
    record = document.object();
    return true;
}

bool ReadRecordList(const QByteArray& text, qsizetype& pos, std::vector<QJsonObject>& list, const char* what,
                    std::string& error)
{
    std::int64_t count = 0;
    if (!ReadCount(text, pos, count)) {
        error = std::string("the ") + what + " count is missing";
        return false;
    }
    // Every record takes at least "{}" and a separator: a larger count is a lie and reserves nothing.
    if (count > (text.size() - pos) / 3 + 1) {
        error = std::string("the file announces more ") + what + " records than it holds";
        return false;
    }
    list.clear();
    list.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        QJsonObject record;
        if (!ReadRecord(text, pos, record)) {
            error = std::string(what) + " record " + std::to_string(i + 1) + " is damaged or missing";
            return false;
        }
        list.push_back(std::move(record));
    }
    return true;
}

} // namespace

QByteArray RecordText(const QJsonObject& record)
{
    QByteArray text = QJsonDocument(record).toJson(QJsonDocument::Compact);
    if (text.contains(Separator))
        text.replace(Separator, EscapedSeparator);
    return text;
}

QByteArray JoinSceneText(const SceneRecords& records)
{
    std::vector<QByteArray> pieces;
    pieces.reserve(records.Nodes.size() + records.Connections.size() + 1);
    qsizetype total = 64;
    auto add = [&](const QJsonObject& record) {
        pieces.push_back(RecordText(record));
        total += pieces.back().size() + 1;
    };
    add(records.Header);
    for (const QJsonObject& node : records.Nodes)
        add(node);
    for (const QJsonObject& connection : records.Connections)
        add(connection);

    QByteArray text;
    text.reserve(total);
    std::size_t next = 0;
    text += pieces[next++];
    text += Separator;
    text += QByteArray::number(static_cast<qulonglong>(records.Nodes.size()));
    text += '\n';
    for (std::size_t i = 0; i < records.Nodes.size(); ++i) {
        text += pieces[next++];
        text += Separator;
    }
    text += QByteArray::number(static_cast<qulonglong>(records.Connections.size()));
    text += '\n';
    for (std::size_t i = 0; i < records.Connections.size(); ++i) {
        text += pieces[next++];
        text += Separator;
    }
    return text;
}

QByteArray PackSceneText(const QByteArray& text)
{
    if (static_cast<std::uint64_t>(text.size()) > std::numeric_limits<std::uint32_t>::max())
        return {};
    uLongf bound = compressBound(static_cast<uLong>(text.size()));
    QByteArray packed(static_cast<qsizetype>(bound) + 4, Qt::Uninitialized);
    auto* out = reinterpret_cast<Bytef*>(packed.data());
    const auto length = static_cast<std::uint32_t>(text.size());
    out[0] = static_cast<Bytef>(length >> 24);
    out[1] = static_cast<Bytef>(length >> 16);
    out[2] = static_cast<Bytef>(length >> 8);
    out[3] = static_cast<Bytef>(length);
    if (compress2(out + 4, &bound, reinterpret_cast<const Bytef*>(text.constData()), static_cast<uLong>(text.size()),
                  Z_DEFAULT_COMPRESSION)
        != Z_OK)
        return {};
    packed.truncate(static_cast<qsizetype>(bound) + 4);
    return packed;
}

bool UnpackSceneText(const QByteArray& packed, QByteArray& text, std::string& error, std::int64_t cap)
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
    text = BoundedUncompress(packed, declared);
    if (text.size() != declared) {
        text.clear();
        error = "the file is not a scene file, or it is damaged or cut short";
        return false;
    }
    return true;
}

bool SplitSceneText(const QByteArray& text, SceneRecords& records, std::string& error)
{
    records = SceneRecords{};
    qsizetype pos = 0;
    if (!ReadRecord(text, pos, records.Header)) {
        error = "the header is damaged or missing";
        return false;
    }
    if (!ReadRecordList(text, pos, records.Nodes, "node", error)
        || !ReadRecordList(text, pos, records.Connections, "connection", error))
        return false;
    for (; pos < text.size(); ++pos) {
        if (!std::isspace(static_cast<unsigned char>(text[pos]))) {
            error = "the file carries unexpected data after its last record";
            return false;
        }
    }
    return true;
}

} // namespace TAVO::SG::SceneFile

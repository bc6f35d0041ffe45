// JSON forms of the scalars, texts, math types, colours and JSON objects, and the checked counts and
// bounded uncompression that every reader shares.
#include "scenegraph/json/ValueJsonReaders.h"

#include <QJsonArray>

#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace TAVO::SG {

namespace JsonDetail {

// The count goes through JsonToInt first, so a missing, non-numeric or fractional count arrives as
// 0 and gives an empty list. Only a positive number that is too large comes back as the -1 that
// callers treat as failure.
qsizetype CheckedCount(const QJsonValue& countValue, qsizetype available, qsizetype perEntry)
{
    std::int32_t n = 0;
    JsonToInt(countValue, n);
    return CheckedCount(n, available, perEntry);
}

qsizetype CheckedCount(std::int32_t n, qsizetype available, qsizetype perEntry)
{
    // Zero and negative counts both mean an empty list, not an error.
    if (n <= 0)
        return 0;
    // Dividing the available elements, instead of multiplying n by perEntry, cannot overflow, and
    // the max keeps a perEntry of 0 from dividing by zero. With 13 elements available and 6 per
    // entry the quotient is 2, so a count of 2 passes and a count of 3 gives -1.
    if (n > MaxJsonCount || static_cast<qsizetype>(n) > available / std::max<qsizetype>(perEntry, 1))
        return -1;
    return n;
}

} // namespace JsonDetail

using JsonDetail::CountedListToJson;
using JsonDetail::JsonToCountedList;

QByteArray BoundedUncompress(const QByteArray& packed, std::int64_t limit)
{
    // The input has the qCompress layout: a four-byte length, then the zlib stream. Anything
    // shorter has no complete length to read.
    if (packed.size() < 4)
        return {};
    const auto* bytes = reinterpret_cast<const unsigned char*>(packed.constData());
    // The length is big-endian, so the bytes 00 00 01 00 announce 256. The top byte is widened to
    // 64 bits before its shift, which keeps lengths of 2 GiB and more positive for the comparison
    // with the limit.
    const std::int64_t announced = (std::int64_t{bytes[0]} << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
    if (announced > limit)
        return {};
    // zlib expands at most about 1032 times: a larger header is a lie, so it does not size the buffer.
    const std::int64_t plausible = static_cast<std::int64_t>(packed.size() - 4) * 1032 + 64;
    // The announced length is only a first guess, since the loop below grows the buffer if the
    // stream holds more. For 104 packed bytes the plausible size is 100 * 1032 + 64 = 103264, so
    // an announced million starts at 103264. The floor of 64 gives doubling something to work
    // from, and the limit is applied last so that it wins over the floor.
    QByteArray out(static_cast<qsizetype>(std::min<std::int64_t>(std::max<std::int64_t>(std::min(announced, plausible), 64), limit)),
                   Qt::Uninitialized);

    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    // The cast only satisfies zlib's non-const input pointer; inflate reads these bytes and does
    // not write them.
    stream.next_in = const_cast<Bytef*>(bytes + 4);
    stream.avail_in = static_cast<uInt>(packed.size() - 4);
    bool complete = false;
    for (;;) {
        // The output pointer is worked out anew in each round because resize may move the buffer.
        // total_out counts the bytes already produced, so writing resumes right behind them.
        stream.next_out = reinterpret_cast<Bytef*>(out.data()) + stream.total_out;
        stream.avail_out = static_cast<uInt>(out.size() - static_cast<qsizetype>(stream.total_out));
        const int rc = inflate(&stream, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            complete = true;
            break;
        }
        // Growing the buffer helps only if inflate stopped for lack of room. If room is left and
        // the stream has not ended, the input has run out. Z_BUF_ERROR is let through here
        // because, with a full buffer, it only says that no progress was possible.
        const bool outputFull = stream.avail_out == 0;
        if ((rc != Z_OK && rc != Z_BUF_ERROR) || !outputFull || out.size() >= limit)
            break; // corrupt, cut short, or over the cap
        // Doubling keeps the number of copies small, and the cap makes the last step land exactly
        // on the limit; a stream that fills that buffer too without ending is then refused by the
        // check above.
        out.resize(static_cast<qsizetype>(std::min<std::int64_t>(std::int64_t{out.size()} * 2, limit)));
    }
    // Each way out of the loop passes through here, so inflateEnd releases zlib's state for
    // complete and broken streams alike.
    const auto produced = static_cast<qsizetype>(stream.total_out);
    inflateEnd(&stream);
    // Partial output is dropped as a whole. Callers get the same empty array for a broken stream
    // as for one that holds no bytes.
    if (!complete)
        return {};
    out.truncate(produced);
    return out;
}

QJsonValue IntToJson(std::int32_t value) { return QJsonValue(static_cast<int>(value)); }
// Widening a float to double is exact, so JsonToFloat gets the same float back when it narrows the
// number again.
QJsonValue FloatToJson(float value) { return QJsonValue(static_cast<double>(value)); }
QJsonValue DoubleToJson(double value) { return QJsonValue(value); }
QJsonValue BoolToJson(bool value) { return QJsonValue(value); }
QJsonValue StringToJson(const std::string& value) { return QJsonValue(QString::fromStdString(value)); }

// The scalar readers return true whatever they are given: a value of the wrong type becomes 0,
// false or an empty text. That is why callers can ignore their result. Here a fraction such as
// 2.5, or a number outside the int range, also reads as 0.
bool JsonToInt(const QJsonValue& json, std::int32_t& value)
{
    value = json.toInt(0);
    return true;
}

bool JsonToFloat(const QJsonValue& json, float& value)
{
    value = static_cast<float>(json.toDouble(0.0));
    return true;
}

bool JsonToDouble(const QJsonValue& json, double& value)
{
    value = json.toDouble(0.0);
    return true;
}

bool JsonToBool(const QJsonValue& json, bool& value)
{
    value = json.toBool(false);
    return true;
}

std::string JsonToString(const QJsonValue& json) { return json.toString().toStdString(); }

bool JsonToString(const QJsonValue& json, std::string& value)
{
    value = JsonToString(json);
    return true;
}

QJsonValue StringVectorToJson(const std::vector<std::string>& value)
{
    return CountedListToJson(value, StringToJson);
}

bool JsonToStringVector(const QJsonValue& json, std::vector<std::string>& value)
{
    // JsonToString has two overloads, so its bare name could not be deduced as the reader
    // argument; the lambda picks the one with an output parameter.
    return JsonToCountedList(json, value, [](const QJsonValue& e, std::string& s) { return JsonToString(e, s); });
}

namespace {

QJsonArray Numbers(const double* values, int count)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(values[i]);
    return out;
}

// Writes one nested array per row. JsonDetail::ReadSquare accepts exactly this shape, M::Size rows
// of M::Size numbers, so both have to change together.
template <class M>
QJsonValue SquareToJson(const M& matrix)
{
    QJsonArray rows;
    for (int r = 0; r < M::Size; ++r)
        rows.append(Numbers(matrix.Row(r), M::Size));
    return rows;
}

// A size element of a MatMxN: a whole number from 0 up to MaxJsonCount.
bool ReadMatrixSize(const QJsonValue& json, std::int64_t& size)
{
    if (!json.isDouble())
        return false;
    const double d = json.toDouble();
    // The range test is written as a negation so that NaN, which fails each comparison, is refused
    // as well. The trunc test refuses fractions such as 2.5.
    if (!(d >= 0.0 && d <= static_cast<double>(MaxJsonCount)) || std::trunc(d) != d)
        return false;
    size = static_cast<std::int64_t>(d);
    return true;
}

} // namespace

QJsonValue Vec3ToJson(const Math::Vec3& value) { return QJsonArray{value.x, value.y, value.z}; }
QJsonValue QuaternionToJson(const Math::Quaternion& value) { return QJsonArray{value.x, value.y, value.z, value.w}; }
QJsonValue Mat3x3ToJson(const Math::Mat3x3& value) { return SquareToJson(value); }
QJsonValue Mat4x4ToJson(const Math::Mat4x4& value) { return SquareToJson(value); }

bool JsonToVec3(const QJsonValue& json, Math::Vec3& value) { return JsonDetail::ReadJson(json, value); }
bool JsonToQuaternion(const QJsonValue& json, Math::Quaternion& value) { return JsonDetail::ReadJson(json, value); }
// Unlike the vector readers, the two square matrix readers return false on a wrong shape. Rows
// ahead of the bad one have been overwritten by then.
bool JsonToMat3x3(const QJsonValue& json, Math::Mat3x3& value) { return JsonDetail::ReadJson(json, value); }
bool JsonToMat4x4(const QJsonValue& json, Math::Mat4x4& value) { return JsonDetail::ReadJson(json, value); }

// The size pair comes first, then one array per row: a 2 by 3 matrix becomes
// [[2,3],[a,b,c],[d,e,f]]. The pair keeps the column count even when there are no rows.
QJsonValue MatMxNToJson(const Math::MatMxN& value)
{
    QJsonArray out;
    out.append(QJsonArray{static_cast<int>(value.rows), static_cast<int>(value.cols)});
    for (uint32_t r = 0; r < value.rows; ++r) {
        QJsonArray row;
        for (uint32_t c = 0; c < value.cols; ++c)
            row.append(static_cast<double>(value.Row(r)[c]));
        out.append(row);
    }
    return out;
}

bool JsonToMatMxN(const QJsonValue& json, Math::MatMxN& value)
{
    const QJsonArray all = json.toArray();
    const QJsonValue sizeValue = all.at(0);
    // at(0) of an empty array is undefined, so empty input and input that is not an array also end
    // here, with the matrix untouched.
    if (!sizeValue.isArray() || sizeValue.toArray().size() != 2)
        return false;
    std::int64_t rows = 0;
    std::int64_t cols = 0;
    if (!ReadMatrixSize(sizeValue[0], rows) || !ReadMatrixSize(sizeValue[1], cols))
        return false;
    // Never allocate more than the data holds: rows after the size, columns in the first row.
    if (rows > all.size() - 1 || (rows > 0 && cols > all.at(1).toArray().size()) || rows * cols > MaxJsonCount)
        return false;
    // The matrix is first touched here, after the size has been checked against the data:
    // [[2,3],[1,2,3]] announces two rows, holds one and was refused above. A matrix that already
    // has the right size keeps its storage.
    if (rows != value.rows || cols != value.cols)
        value.Allocate(static_cast<uint32_t>(rows), static_cast<uint32_t>(cols));
    for (std::int64_t r = 0; r < rows; ++r) {
        const QJsonValue row = all.at(static_cast<qsizetype>(r + 1));
        // Each row is checked in full before it is copied. A bad row ends the read with false, but
        // the new size and the rows before it remain in the matrix.
        if (!JsonDetail::IsNumberRow(row, cols))
            return false;
        const QJsonArray numbers = row.toArray();
        for (std::int64_t c = 0; c < cols; ++c)
            value.Row(static_cast<uint32_t>(r))[c] = static_cast<float>(numbers.at(static_cast<qsizetype>(c)).toDouble());
    }
    return true;
}

QJsonValue ColorToJson(const Color& value)
{
    return QJsonArray{static_cast<double>(value.r), static_cast<double>(value.g), static_cast<double>(value.b),
                      static_cast<double>(value.a)};
}

bool JsonToColor(const QJsonValue& json, Color& value)
{
    // A missing component reads as 0, alpha included, so [1, 0.5, 0] gives a colour with alpha 0.
    value = Color(static_cast<float>(json[0].toDouble()), static_cast<float>(json[1].toDouble()),
                  static_cast<float>(json[2].toDouble()), static_cast<float>(json[3].toDouble()));
    return true;
}

QJsonValue ColorVectorToJson(const std::vector<Color>& value) { return CountedListToJson(value, ColorToJson); }

bool JsonToColorVector(const QJsonValue& json, std::vector<Color>& value)
{
    return JsonToCountedList(json, value, JsonToColor);
}

QJsonValue JsonObjectToJson(const QJsonObject& value) { return value; }

bool JsonToJsonObject(const QJsonValue& json, QJsonObject& value)
{
    // A value that is not an object replaces the old content with an empty object and still counts
    // as read.
    value = json.toObject();
    return true;
}

} // namespace TAVO::SG

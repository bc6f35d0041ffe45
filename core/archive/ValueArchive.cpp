/*
 * Turns JSON objects and raw bytes into text and back for the archive bodies, and vets the number
 * list of an archived matrix. Text that cannot be parsed or unpacked becomes an empty object or
 * empty bytes. The matrix check throws instead, before its caller allocates or copies elements.
 */
#include "core/archive/ValueArchive.h"

#include <QJsonDocument>

namespace TAVO::Persist {

std::string JsonObjectToArchiveText(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

QJsonObject JsonObjectFromArchiveText(const std::string& text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

std::string CompressedBase64(const QByteArray& bytes)
{
    return qCompress(bytes, -1).toBase64().toStdString();
}

QByteArray FromCompressedBase64(const std::string& text)
{
    const QByteArray decoded = QByteArray::fromBase64(QString::fromStdString(text).toLatin1());
    return qUncompress(decoded);
}

void CheckMatMxNList(const std::vector<double>& numbers, uint32_t& rows, uint32_t& cols)
{
    constexpr double maxDim = static_cast<double>(std::numeric_limits<uint32_t>::max());
    auto isDimension = [maxDim](double v) { return std::isfinite(v) && v >= 0.0 && v <= maxDim && std::floor(v) == v; };
    if (numbers.size() < 2 || !isDimension(numbers[0]) || !isDimension(numbers[1]))
        throw cereal::Exception("MatMxN archive: bad rows or cols");
    rows = static_cast<uint32_t>(numbers[0]);
    cols = static_cast<uint32_t>(numbers[1]);
    // Widening before multiplying matters: 65536 x 65536 is 2^32, which would wrap to 0 in 32 bits
    // and match a list without elements.
    if (static_cast<uint64_t>(rows) * cols != numbers.size() - 2)
        throw cereal::Exception("MatMxN archive: element count does not match rows x cols");
}

} // namespace TAVO::Persist

// JSON forms of the posture values: skeleton postures, reference postures of the IK handler and the
// retargeter's joint map.
#include "scenegraph/json/JsonArrayReading.h"
#include "scenegraph/json/ValueJson.h"

#include <QJsonArray>

namespace TAVO::SG {

using JsonDetail::AppendKeyedPairs;
using JsonDetail::FlatCursor;
using JsonDetail::ReadKeyedPairs;

// The records are laid end to end in one flat array: the number of postures, then for each its
// name and five runs of keyed pairs. With no nesting to mark where a record ends, JsonToPostures
// must take the runs in exactly this order, or everything after the first slip is misread.
QJsonValue PosturesToJson(const Skeleton::Postures& value)
{
    QJsonArray out;
    out.append(IntToJson(static_cast<std::int32_t>(value.size())));
    for (const Skeleton::PostureRecord& record : value) {
        out.append(StringToJson(record.Name));
        AppendKeyedPairs(out, record.Rotations, QuaternionToJson);
        AppendKeyedPairs(out, record.FirstVectors, Vec3ToJson);
        AppendKeyedPairs(out, record.SecondVectors, Vec3ToJson);
        AppendKeyedPairs(out, record.ThirdVectors, Vec3ToJson);
        AppendKeyedPairs(out, record.Matrices, Mat4x4ToJson);
    }
    return out;
}

bool JsonToPostures(const QJsonValue& json, Skeleton::Postures& value)
{
    // Clearing first means that a refused input does not leave the old postures in place.
    value.clear();
    FlatCursor cursor(json);
    const qsizetype n = cursor.Count(6); // a name and five counts at least
    if (n < 0)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        Skeleton::PostureRecord record;
        record.Name = JsonToString(cursor.Next());
        // The chain stops at the first run that fails, because the cursor then no longer stands at
        // a known place and the later runs could not be found. The order is that of
        // PosturesToJson.
        const bool whole = ReadKeyedPairs(cursor, record.Rotations, JsonToQuaternion)
            && ReadKeyedPairs(cursor, record.FirstVectors, JsonToVec3)
            && ReadKeyedPairs(cursor, record.SecondVectors, JsonToVec3)
            && ReadKeyedPairs(cursor, record.ThirdVectors, JsonToVec3)
            && ReadKeyedPairs(cursor, record.Matrices, JsonToMat4x4);
        if (!whole)
            return false;
        // A record is added only once all five runs are read, so after a false result the list
        // holds just the complete records that came before.
        value.push_back(std::move(record));
    }
    return true;
}

namespace {

// [key1, value1, key2, value2, ...] without a count.
template <class V, class WriteFn>
QJsonArray PairsToJson(const std::map<std::string, V>& map, WriteFn write)
{
    // A std::map is walked in key order, so equal maps give equal arrays however they were filled.
    QJsonArray out;
    for (const auto& [key, v] : map) {
        out.append(StringToJson(key));
        out.append(write(v));
    }
    return out;
}

// Reads the pairs of an uncounted array (a trailing odd element is ignored); a repeated key keeps its
// first value.
template <class V, class ReadFn>
void JsonToPairs(const QJsonValue& json, std::map<std::string, V>& map, ReadFn read)
{
    const QJsonArray pairs = json.toArray();
    // Stepping by two while i + 1 is still inside the array keeps the value access in range: five
    // elements give the pairs at 0 and 2, and an empty or non-array input gives none.
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
        std::string key = JsonToString(pairs.at(i));
        // Testing for the key first saves reading a value that would then be dropped.
        if (map.contains(key))
            continue;
        // The result of read is not looked at, so a value that could not be read is still stored
        // under its key, in its initial or partly filled state.
        V v{};
        read(pairs.at(i + 1), v);
        map.emplace(std::move(key), std::move(v));
    }
}

} // namespace

QJsonValue SkelRefPosEntryToJson(const IKSolver::posture& value)
{
    // The four maps sit at fixed positions, each in an array of its own. The array's length ends
    // the pairs, so no counts are needed here, unlike in the flat forms.
    return QJsonArray{PairsToJson(value.rotations, QuaternionToJson), PairsToJson(value.translations, Vec3ToJson),
                      PairsToJson(value.scales, Vec3ToJson), PairsToJson(value.matrices, Mat4x4ToJson)};
}

bool JsonToSkelRefPosEntry(const QJsonValue& json, IKSolver::posture& value)
{
    value.rotations.clear();
    value.translations.clear();
    value.scales.clear();
    // A position that is absent or not an array reads as an empty array and adds nothing to its
    // map, so a short entry is accepted.
    JsonToPairs(json[0], value.rotations, JsonToQuaternion);
    JsonToPairs(json[1], value.translations, JsonToVec3);
    JsonToPairs(json[2], value.scales, JsonToVec3);
    JsonToPairs(json[3], value.matrices, JsonToMat4x4);
    return true;
}

QJsonValue SkelRefPosToJson(const IKSolver::SkelRefPos& value)
{
    // Keys and lists alternate, [key1, [entry, entry], key2, [entry]], which is the uncounted pair
    // form with a whole list as the value.
    QJsonArray out;
    for (const auto& [key, entries] : value.postures) {
        out.append(StringToJson(key));
        QJsonArray list;
        for (const IKSolver::posture& entry : entries)
            list.append(SkelRefPosEntryToJson(entry));
        out.append(list);
    }
    return out;
}

bool JsonToSkelRefPos(const QJsonValue& json, IKSolver::SkelRefPos& value)
{
    value.postures.clear();
    // That form lets JsonToPairs do the outer walk, so its rule for repeated keys holds here too:
    // the first list is kept and later ones are not merged into it.
    JsonToPairs(json, value.postures, [](const QJsonValue& listJson, std::vector<IKSolver::posture>& entries) {
        const QJsonArray list = listJson.toArray();
        entries.reserve(static_cast<size_t>(list.size()));
        for (const QJsonValue& entryJson : list) {
            // A fresh entry for each element keeps one posture's joints out of the next. The entry
            // reader does not fail, so the result has as many postures as the list has elements.
            IKSolver::posture entry;
            JsonToSkelRefPosEntry(entryJson, entry);
            entries.push_back(std::move(entry));
        }
        return true;
    });
    return true;
}

// Two sections share one flat array: the matrix lists by key, then the named postures. The count
// of the second section can be found only by reading through the whole first one. Each matrix
// takes a single element because MatMxNToJson nests its rows.
QJsonValue RefPosturesToJson(const IKSolver::RefPostures& value)
{
    QJsonArray out;
    out.append(IntToJson(static_cast<std::int32_t>(value.postures.size())));
    for (const auto& [key, matrices] : value.postures) {
        out.append(StringToJson(key));
        out.append(IntToJson(static_cast<std::int32_t>(matrices.size())));
        for (const Math::MatMxN& matrix : matrices)
            out.append(MatMxNToJson(matrix));
    }
    out.append(IntToJson(static_cast<std::int32_t>(value.namedPostures.size())));
    for (const IKSolver::NamedPosture& record : value.namedPostures) {
        out.append(StringToJson(record.name));
        AppendKeyedPairs(out, record.rotations, QuaternionToJson);
        AppendKeyedPairs(out, record.translations, Vec3ToJson);
        AppendKeyedPairs(out, record.scales, Vec3ToJson);
    }
    return out;
}

bool JsonToRefPostures(const QJsonValue& json, IKSolver::RefPostures& value)
{
    value.postures.clear();
    value.namedPostures.clear();
    FlatCursor cursor(json);
    const qsizetype n = cursor.Count(2); // a key and a count at least
    if (n < 0)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        std::string key = JsonToString(cursor.Next());
        const qsizetype m = cursor.Count(1);
        if (m < 0)
            return false;
        // The checked count sizes the vector up front. A matrix that cannot be read does not stop
        // the loop and keeps its place in the list, so those after it hold their positions.
        std::vector<Math::MatMxN> matrices(static_cast<size_t>(m));
        for (Math::MatMxN& matrix : matrices)
            JsonToMatMxN(cursor.Next(), matrix);
        // For a repeated key the first list stays. The matrices of the later one have been taken
        // from the cursor all the same, which keeps it in step for the next key.
        value.postures.try_emplace(std::move(key), std::move(matrices));
    }
    // The minimum is three and not four because the scales may be absent.
    const qsizetype r = cursor.Count(3); // a name and two counts at least
    if (r < 0)
        return false;
    for (qsizetype i = 0; i < r; ++i) {
        IKSolver::NamedPosture record;
        record.name = JsonToString(cursor.Next());
        if (!ReadKeyedPairs(cursor, record.rotations, JsonToQuaternion)
            || !ReadKeyedPairs(cursor, record.translations, JsonToVec3))
            return false;
        // Absent scales are recognised only by the array ending right after the translations. Each
        // joint that has a translation then gets a scale of 1, which leaves sizes unchanged.
        if (!cursor.AtEnd()) {
            if (!ReadKeyedPairs(cursor, record.scales, JsonToVec3))
                return false;
        } else {
            // Written before postures carried scales.
            for (const auto& [joint, translation] : record.translations)
                record.scales.emplace(joint, Math::Vec3(1, 1, 1));
        }
        value.namedPostures.push_back(std::move(record));
    }
    return true;
}

QJsonValue RetargetMapToJson(const Retarget::RetargetMap& value)
{
    // Each pair takes four elements, so a map of one pair reads [1, "Hip", false, "Pelvis", true].
    QJsonArray out;
    out.append(IntToJson(static_cast<std::int32_t>(value.size())));
    for (const auto& [source, target] : value) {
        out.append(StringToJson(source.Name));
        out.append(BoolToJson(source.Selected));
        out.append(StringToJson(target.Name));
        out.append(BoolToJson(target.Selected));
    }
    return out;
}

bool JsonToRetargetMap(const QJsonValue& json, Retarget::RetargetMap& value)
{
    value.clear();
    FlatCursor cursor(json);
    const qsizetype n = cursor.Count(4);
    if (n < 0)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        Retarget::RetargetJointEntry source;
        Retarget::RetargetJointEntry target;
        // Each call of Next moves the cursor on, so these four statements must stay separate and
        // in the order in which RetargetMapToJson writes them. A flag that is not a boolean reads
        // as false.
        source.Name = JsonToString(cursor.Next());
        JsonToBool(cursor.Next(), source.Selected);
        target.Name = JsonToString(cursor.Next());
        JsonToBool(cursor.Next(), target.Selected);
        // A source name already present keeps its flag; the last group's target wins.
        value[source] = target;
    }
    return true;
}

} // namespace TAVO::SG

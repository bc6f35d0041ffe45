// Diff records and comparisons of SGAttribute<T> against JSON snapshots: MakeDiff, ApplyDiff,
// DiffAgainstJson, ChangedAgainstJson and PrintChangeAgainstJson. Values compare by the attribute's
// own equality (ValueTraits, the one SetValue uses).
#include "scenegraph/attributes/AttributeValueTypes.h"
#include "scenegraph/attributes/SGAttribute.h"
#include "scenegraph/json/AttributeJsonFields.h"
#include "scenegraph/json/ValueDifference.h"

namespace TAVO::SG {

namespace {
const QString ValueKey = QStringLiteral("Value");
const QString NameKey = QStringLiteral("Name");

// The reader's result flag is dropped, so a member that cannot be read gives what the reader left
// in a value-initialized T. Callers then compare with or set that value instead of stopping.
template <class T>
T ReadValue(const QJsonValue& json)
{
    T value{};
    JsonCodec<T>::Read(json, value);
    return value;
}

QJsonObject Half(const QString& op, const QJsonValue& diff)
{
    return QJsonObject{{QStringLiteral("Op"), op}, {QStringLiteral("Diff"), diff}};
}

QJsonObject UnchangedDiff()
{
    return {{QStringLiteral("prev"), Half(QStringLiteral("None"), 0)}, {QStringLiteral("cur"), Half(QStringLiteral("None"), 0)}};
}

// {"prev", "cur"}: both "None" with "Diff" 0, or both "Replace" with the committed and current value.
template <class T>
QJsonObject DiffToJson(const T& committed, const T& current)
{
    // Equality is ValueTraits', so two values it counts as equal give "None" halves even when
    // their bits differ.
    if (ValueTraits<T>::Equal(committed, current))
        return UnchangedDiff();
    return {{QStringLiteral("prev"), Half(QStringLiteral("Replace"), JsonCodec<T>::Write(committed))},
            {QStringLiteral("cur"), Half(QStringLiteral("Replace"), JsonCodec<T>::Write(current))}};
}
} // namespace

template <class T>
QJsonObject SGAttribute<T>::MakeDiff()
{
    // Reads both stored values in place: the caller keeps writers of this attribute away meanwhile.
    if (GetDirtyPolicy() == NeverDirty)
        return UnchangedDiff();
    QJsonObject record = DiffToJson<T>(CommittedValue, CurrentValue);
    // Added after the NeverDirty return, so a record without "Name" comes from that policy, while
    // an unchanged attribute of another policy still names itself.
    record.insert(NameKey, StringToJson(GetName()));
    return record;
}

// Takes one half of a MakeDiff record: "prev" sets the committed value, "cur" the current one. A
// "None" half, or one without "Op", leaves the attribute as it is.
template <class T>
void SGAttribute<T>::ApplyDiff(QJsonObject& half)
{
    if (JsonToString(half[QStringLiteral("Op")]) != "Replace")
        return;
    SetValue(ReadValue<T>(half[QStringLiteral("Diff")]));
}

// With a current value of 5 and a snapshot of 3, absolute writes 5; otherwise "Value" holds what
// ValueDifference made of the two.
template <class T>
QJsonObject SGAttribute<T>::DiffAgainstJson(QJsonObject& snapshot, bool absolute)
{
    const T snapshotValue = ReadValue<T>(snapshot[ValueKey]);
    const T current = GetValue();
    if constexpr (HasValueDifference<T>) {
        T difference{};
        if (ValueDifference(current, snapshotValue, difference))
            return {{QStringLiteral("UUID"), StringToJson(GetUUIDString())},
                    {NameKey, StringToJson(GetName())},
                    {ValueKey, JsonCodec<T>::Write(absolute ? current : difference)}};
    }
    // Reached when ValueDifference reports no change, but also for every T without a difference
    // rule. An empty object therefore does not prove that the value is unchanged;
    // ChangedAgainstJson answers that for all types.
    return {};
}

template <class T>
bool SGAttribute<T>::ChangedAgainstJson(QJsonObject& snapshot, QJsonObject& fromSnapshot, QJsonObject& fromCurrent)
{
    const T snapshotValue = ReadValue<T>(snapshot[ValueKey]);
    const T current = GetValue();
    // Leaves before either output is touched, so on false both keep what the caller had in them.
    if (ValueTraits<T>::Equal(current, snapshotValue))
        return false;
    const QJsonValue name = StringToJson(GetName());
    fromSnapshot.insert(NameKey, name);
    fromSnapshot.insert(ValueKey, JsonCodec<T>::Write(snapshotValue));
    fromCurrent.insert(NameKey, name);
    fromCurrent.insert(ValueKey, JsonCodec<T>::Write(current));
    return true;
}

template <class T>
QJsonObject SGAttribute<T>::PrintChangeAgainstJson(QJsonValueRef record)
{
    // value() works on a copy of the record and adds nothing to it, while operator[] on a mutable
    // object inserts a missing key as null.
    const T snapshotValue = ReadValue<T>(record.toObject().value(ValueKey));
    if (!ValueTraits<T>::Equal(CurrentValue, snapshotValue))
        JsonDetail::PrintValueChange(GetName(), JsonCodec<T>::Write(snapshotValue), JsonCodec<T>::Write(CurrentValue));
    // The result is empty whether or not a change was logged.
    return {};
}

// The bodies exist only in this source, so a new diff member needs a line here before other
// sources can link to it.
#define POSEWRIGHT_INSTANTIATE_JSON_DIFFS(T)                                                  \
    template QJsonObject SGAttribute<T>::MakeDiff();                                          \
    template void SGAttribute<T>::ApplyDiff(QJsonObject&);                                    \
    template QJsonObject SGAttribute<T>::DiffAgainstJson(QJsonObject&, bool);                 \
    template bool SGAttribute<T>::ChangedAgainstJson(QJsonObject&, QJsonObject&, QJsonObject&); \
    template QJsonObject SGAttribute<T>::PrintChangeAgainstJson(QJsonValueRef);
POSEWRIGHT_ATTRIBUTE_VALUE_TYPES(POSEWRIGHT_INSTANTIATE_JSON_DIFFS)
#undef POSEWRIGHT_INSTANTIATE_JSON_DIFFS

} // namespace TAVO::SG

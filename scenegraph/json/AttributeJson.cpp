// The JSON records of SGAttribute<T> (full, brief and copy), its readers of those records, and the
// setting of its value from a record's "Value". Every body is the same for all value types: the
// type enters only through JsonCodec<T> (name, writer, reader) and DifferenceRule<T>.
#include "scenegraph/attributes/AttributeValueTypes.h"
#include "scenegraph/attributes/SGAttribute.h"
#include "scenegraph/core/SceneFileFormat.h"
#include "scenegraph/json/AttributeJsonFields.h"
#include "scenegraph/json/FileRecords.h"
#include "scenegraph/json/JsonDom.h"
#include "scenegraph/json/ValueDifference.h"
#include "scenegraph/json/ValueJsonReaders.h"
#include "scenegraph/json/ValueText.h"

#include <cstring>
#include <type_traits>
#include <unordered_map>

namespace TAVO::SG {

namespace {
const QString ValueKey = QStringLiteral("Value");

// A fresh T filled from a JSON value; what the reader could not read stays at T's default.
template <class T>
T ReadValue(const QJsonValue& json)
{
    T value{};
    JsonCodec<T>::Read(json, value);
    return value;
}

// The loader's value, made where it will be kept: the shared reader where the type has one (numbers
// keep a zero's sign there), else the type's Qt reader on the element converted.
template <class T>
std::shared_ptr<void> DecodeValue(const JsonDetail::DomValue& json)
{
    auto decoded = std::make_shared<T>();
    T& value = *decoded;
    if constexpr (requires { JsonDetail::ReadJson(json, value); })
        JsonDetail::ReadJson(json, value);
    else if constexpr (std::is_base_of_v<Int32Codec<T>, JsonCodec<T>>)
        value = std::bit_cast<T>(JsonDetail::ToInt(json));
    else
        JsonCodec<T>::Read(JsonDetail::ToQJsonValue(json), value);
    return decoded;
}

struct ValueDecoder {
    const void* Type;
    std::shared_ptr<void> (*Decode)(const JsonDetail::DomValue&);
};

// Every value type's decoder under the name its records carry.
const std::unordered_map<std::string_view, ValueDecoder>& ValueDecoders()
{
#define POSEWRIGHT_VALUE_DECODER(T) {JsonCodec<T>::Name, {&ValueTypeTagOf<T>, &DecodeValue<T>}},
    static const std::unordered_map<std::string_view, ValueDecoder> decoders{
        POSEWRIGHT_ATTRIBUTE_VALUE_TYPES(POSEWRIGHT_VALUE_DECODER)};
#undef POSEWRIGHT_VALUE_DECODER
    return decoders;
}
// Values made of numbers alone, which compare equal while their bits differ.
template <class T>
constexpr bool HasExactBits = std::is_trivially_copyable_v<T> && !std::is_enum_v<T> && !std::is_integral_v<T>;

template <class T>
bool SameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
} // namespace

template <class T>
QJsonObject SGAttribute<T>::ToJson()
{
    QJsonObject record;
    record.insert(QStringLiteral("UUID"), StringToJson(GetUUIDString()));
    record.insert(QStringLiteral("Name"), StringToJson(GetName()));
    record.insert(QStringLiteral("ValueType"), QString::fromLatin1(JsonCodec<T>::Name));
    record.insert(ValueKey, JsonCodec<T>::Write(GetValueNoUpdate()));
    JsonDetail::WriteUndoAndHubFields(record, Info);
    record.insert(QStringLiteral("attachednodeuuid"), StringToJson(Info.attachednodeuuid));
    return record;
}

template <class T>
QJsonObject SGAttribute<T>::ToJsonBrief()
{
    const std::string name = GetName();
    return JsonDetail::BriefRecord(name, JsonCodec<T>::Write(GetValueNoUpdate()));
}

template <class T>
QJsonObject SGAttribute<T>::ToJsonForCopy()
{
    QJsonObject record;
    record.insert(QStringLiteral("Name"), StringToJson(GetName()));
    record.insert(ValueKey, JsonCodec<T>::Write(GetValueNoUpdate()));
    JsonDetail::WriteUndoAndHubFields(record, Info);
    return record;
}

template <class T>
void SGAttribute<T>::ReadFromJson(QJsonObject& record)
{
    JsonDetail::ReadRecordUUID(record, Info);
    JsonDetail::ReadUndoAndHubFields(record, Info);
    TakeFlagsFromInfo(false);
    if (!IsUndoable())
        return;
    SetValue(ReadValue<T>(record[ValueKey]));
}

template <class T>
void SGAttribute<T>::ReadFromJsonForFile(QJsonObject& record)
{
    JsonDetail::ReadRecordUUID(record, Info);
    JsonDetail::ReadUndoAndHubFields(record, Info);
    TakeFlagsFromInfo(false);
    JsonDetail::ReadAttachedNodeUUID(record, Info);
    ForgetOwner();
    SetValue(ReadValue<T>(record[ValueKey]));
}

template <class T>
SceneFile::AttributeEntry SGAttribute<T>::FileEntry()
{
    SceneFile::AttributeEntry entry;
    entry.UUID = GetUUIDString();
    entry.Name = GetName();
    entry.ValueType = JsonCodec<T>::Name;
    entry.IsUndoable = Info.IsUndoable;
    entry.IsHubGenerated = Info.IsHubGenerated;
    entry.HubCount = Info.HubCount;
    entry.HubUUID = QUuidToString(Info.HubUUID);
    entry.AttachedNodeUUID = Info.attachednodeuuid;
    // A bulk value is held by its snapshot, so that the scene mutex is not held while a list is copied.
    if constexpr (IsBulkValue<T>)
        entry.WriteValue = [value = GetSnapshotNoUpdate()](JsonTextWriter& out) { WriteValueText(out, *value); };
    else
        entry.WriteValue = [value = GetValueNoUpdate()](JsonTextWriter& out) { WriteValueText(out, value); };
    return entry;
}

template <class T>
void SGAttribute<T>::ReadFromFileRecord(const JsonDetail::DomValue& record)
{
    SceneFile::AttributeRecord decoded = SceneFile::DecodeAttributeFields(record, 0);
    decoded.ValueType = &ValueTypeTagOf<T>;
    decoded.Value = DecodeValue<T>(JsonDetail::Member(record, "Value"));
    TakeFileRecord(decoded);
}

template <class T>
bool SGAttribute<T>::TakeFileRecord(SceneFile::AttributeRecord& record)
{
    if (record.ValueType != &ValueTypeTagOf<T> || !record.Value)
        return false;
    JsonDetail::TakeFileRecordFields(record, Info);
    TakeFlagsFromInfo(false);
    ForgetOwner();
    const std::shared_ptr<void> decoded = std::move(record.Value);
    T& value = *static_cast<T*>(decoded.get());
    if constexpr (HasExactBits<T>) {
        SetValue(value);
        // SetValue keeps a value that compares equal (0.0 for -0.0, a vector within tolerance); the
        // file's value is taken as it is.
        std::lock_guard lock(ValueMutex);
        if (!SameBits(CurrentValue, value)) {
            ValueTraits<T>::Assign(CurrentValue, value);
            ReplacedValue();
        }
    } else {
        SetValue(std::move(value));
    }
    return true;
}

template <class T>
void SGAttribute<T>::ReadFromJsonForPaste(QJsonObject& record)
{
    JsonDetail::ReadUndoAndHubFields(record, Info);
    TakeFlagsFromInfo(false);
    SetValue(ReadValue<T>(record[ValueKey]));
}

template <class T>
QJsonValue SGAttribute<T>::GetJsonValue()
{
    return JsonCodec<T>::Write(CurrentValue);
}

template <class T>
QJsonValue SGAttribute<T>::GetCommittedJsonValue()
{
    return JsonCodec<T>::Write(CommittedValue);
}

template <class T>
void SGAttribute<T>::SetValueFromJson(QJsonObject& record)
{
    SetValue(ReadValue<T>(record[ValueKey]));
}

template <class T>
void SGAttribute<T>::ApplyJsonValue(QJsonObject& record, bool subtract, bool absolute)
{
    const T given = ReadValue<T>(record[ValueKey]);
    if (absolute) {
        SetValue(given);
        return;
    }
    // Texts, lists, records and the enumerations without a combining rule have nothing to add or
    // subtract: their value stays as it is.
    if constexpr (HasValueDifference<T>) {
        T result{};
        ApplyValueDifference(GetValue(), given, result, subtract);
        SetValue(result);
    }
}

template <class T>
void SGAttribute<T>::PrintAttribute()
{
    const QJsonObject record = ToJsonBrief();
    JsonDetail::PrintRecord(GetName(), record);
}

template <class T>
void SGAttribute<T>::PrintNameValue()
{
    const QJsonObject record = JsonDetail::BriefRecord(GetName(), JsonCodec<T>::Write(CommittedValue));
    JsonDetail::PrintRecord(GetName(), record);
}

#define POSEWRIGHT_INSTANTIATE_JSON_RECORDS(T)                                   \
    template QJsonObject SGAttribute<T>::ToJson();                               \
    template QJsonObject SGAttribute<T>::ToJsonBrief();                          \
    template QJsonObject SGAttribute<T>::ToJsonForCopy();                        \
    template void SGAttribute<T>::ReadFromJson(QJsonObject&);                    \
    template void SGAttribute<T>::ReadFromJsonForFile(QJsonObject&);             \
    template void SGAttribute<T>::ReadFromJsonForPaste(QJsonObject&);            \
    template SceneFile::AttributeEntry SGAttribute<T>::FileEntry();              \
    template void SGAttribute<T>::ReadFromFileRecord(const JsonDetail::DomValue&); \
    template bool SGAttribute<T>::TakeFileRecord(SceneFile::AttributeRecord&);      \
    template QJsonValue SGAttribute<T>::GetJsonValue();                          \
    template QJsonValue SGAttribute<T>::GetCommittedJsonValue();                 \
    template void SGAttribute<T>::SetValueFromJson(QJsonObject&);                \
    template void SGAttribute<T>::ApplyJsonValue(QJsonObject&, bool, bool);      \
    template void SGAttribute<T>::PrintAttribute();                              \
    template void SGAttribute<T>::PrintNameValue();
POSEWRIGHT_ATTRIBUTE_VALUE_TYPES(POSEWRIGHT_INSTANTIATE_JSON_RECORDS)
#undef POSEWRIGHT_INSTANTIATE_JSON_RECORDS

namespace SceneFile {

void DecodeAttributeValue(std::string_view valueType, const JsonDetail::DomValue& json, AttributeRecord& record)
{
    const auto& decoders = ValueDecoders();
    const auto found = decoders.find(valueType);
    if (found == decoders.end())
        return;
    record.ValueType = found->second.Type;
    record.Value = found->second.Decode(json);
}

} // namespace SceneFile

} // namespace TAVO::SG

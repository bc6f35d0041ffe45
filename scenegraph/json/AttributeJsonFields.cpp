/*
 * Carries the type-independent part of an attribute between its AttributeInfo and JSON, and logs
 * records and value changes. The fields arrive by two routes, from a QJsonObject or from an
 * already decoded AttributeRecord, and both pass their UUID through TakeRecordUUID so that a bad
 * one is treated alike. The functions keep no state and take no lock; they write straight into the
 * info block they are given.
 */
#include "scenegraph/json/AttributeJsonFields.h"

#include "scenegraph/json/FileRecords.h"
#include "scenegraph/json/ValueJson.h"

#include <QJsonDocument>

#include <spdlog/spdlog.h>

namespace TAVO::SG::JsonDetail {

namespace {
const QString UUIDKey = QStringLiteral("UUID");
const QString IsUndoableKey = QStringLiteral("IsUndoable");
const QString IsHubGeneratedKey = QStringLiteral("IsHubGenerated");
const QString HubCountKey = QStringLiteral("HubCount");
const QString HubUUIDKey = QStringLiteral("HubUUID");
const QString AttachedNodeKey = QStringLiteral("attachednodeuuid");

std::string TextOf(const QJsonObject& record) { return QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString(); }
} // namespace

void WriteUndoAndHubFields(QJsonObject& record, const AttributeInfo& info)
{
    record.insert(IsUndoableKey, BoolToJson(info.IsUndoable));
    record.insert(IsHubGeneratedKey, BoolToJson(info.IsHubGenerated));
    record.insert(HubCountKey, IntToJson(info.HubCount));
    record.insert(HubUUIDKey, StringToJson(QUuidToString(info.HubUUID)));
}

void ReadUndoAndHubFields(QJsonObject& record, AttributeInfo& info)
{
    JsonToBool(record[IsUndoableKey], info.IsUndoable);
    JsonToBool(record[IsHubGeneratedKey], info.IsHubGenerated);
    JsonToInt(record[HubCountKey], info.HubCount);
    info.HubUUID = QUuidFromString(JsonToString(record[HubUUIDKey]));
}

namespace {
void TakeRecordUUID(const std::string& text, AttributeInfo& info)
{
    const QUuid uuid = QUuidFromString(text);
    // Tests the parsed value, so the text of the nil UUID is turned down just like a malformed
    // one.
    if (uuid.isNull()) {
        spdlog::warn("Attribute {} read from a record without a valid UUID (\"{}\"); it keeps its UUID {}", info.Name.str(),
                     text, QUuidToString(info.UUID));
        return;
    }
    info.UUID = uuid;
}
} // namespace

void ReadRecordUUID(QJsonObject& record, AttributeInfo& info)
{
    TakeRecordUUID(JsonToString(record[UUIDKey]), info);
}

void TakeFileRecordFields(const SceneFile::AttributeRecord& record, AttributeInfo& info)
{
    TakeRecordUUID(record.UUID, info);
    info.IsUndoable = record.IsUndoable;
    info.IsHubGenerated = record.IsHubGenerated;
    info.HubCount = record.HubCount;
    // A null result is accepted here, unlike for the attribute's own UUID, because null is a
    // regular hub UUID and is written as the nil text.
    info.HubUUID = QUuidFromString(record.HubUUID);
    if (record.AttachedNodeUUID)
        info.attachednodeuuid = *record.AttachedNodeUUID;
}

void ReadAttachedNodeUUID(QJsonObject& record, AttributeInfo& info)
{
    // The key is tested first because operator[] on a mutable object would add it.
    if (record.contains(AttachedNodeKey))
        info.attachednodeuuid = JsonToString(record[AttachedNodeKey]);
}

QJsonObject BriefRecord(const std::string& name, const QJsonValue& value)
{
    QJsonObject record;
    record.insert(QStringLiteral("Name"), StringToJson(name));
    record.insert(QStringLiteral("Value"), value);
    return record;
}

void PrintRecord(const std::string& name, const QJsonObject& record)
{
    const std::string text = QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Indented)).toStdString();
    spdlog::info("Att {} : {}", name, text);
}

void PrintValueChange(const std::string& name, const QJsonValue& snapshot, const QJsonValue& current)
{
    // Each side is wrapped in an object because a QJsonDocument holds an object or an array, not a
    // bare value. A change from true to false logs {"Value":true} -> {"Value":false}.
    spdlog::info("For Attribute {} Values changed : {} -> {}", name, TextOf(QJsonObject{{"Value", snapshot}}),
                 TextOf(QJsonObject{{"Value", current}}));
}

} // namespace TAVO::SG::JsonDetail

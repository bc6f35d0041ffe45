#pragma once
// The members of attribute records that do not depend on the value type: the undo and hub flags,
// the UUIDs, the owner node's UUID text, and the printed form of a record.
#include "scenegraph/attributes/AttributeInfo.h"

#include <QJsonObject>
#include <QJsonValue>

#include <string>

namespace TAVO::SG::SceneFile {
struct AttributeRecord;
}

namespace TAVO::SG::JsonDetail {

// "IsUndoable", "IsHubGenerated", "HubCount" and "HubUUID" (the nil UUID text when null).
void WriteUndoAndHubFields(QJsonObject& record, const AttributeInfo& info);
// Reads the same four members into the info block; missing keys are added as null and read as
// false, 0 or the null UUID.
void ReadUndoAndHubFields(QJsonObject& record, AttributeInfo& info);
// Takes "UUID" when it holds a UUID. A missing or malformed one keeps the attribute's own UUID (a
// null UUID would file the attribute where it collides with every other such record) and is logged.
void ReadRecordUUID(QJsonObject& record, AttributeInfo& info);
// Takes "attachednodeuuid" only when the record has that key (a non-text gives the empty text).
void ReadAttachedNodeUUID(QJsonObject& record, AttributeInfo& info);

// The same members of a record the scene-file loader decoded, with the same rules, in the same order.
void TakeFileRecordFields(const SceneFile::AttributeRecord& record, AttributeInfo& info);

QJsonObject BriefRecord(const std::string& name, const QJsonValue& value);
// Logs "Att <name> : <indented JSON>".
void PrintRecord(const std::string& name, const QJsonObject& record);
// Logs "For Attribute <name> Values changed : <snapshot> -> <current>" with both sides compact.
void PrintValueChange(const std::string& name, const QJsonValue& snapshot, const QJsonValue& current);

} // namespace TAVO::SG::JsonDetail

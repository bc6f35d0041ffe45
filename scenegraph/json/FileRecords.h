#pragma once
// The node and attribute records of a scene file, decoded by the loader's workers before the scene is
// touched: the members the loader checks and takes, and each attribute's value already read into the
// container its attribute keeps (the type named by the record's "ValueType"), so that the rebuild
// under the scene mutex only moves values into place. The members are read with the rules of
// JsonDom.h (a missing or mistyped member reads as empty, false or 0).
#include <QJsonValue>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TAVO::SG::JsonDetail {
struct DomValue;
}

namespace TAVO::SG::SceneFile {

// An attribute record that is not hub-generated (the loader skips those).
struct AttributeRecord {
    std::string Name;
    std::string UUID;
    bool IsUndoable = false;
    bool IsHubGenerated = false;
    std::int32_t HubCount = 0;
    std::string HubUUID;
    std::optional<std::string> AttachedNodeUUID; // only when the record has the key
    // The value as the type named by "ValueType" reads it (ValueTypeTagOf of that type), or null for a
    // name no attribute type has: the attribute then reads Index's record again as its own type.
    const void* ValueType = nullptr;
    std::shared_ptr<void> Value;
    std::size_t Index = 0; // position in the node record's "attributes"
};

struct NodeRecord {
    std::int32_t Type = 0;
    std::string UUID;
    std::string Name;
    bool IsUndoable = false;
    std::vector<AttributeRecord> Attributes; // in the record's order
    std::vector<QJsonValue> Centers;         // the values of old "Center" records, in order
    // The record's text, for reading an attribute again whose value type is not the one the file
    // names. It points into the parsed text, which outlives the record.
    std::string_view Text;
};

// The members of one attribute record, without its value.
AttributeRecord DecodeAttributeFields(const JsonDetail::DomValue& record, std::size_t index);
// Reads `json` as the value type named `valueType` into record.Value (and its tag into ValueType);
// leaves both null for a name no value type has.
void DecodeAttributeValue(std::string_view valueType, const JsonDetail::DomValue& json, AttributeRecord& record);
// A node record with its attribute records and their values, hub-generated ones left out.
NodeRecord DecodeNodeRecord(const JsonDetail::DomValue& record, std::string_view text);

} // namespace TAVO::SG::SceneFile

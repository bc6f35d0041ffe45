/*
 * Turns the parsed JSON of a node into plain records without touching the scene. DecodeNodeRecord
 * walks the attributes, takes their common members through DecodeAttributeFields, and leaves the
 * value to DecodeAttributeValue, which picks the reader by the "ValueType" text. Nothing is shared
 * between calls; all results are in the returned record.
 */
#include "scenegraph/json/FileRecords.h"

#include "scenegraph/json/JsonDom.h"

namespace TAVO::SG::SceneFile {

using JsonDetail::Member;

AttributeRecord DecodeAttributeFields(const JsonDetail::DomValue& record, std::size_t index)
{
    AttributeRecord decoded;
    decoded.Name = JsonDetail::ToStdString(Member(record, "Name"));
    decoded.UUID = JsonDetail::ToStdString(Member(record, "UUID"));
    decoded.IsUndoable = JsonDetail::ToBool(Member(record, "IsUndoable"));
    decoded.IsHubGenerated = JsonDetail::ToBool(Member(record, "IsHubGenerated"));
    decoded.HubCount = JsonDetail::ToInt(Member(record, "HubCount"));
    decoded.HubUUID = JsonDetail::ToStdString(Member(record, "HubUUID"));
    if (const JsonDetail::DomValue attached = Member(record, "attachednodeuuid"); attached.Present)
        decoded.AttachedNodeUUID = JsonDetail::ToStdString(attached);
    decoded.Index = index;
    return decoded;
}

NodeRecord DecodeNodeRecord(const JsonDetail::DomValue& record, std::string_view text)
{
    NodeRecord node;
    node.Type = JsonDetail::ToInt(Member(record, "Type"));
    node.UUID = JsonDetail::ToStdString(Member(record, "UUID"));
    node.Name = JsonDetail::ToStdString(Member(record, "Name"));
    node.IsUndoable = JsonDetail::ToBool(Member(record, "IsUndoable"));
    node.Text = text;
    JsonDetail::DomCursor attributes(Member(record, "attributes"));
    node.Attributes.reserve(static_cast<std::size_t>(attributes.Remaining()));
    // The index also advances past skipped records, so it stays the position in the file's array:
    // after a hub-generated record at 0, the first kept attribute has Index 1.
    for (std::size_t index = 0; !attributes.AtEnd(); ++index) {
        const JsonDetail::DomValue attribute = attributes.Next();
        if (JsonDetail::ToBool(Member(attribute, "IsHubGenerated")))
            continue;
        AttributeRecord& decoded = node.Attributes.emplace_back(DecodeAttributeFields(attribute, index));
        const JsonDetail::DomValue value = Member(attribute, "Value");
        // A "Center" value is kept here as JSON in addition to being decoded like any other
        // attribute.
        if (decoded.Name == "Center")
            node.Centers.push_back(JsonDetail::ToQJsonValue(value));
        DecodeAttributeValue(JsonDetail::ToStringView(Member(attribute, "ValueType")), value, decoded);
    }
    return node;
}

} // namespace TAVO::SG::SceneFile

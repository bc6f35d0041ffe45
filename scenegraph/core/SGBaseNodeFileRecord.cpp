// SGBaseNode: the node record of the scene file.
#include "scenegraph/core/SGBaseNode.h"

#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/core/SceneFileFormat.h"
#include "scenegraph/json/FileRecords.h"
#include "scenegraph/json/JsonDom.h"
#include "scenegraph/json/JsonTextWriter.h"
#include "scenegraph/json/ValueJson.h"

#include "core/objectmodel/NodeType.h"

#include <QJsonArray>

#include <spdlog/spdlog.h>

namespace TAVO::SG {

namespace {
const QString NameKey = QStringLiteral("Name");
const QString ValueKey = QStringLiteral("Value");

// Adds an old "Center" record's value to TransX, TransY and TransZ (older files kept the pivot apart).
void FoldCenterIntoTranslation(SGBaseNode& node, const QJsonValue& center)
{
    const QJsonArray c = center.toArray();
    const char* const axes[3] = {"TransX", "TransY", "TransZ"};
    for (int i = 0; i < 3; ++i) {
        SGBaseAttribute* translation = node.GetAttribute(axes[i]);
        if (!translation)
            continue;
        QJsonObject sum{{ValueKey, c.at(i).toDouble(0.0) + translation->GetJsonValue().toDouble(0.0)}};
        translation->SetValueFromJson(sum);
    }
}

// A node record's text parsed again, on the first attribute whose value the file names as another
// type than the attribute's own: that attribute reads its record as its own type, as from Qt's reader.
class RecordReader {
public:
    explicit RecordReader(std::string_view text) : Text(text) {}

    JsonDetail::DomValue Attribute(std::size_t index)
    {
        if (!Parsed) {
            Parsed = true;
            simdjson::dom::element root;
            if (Parser.parse(Text.data(), Text.size()).get(root) == simdjson::SUCCESS)
                Attributes = JsonDetail::Member(root, "attributes");
        }
        JsonDetail::DomCursor cursor(Attributes);
        for (std::size_t i = 0; i < index && !cursor.AtEnd(); ++i)
            (void)cursor.Next();
        return cursor.Next();
    }

private:
    std::string_view Text;
    simdjson::dom::parser Parser;
    JsonDetail::DomValue Attributes;
    bool Parsed = false;
};

// Store points are never written to the file, so the settings' two anchors of the store-point chain
// are written empty: a file names no node it does not hold (opening starts a new chain anyway).
bool NamesAStorePoint(const std::string& name)
{
    return name == "FirstStorePoint" || name == "StorePointHead";
}
} // namespace

SceneFile::NodeEntry SGBaseNode::FileEntry()
{
    SceneFile::NodeEntry entry;
    entry.UUID = GetUUID();
    entry.Name = ObjectModel::NameOf(Object.get());
    entry.Type = GetType();
    entry.IsUndoable = IsUndoable();
    entry.Attributes.reserve(Attributes.size());
    for (const auto& [name, attribute] : Attributes) {
        if (name == "LastNodeRedoState")
            continue;
        SceneFile::AttributeEntry element = attribute->FileEntry();
        if (NamesAStorePoint(name))
            element.WriteValue = [](JsonTextWriter& out) { out.String(""); };
        entry.Attributes.push_back(std::move(element));
    }
    return entry;
}

void SGBaseNode::ReadFromFileRecord(SceneFile::NodeRecord& record)
{
    const QUuid uuid = QUuidFromString(record.UUID);
    if (!uuid.isNull()) {
        SetUUID(uuid);
    } else {
        spdlog::warn("Loading ReadFromJsonForFile(), node record without a valid UUID (\"{}\") keeps {}", record.UUID,
                     GetUUIDText());
    }
    // Every attribute belongs to the node under the identity just read, also those the record leaves
    // out or marks hub-generated, and Self names it: otherwise they would keep naming the identity the
    // node was created with, which nothing in the graph has.
    for (const auto& [name, attribute] : Attributes)
        attribute->SetAttachedNodeUUID(SharedUUIDText);
    if (auto* self = GetAttributeAs<std::string>("Self"))
        self->SetValue(GetUUIDText());
    ObjectModel::Rename(Object.get(), record.Name);
    Undoable = record.IsUndoable;

    RecordReader reader(record.Text);
    for (SceneFile::AttributeRecord& attributeRecord : record.Attributes) {
        SGBaseAttribute* attribute = GetAttribute(attributeRecord.Name);
        if (!attribute) {
            spdlog::warn("Loading ReadFromJsonForFile(), attribute {} does not exist!", attributeRecord.Name);
            continue;
        }
        if (!attribute->TakeFileRecord(attributeRecord))
            attribute->ReadFromFileRecord(reader.Attribute(attributeRecord.Index));
    }
    const int type = GetType();
    if (type == ToInt(NodeType::Joint) || type == ToInt(NodeType::Transform)) {
        for (const QJsonValue& center : record.Centers)
            FoldCenterIntoTranslation(*this, center);
    }
}

} // namespace TAVO::SG

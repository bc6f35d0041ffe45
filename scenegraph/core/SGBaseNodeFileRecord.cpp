// SGBaseNode: the node record of the scene file.
#include "scenegraph/core/SGBaseNode.h"

#include "scenegraph/core/ObjectModelBridge.h"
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

// Store points are never written to the file, so the settings' two anchors of the store-point chain
// are written empty: a file names no node it does not hold (opening starts a new chain anyway).
bool NamesAStorePoint(const std::string& name)
{
    return name == "FirstStorePoint" || name == "StorePointHead";
}
} // namespace

QJsonObject SGBaseNode::WriteToJsonForFile()
{
    QJsonObject record;
    record.insert(QStringLiteral("UUID"), StringToJson(GetUUID()));
    record.insert(NameKey, StringToJson(ObjectModel::NameOf(Object.get())));
    record.insert(QStringLiteral("Type"), GetType());
    record.insert(QStringLiteral("IsUndoable"), IsUndoable());
    QJsonArray attributes;
    for (const auto& [name, attribute] : Attributes) {
        if (name == "LastNodeRedoState")
            continue;
        QJsonObject element = attribute->ToJson();
        if (NamesAStorePoint(name))
            element.insert(ValueKey, QString());
        attributes.append(element);
    }
    record.insert(QStringLiteral("attributes"), attributes);
    return record;
}

void SGBaseNode::ReadFromJsonForFile(const QJsonObject& record)
{
    const std::string uuidText = JsonToString(record.value(QStringLiteral("UUID")));
    const QUuid uuid = QUuidFromString(uuidText);
    if (!uuid.isNull()) {
        UUID = uuid;
        UUIDText = QUuidToString(uuid);
    } else {
        spdlog::warn("Loading ReadFromJsonForFile(), node record without a valid UUID (\"{}\") keeps {}", uuidText,
                     UUIDText);
    }
    // Every attribute belongs to the node under the identity just read, also those the record leaves
    // out or marks hub-generated, and Self names it: otherwise they would keep naming the identity the
    // node was created with, which nothing in the graph has.
    for (const auto& [name, attribute] : Attributes)
        attribute->SetAttachedNodeUUID(UUIDText);
    if (auto* self = GetAttributeAs<std::string>("Self"))
        self->SetValue(UUIDText);
    ObjectModel::Rename(Object.get(), JsonToString(record.value(NameKey)));
    Undoable = record.value(QStringLiteral("IsUndoable")).toBool(false);

    std::vector<QJsonValue> centers;
    const QJsonArray elements = record.value(QStringLiteral("attributes")).toArray();
    for (const QJsonValue& element : elements) {
        QJsonObject attributeRecord = element.toObject();
        const std::string name = JsonToString(attributeRecord.value(NameKey));
        if (attributeRecord.value(QStringLiteral("IsHubGenerated")).toBool(false))
            continue;
        if (name == "Center")
            centers.push_back(attributeRecord.value(ValueKey));
        SGBaseAttribute* attribute = GetAttribute(name);
        if (!attribute) {
            spdlog::warn("Loading ReadFromJsonForFile(), attribute {} does not exist!", name);
            continue;
        }
        attribute->ReadFromJsonForFile(attributeRecord);
    }
    const int type = GetType();
    if (type == ToInt(NodeType::Joint) || type == ToInt(NodeType::Transform)) {
        for (const QJsonValue& center : centers)
            FoldCenterIntoTranslation(*this, center);
    }
}

} // namespace TAVO::SG

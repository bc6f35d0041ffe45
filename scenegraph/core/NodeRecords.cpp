// SGBaseNode: the copy record, the paste reader and the brief record of a node.
#include "scenegraph/core/SGBaseNode.h"

#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/json/ValueJson.h"

#include <QJsonArray>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace TAVO::SG {

namespace {
// Attributes whose values are too large for the interface's description of a node.
constexpr std::array<std::string_view, 10> BulkAttributeNames = {
    "RefPostures",  "LastNodeRedoState", "RestPostures", "BindMatrices", "InterimBindMatTrans",
    "VertexInfos",  "PrimitiveInfos",    "Materials",    "WeightInfos",  "ExtraInfos",
};

bool IsBulk(const std::string& name)
{
    // The whole name must match, including case; a longer name that merely contains a listed one
    // is not bulk.
    return std::find(BulkAttributeNames.begin(), BulkAttributeNames.end(), name) != BulkAttributeNames.end();
}

bool Listed(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}
} // namespace

// The list works as a filter over the node's own attributes, so a listed name the node lacks is
// skipped silently. With an empty list the record has no "attributes" key at all, which
// ReadFromJsonForPaste reads as an empty array and so changes nothing.
QJsonObject SGBaseNode::WriteToJsonForCopy(const std::vector<std::string>& copyList)
{
    QJsonObject record;
    record.insert(QStringLiteral("Name"), StringToJson(ObjectModel::NameOf(Object.get())));
    record.insert(QStringLiteral("Type"), GetType());
    record.insert(QStringLiteral("IsUndoable"), Undoable);
    if (copyList.empty()) {
        spdlog::warn("No copyableAtts provided, not writing any attributes.");
        return record;
    }
    QJsonArray attributes;
    for (const auto& [name, attribute] : Attributes) {
        if (Listed(copyList, name))
            attributes.append(attribute->ToJsonForCopy());
    }
    record.insert(QStringLiteral("attributes"), attributes);
    return record;
}

// Changes only attributes this node already has and creates none. The record's Name, Type and
// IsUndoable are not applied here.
void SGBaseNode::ReadFromJsonForPaste(const QJsonObject& record, const std::vector<std::string>& copyList)
{
    const QJsonArray attributes = record.value(QStringLiteral("attributes")).toArray();
    for (const QJsonValue& value : attributes) {
        QJsonObject element = value.toObject();
        const std::string name = element.value(QStringLiteral("Name")).toString().toStdString();
        // A record without the flag counts as not hub-generated, so its attribute can still be
        // pasted.
        const bool hubGenerated = element.value(QStringLiteral("IsHubGenerated")).toBool(false);
        // The list is checked again on reading, so a record written with a wider list cannot set
        // more than this caller allows.
        if (hubGenerated || !Listed(copyList, name))
            continue;
        if (SGBaseAttribute* attribute = GetAttribute(name))
            attribute->ReadFromJsonForPaste(element);
    }
}

// The interface's short description of a node. Unlike the copy record it needs no list: it takes
// every attribute except hub-generated and bulk ones.
QJsonObject SGBaseNode::WriteToJsonBrief()
{
    QJsonObject record;
    record.insert(QStringLiteral("Name"), StringToJson(ObjectModel::NameOf(Object.get())));
    record.insert(QStringLiteral("Type"), GetType());
    std::string parentName;
    if (auto* parent = GetAttributeAs<std::string>("Parent")) {
        const std::string parentUUID = parent->GetValueNoUpdate();
        if (!parentUUID.empty()) {
            // The Parent attribute holds a UUID, which is resolved to a display name through the
            // graph. With no Parent attribute, an empty value or a UUID that finds no node,
            // ParentName is still written, as empty text.
            if (const SGBaseNode* node = SceneGraph::GetInstance()->GetSGNode(parentUUID))
                parentName = ObjectModel::NameOf(node->GetObject().get());
        }
    }
    record.insert(QStringLiteral("ParentName"), StringToJson(parentName));
    QJsonArray attributes;
    for (const auto& [name, attribute] : Attributes) {
        if (!attribute->IsHubGenerated() && !IsBulk(name))
            attributes.append(attribute->ToJsonBrief());
    }
    record.insert(QStringLiteral("attributes"), attributes);
    return record;
}

} // namespace TAVO::SG

// SceneGraph: the JSON description of the scene that the interface's panels read.
//
// It runs on the GUI thread inside a property read, possibly while the render thread evaluates nodes
// under GlobalSceneMutex, so it never evaluates: every value is read with GetValueNoUpdate, and where
// an output merely mirrors an input (the scene's current stack) the input is read.

#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/IKHooks.h"
#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/core/SGBaseNode.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <spdlog/spdlog.h>

#include <array>
#include <map>

namespace TAVO::SG {

namespace {
// The panel groups of the description, in the order they are written.
constexpr std::array<NodeType, 9> PanelGroups = {
    NodeType::AllSettingsNode, NodeType::IKHandler,    NodeType::Retargeter,
    NodeType::Mirroring,       NodeType::Scene,        NodeType::AnimationStack,
    NodeType::SketchSpline,    NodeType::ImageOverlay, NodeType::RefPos,
};

// Node types never listed among the selected nodes: the store points and every panel type.
bool ListedOnlyInItsPanel(int type)
{
    if (type == ToInt(NodeType::Diff))
        return true;
    for (NodeType group : PanelGroups) {
        if (type == ToInt(group))
            return true;
    }
    return false;
}

// Writes the records of one group: each followed by a comma unless it is the group's last, then two
// line feeds. A non-empty group after something already written is preceded by one comma, so the text
// stays one JSON array whichever groups are empty.
class DescriptionText {
public:
    DescriptionText() { Text = "{\"SGNodes\": [\n"; }

    void AddGroup(const std::vector<QJsonObject>& records)
    {
        if (records.empty())
            return;
        if (AnyWritten)
            Text += ',';
        for (std::size_t i = 0; i < records.size(); ++i) {
            Text += QJsonDocument(records[i]).toJson(QJsonDocument::Compact).toStdString();
            if (i + 1 < records.size())
                Text += ',';
            Text += "\n\n";
        }
        AnyWritten = true;
    }

    std::string Finish() { return std::move(Text) + "]}"; }

private:
    std::string Text;
    bool AnyWritten = false;
};

// The IK handler's OpenCL devices as the interface lists them.
void AddOpenCLKeys(const SGBaseNode& node, QJsonObject& record)
{
    const IKHooks::OpenCLDeviceList openCL = IKHooks::OpenCLDevices(node);
    QJsonArray devices;
    for (const std::string& device : openCL.Devices)
        devices.append(QString::fromStdString(device));
    record.insert(QStringLiteral("OpenCLDevices"), devices);
    record.insert(QStringLiteral("IsOpenCLPresent"), openCL.Present);
}

// "* Walk" / "  Walk" with one scene holding a current stack, "2 * Walk" / "2   Walk" with several.
QString StackDisplayName(const std::string& name, bool current, int sceneIndex, int scenesWithStacks)
{
    const QString text = QString::fromStdString(name);
    if (scenesWithStacks < 2)
        return (current ? QStringLiteral("* ") : QStringLiteral("  ")) + text;
    return QString::number(sceneIndex + 1) + (current ? QStringLiteral(" * ") : QStringLiteral("   ")) + text;
}
} // namespace

std::string SceneGraph::GetGUIData()
{
    if (!SendGUIData || IsLoadingFile)
        return {};
    std::lock_guard lock(GlobalSceneGraphMutex);

    // The registered nodes of one panel type, as the object-to-node map lists them.
    auto nodesOfType = [this](NodeType type) {
        std::vector<SGBaseNode*> nodes;
        for (const std::string& uuid : GetUUIDsOfType(ToInt(type))) {
            if (SGBaseNode* node = GetSGNode(uuid))
                nodes.push_back(node);
        }
        return nodes;
    };
    auto briefRecords = [](const std::vector<SGBaseNode*>& nodes, auto&& extend) {
        std::vector<QJsonObject> records;
        records.reserve(nodes.size());
        for (SGBaseNode* node : nodes) {
            QJsonObject record = node->WriteToJsonBrief();
            extend(*node, record);
            records.push_back(std::move(record));
        }
        return records;
    };
    const auto nothingMore = [](const SGBaseNode&, QJsonObject&) {};

    DescriptionText text;
    const SGBaseNode* camera = GetSGNode(DefaultCamera);
    text.AddGroup(briefRecords(nodesOfType(NodeType::AllSettingsNode), [camera](const SGBaseNode&, QJsonObject& record) {
        if (camera)
            record.insert(QStringLiteral("UseOrtho"), camera->StoredValueOf<bool>("UseOrtho"));
    }));
    text.AddGroup(briefRecords(nodesOfType(NodeType::IKHandler), AddOpenCLKeys));
    text.AddGroup(briefRecords(nodesOfType(NodeType::Retargeter), nothingMore));
    text.AddGroup(briefRecords(nodesOfType(NodeType::Mirroring), nothingMore));

    const std::vector<SGBaseNode*> scenes = nodesOfType(NodeType::Scene);
    text.AddGroup(briefRecords(scenes, [](const SGBaseNode& scene, QJsonObject& record) {
        record.insert(QStringLiteral("UUID"), QString::fromStdString(scene.GetUUID()));
    }));

    // Scenes with a current stack, numbered in the order of their group.
    std::map<std::string, int> sceneIndex;
    for (const SGBaseNode* scene : scenes) {
        if (!scene->StoredValueOf<std::string>("CurrentAnimStack").empty())
            sceneIndex.emplace(scene->GetUUID(), static_cast<int>(sceneIndex.size()));
    }
    const int scenesWithStacks = static_cast<int>(sceneIndex.size());
    text.AddGroup(briefRecords(nodesOfType(NodeType::AnimationStack), [&](const SGBaseNode& stack, QJsonObject& record) {
        // A stack whose parent is not a scene with a current stack is listed under its own name.
        const SGBaseNode* scene = GetSGNode(stack.StoredValueOf<std::string>("Parent"));
        const auto index = scene ? sceneIndex.find(scene->GetUUID()) : sceneIndex.end();
        if (index == sceneIndex.end())
            return;
        const bool current = scene->StoredValueOf<std::string>("CurrentAnimStack") == stack.GetUUID();
        record.insert(QStringLiteral("Scene"), QString::fromStdString(scene->GetUUID()));
        record.insert(QStringLiteral("UUID"), QString::fromStdString(stack.GetUUID()));
        record.insert(QStringLiteral("Name"),
                      StackDisplayName(ObjectModel::NameOf(stack.GetObject().get()), current, index->second,
                                       scenesWithStacks));
    }));
    text.AddGroup(briefRecords(nodesOfType(NodeType::SketchSpline), nothingMore));
    text.AddGroup(briefRecords(nodesOfType(NodeType::ImageOverlay), nothingMore));
    text.AddGroup(briefRecords(nodesOfType(NodeType::RefPos), nothingMore));

    // Selected nodes as of their last evaluation; the temporary effector is the interface's business.
    std::vector<SGBaseNode*> selected;
    for (const auto& [object, node] : ObjectNodes) {
        if (ListedOnlyInItsPanel(ObjectModel::TypeOf(object.get())) ||
            ObjectModel::NameOf(object.get()) == "TmpEffector")
            continue;
        auto* selectedOut = node->GetAttributeAs<bool>("SelectedOut");
        if (selectedOut && selectedOut->GetValueNoUpdate())
            selected.push_back(node);
    }
    text.AddGroup(briefRecords(selected, nothingMore));
    return text.Finish();
}

void SceneGraph::ToggleSendGUIData()
{
    SendGUIData = !SendGUIData;
    spdlog::critical("DO NOT SEND GUI DATA TO: {0}", SendGUIData);
}

} // namespace TAVO::SG

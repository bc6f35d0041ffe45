/*
 * Builds the undo tests' scene on top of SceneGraphTest and takes it apart before the base class
 * does. SetUp registers the settings node before InitStorePoints starts the history; Head, First
 * and ChainNames later read the chain through that node. GuiSpy records the log signal from SetUp
 * on, and GuiLines turns the recorded arguments into text and flag pairs.
 */
#include "UndoFixture.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"

#include <QCoreApplication>

namespace TAVO::Testing {

using namespace SG;

void UndoTest::SetUp()
{
    SceneGraphTest::SetUp();
    Settings = Graph->CreateNode(ToInt(NodeType::AllSettingsNode), "AllSettings", false);
    Graph->GetSGNode(Settings)->SetIsUndoable(false);
    Graph->ConnectByName(Graph->GetRootUUID(), "Self", Settings, "Parent", false);
    Graph->SetDefaultAllSettingsNode(Settings);
    Graph->InitStorePoints();
    GuiSpy = std::make_unique<QSignalSpy>(&GuiLog, &Logger::TAVOLogger::signal2log);
}

void UndoTest::TearDown()
{
    // The spy and the graph's default node entries go first, while the graph they refer to still
    // exists.
    GuiSpy.reset();
    Graph->SetDefaultAllSettingsNode("");
    Graph->SetDefaultIKHandler("");
    SceneGraphTest::TearDown();
}

std::string UndoTest::AddTransform(const std::string& name, const std::string& parent)
{
    const std::string uuid = Graph->CreateNode(ToInt(NodeType::Transform), name, true);
    if (!parent.empty())
        LinkChild(parent, uuid);
    return uuid;
}

void UndoTest::LinkChild(const std::string& parent, const std::string& child)
{
    Graph->ConnectByName(parent, "Self", child, "Parent", false);
    Graph->ConnectByName(parent, "WorldTransform", child, "ParentWorldTransform", false);
}

double UndoTest::ReadDouble(const std::string& node, const char* name)
{
    return Graph->GetSGNode(node)->GetAttributeAs<double>(name)->GetValue();
}

std::string UndoTest::Head()
{
    return Graph->GetSGNode(Settings)->GetAttributeAs<std::string>("StorePointHead")->GetValue();
}

std::string UndoTest::First()
{
    return Graph->GetSGNode(Settings)->GetAttributeAs<std::string>("FirstStorePoint")->GetValue();
}

std::vector<std::string> UndoTest::ChainNames()
{
    std::vector<std::string> names;
    // Follows the first child of each store point. An empty UUID ends the walk, so an empty first
    // anchor gives an empty list.
    for (std::string at = First(); !at.empty();) {
        names.push_back(Graph->GetSGNode(at)->GetAttributeAs<std::string>("Name")->GetValue());
        const auto children = Graph->GetChildren(at);
        at = children.empty() ? std::string() : children.front();
    }
    return names;
}

std::vector<std::pair<std::string, bool>> UndoTest::GuiLines()
{
    // Delivers queued signals before the spy is read. The spy is not cleared, so each call returns
    // the lines since SetUp.
    QCoreApplication::processEvents();
    std::vector<std::pair<std::string, bool>> lines;
    for (const auto& arguments : *GuiSpy)
        lines.emplace_back(arguments.at(0).toString().toStdString(), arguments.at(1).toBool());
    return lines;
}

} // namespace TAVO::Testing

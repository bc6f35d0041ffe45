/*
 * Builds scenes for the save and load tests and reduces a graph to plain text maps that can be
 * compared before and after. BuildScene fills a new scene with a character, and AnimateCharacter
 * adds curves to it; both end by evaluating the whole graph under the scene mutex, so that
 * Snapshot sees settled values. Other helpers collect the records a save would write, let a test
 * alter them and pack them into a file in the temporary folder. Log lines meant for the interface
 * gather in GuiLines until a test takes them.
 */
#include "SceneFileFixture.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/objectmodel/skeleton/Skel.h"
#include "tests/support/SceneFixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace TAVO::Testing {

using namespace SG;

namespace {
// A JSON document holds an array or an object but not a bare value, so the value is wrapped in an
// array: 2.5 becomes [2.5].
std::string Compact(const QJsonValue& value)
{
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

bool IsStoreBookkeeping(const std::string& name)
{
    return name == "FirstStorePoint" || name == "StorePointHead" || name == "LastNodeRedoState";
}
} // namespace

std::string SavedSceneFile(const std::string& name)
{
    return std::string(POSEWRIGHT_SCENE_FIXTURES) + "/" + name;
}

void SceneFileTest::SetUp()
{
    SpatialNodeTest::SetUp();
    ASSERT_TRUE(Folder.isValid());
    Gui = std::make_unique<Logger::TAVOLogger>();
    // The logger is also the context object, so the connection ends when the logger is destroyed.
    QObject::connect(Gui.get(), &Logger::TAVOLogger::signal2log, Gui.get(),
                     [this](const QString& line, bool flash) { GuiLines.emplace_back(line.toStdString(), flash); });
}

void SceneFileTest::TearDown()
{
    // The logger goes first because its connection writes into this fixture.
    Gui.reset();
    SpatialNodeTest::TearDown();
}

void SceneFileTest::BuildScene()
{
    SceneGraph::NewScene();
    TAVO::Testing::CharacterScene character = TAVO::Testing::BuildCharacter(7, 30, 2);
    double progress = 0.0;
    std::string text;
    std::lock_guard lock(GlobalSceneMutex);
    Graph->AddSGNodesFromBaseNodes(Graph->GetCurrentScene(), character.Objects(), &progress, &text);
    EvaluateAllLocked();
}

// Reading ForceUpdate makes each node evaluate. The caller must already hold GlobalSceneMutex, as
// this method does not take it.
void SceneFileTest::EvaluateAllLocked()
{
    for (const auto& [uuid, node] : Graph->GetSGNodeMap())
        (void)node->GetAttributeAs<bool>("ForceUpdate")->GetValue();
}

void SceneFileTest::AnimateCharacter()
{
    std::lock_guard lock(GlobalSceneMutex);
    const std::string timeline = Graph->GetDefaultTimeline();
    const char* const channels[3] = {"TransX", "TransY", "TransZ"};
    int channel = 0;
    for (const std::string& joint : Graph->GetUUIDsOfType(ToInt(NodeType::Joint))) {
        const std::string curve = Graph->CreateNode(ToInt(NodeType::InterpBezierAC), "Curve", true);
        // The keys use the channel number before the connection below advances it, so a joint's
        // curve and its channel belong to the same count.
        Graph->GetSGNode(curve)->SetValueOf("ControlPoints", TAVO::Testing::SineKeys(0, 48, 4, 2.0, 0.1, channel));
        Graph->ConnectByName(timeline, "CurrentFrameOut", curve, "Frame", true);
        // Joints take the three channels in turn: joint 0 gets TransX, joint 1 TransY, joint 2
        // TransZ and joint 3 TransX again.
        Graph->ConnectByName(curve, "OutVal", joint, channels[channel++ % 3], true);
    }
    EvaluateAllLocked();
}

GraphSnapshot SceneFileTest::Snapshot()
{
    GraphSnapshot snapshot;
    for (const auto& [uuid, node] : Graph->GetSGNodeMap()) {
        // Diff nodes hold undo history, not scene content, so they are left out here and as
        // destinations of connections below.
        if (node->GetType() == ToInt(NodeType::Diff))
            continue;
        snapshot.Nodes[uuid] = node->GetObject()->GetName() + "|" + std::to_string(node->GetType()) + "|"
            + std::to_string(node->IsUndoable());
        for (const auto& [name, attribute] : node->GetAttributes()) {
            // These attributes are skipped only on the default settings node; the same names on
            // another node would still be compared.
            if (IsStoreBookkeeping(name) && uuid == Graph->GetDefaultAllSettingsNode())
                continue;
            snapshot.Attributes[attribute->GetUUIDString()] = uuid + "|" + name.str() + "|" + Compact(attribute->GetJsonValue());
            // Connections are gathered from the output side alone, so each is entered once.
            if (attribute->GetDirection() != Output)
                continue;
            for (const auto& destination : attribute->GetDestinations()) {
                if (destination->GetOwnerNode()->GetType() != ToInt(NodeType::Diff))
                    snapshot.Connections.emplace(attribute->GetUUIDString(), destination->GetUUIDString());
            }
        }
        if (auto joint = std::dynamic_pointer_cast<Skeleton::Joint>(node->GetObject())) {
            // The parent is kept as a UUID because object pointers differ between two loads of the
            // same scene.
            snapshot.JointParents[uuid] = Graph->GetSGNodeUUIDForBaseNode(joint->GetParent());
            QJsonArray world;
            for (double value : joint->GetWorldTransform().m)
                world.append(value);
            snapshot.JointWorlds[uuid] = Compact(world);
        }
        if (auto skel = std::dynamic_pointer_cast<Skeleton::Skel>(node->GetObject()))
            snapshot.SkeletonRoots[uuid] = Graph->GetSGNodeUUIDForBaseNode(skel->GetRoot());
    }
    return snapshot;
}

std::string SceneFileTest::PathOf(const std::string& name) const
{
    return Folder.filePath(QString::fromStdString(name)).toStdString();
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray SceneFileTest::ReadBytes(const std::string& path) const
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed assertion leaves only this helper, so the calling test carries on after it.
void SceneFileTest::WriteBytes(const std::string& path, const QByteArray& bytes) const
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

SceneFile::SceneRecords SceneFileTest::SavedRecords()
{
    std::lock_guard lock(GlobalSceneMutex);
    return Graph->CollectSceneFileRecords();
}

void SceneFileTest::WriteRecords(const std::string& path, const SceneFile::SceneRecords& records) const
{
    WriteBytes(path, SceneFile::PackSceneText(SceneFile::JoinSceneText(records)));
}

// Returns the first node with this name, or null. The pointer leads into the caller's records, so
// changes through it reach what WriteRecords saves, and it may become invalid once nodes are added
// or removed.
QJsonObject* SceneFileTest::NodeRecord(SceneFile::SceneRecords& records, const std::string& name)
{
    for (QJsonObject& node : records.Nodes) {
        if (node.value("Name").toString().toStdString() == name)
            return &node;
    }
    return nullptr;
}

std::vector<std::pair<std::string, bool>> SceneFileTest::TakeGuiLines()
{
    // Lines logged from other threads arrive as queued events and must be delivered before the
    // list is taken.
    QCoreApplication::processEvents();
    // The list is left empty, so the next call returns only newer lines.
    return std::exchange(GuiLines, {});
}

} // namespace TAVO::Testing

#pragma once
// Scene-file tests: a default scene holding an imported character, a folder for files, a capture of
// the interface lines, and a snapshot of the graph to compare two scenes by UUID.
#include "SpatialNodeFixture.h"

#include "core/log/TAVOLogger.h"
#include "scenegraph/core/SceneFileFormat.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace TAVO::Testing {

using namespace SG;

// Everything the file must carry, keyed by UUID: per node its name, type, undoable flag and each
// attribute's UUID and value; the connections; the object-model joint links and skeleton roots; the
// joints' world matrices. Store points, their connections, the settings' store-point names and
// LastNodeRedoState are left out.
struct GraphSnapshot {
    std::map<std::string, std::string> Nodes;      // node UUID -> "name|type|undoable"
    std::map<std::string, std::string> Attributes; // attribute UUID -> "node UUID|name|value"
    std::set<std::pair<std::string, std::string>> Connections;
    std::map<std::string, std::string> JointParents; // joint node -> parent joint node (object model)
    std::map<std::string, std::string> SkeletonRoots;
    std::map<std::string, std::string> JointWorlds; // joint node -> world matrix as text

    bool operator==(const GraphSnapshot&) const = default;
};

// Path of a scene file saved by an earlier version of the program (tests/scenegraph/fixtures):
// "default-scene.pwz", and "skinned-animated-character.pwz" (BuildScene's character, whose Hips, j1
// and j2 are driven by curves "Curve_<joint>_<channel>" with SineKeys(0, 48, 6, 30, 0.07,
// 0.3 x joint number + channel); channels 0-2 feed the joint's Euler node, 3-5 its translation), and
// "character-with-long-curves.pwz" (the same with SineKeys(0, 499, 1, ...): a text longer than one
// packing slice).
std::string SavedSceneFile(const std::string& name);

class SceneFileTest : public SpatialNodeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The default scene and a 7-joint character with a 30-vertex skinned mesh below it.
    void BuildScene();
    // Keys one translation channel of every joint with a curve driven by the timeline.
    void AnimateCharacter();
    // Evaluates every node, as a frame of the running program does. The caller holds GlobalSceneMutex.
    void EvaluateAllLocked();
    GraphSnapshot Snapshot();
    std::string PathOf(const std::string& name) const;
    QByteArray ReadBytes(const std::string& path) const;
    void WriteBytes(const std::string& path, const QByteArray& bytes) const;
    // Saves and reads the records back through the format functions.
    SceneFile::SceneRecords SavedRecords();
    // Writes records as a scene file.
    void WriteRecords(const std::string& path, const SceneFile::SceneRecords& records) const;
    // Records' node of that name, or null.
    static QJsonObject* NodeRecord(SceneFile::SceneRecords& records, const std::string& name);
    std::vector<std::pair<std::string, bool>> TakeGuiLines();

    QTemporaryDir Folder;
    std::unique_ptr<Logger::TAVOLogger> Gui;
    std::vector<std::pair<std::string, bool>> GuiLines;
};

} // namespace TAVO::Testing

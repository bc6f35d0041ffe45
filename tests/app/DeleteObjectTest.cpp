// Deleting the selection: what goes with each kind of node, the scene rules, the trajectory check
// that refuses the whole command, and the one undo step.
#include "CentralFixture.h"

#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <mutex>

namespace TAVO::Testing {
namespace {

constexpr const char* Deleted = "<br><span style='color:gray'>Deleted selected object(s)</span>";
constexpr const char* NothingDeleted = "<br><span style='color:orange'>Select deleteable object(s) to delete</span>";

class DeleteObjectTest : public CentralTest {
protected:
    SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }
    std::string OfType(NodeType type)
    {
        const auto uuids = Graph().GetUUIDsOfType(ToInt(type));
        return uuids.empty() ? std::string() : uuids.front();
    }
    bool Exists(const std::string& uuid) { return Graph().GetSGNode(uuid) != nullptr; }
    void Select(const std::string& uuid) { Central().SetBoxSelected({QString::fromStdString(uuid)}, true); }
    std::string NewScene(const std::string& name)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        const std::string uuid = Graph().CreateNode(ToInt(NodeType::Scene), name, false);
        Graph().ConnectByName(Graph().GetRootUUID(), "Self", uuid, "Parent", false);
        return uuid;
    }
    std::string Trajectory(int positionKeys, int rotationKeys, int selectedKey)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        const std::string uuid = Graph().CreateNode(ToInt(NodeType::Trajectory), "Path", false);
        Math::CPs<Math::Vec3> positions;
        Math::CPs<Math::Quaternion> rotations;
        for (int i = 0; i < positionKeys; ++i) {
            Math::ControlPoint<Math::Vec3> key;
            key.knot = 10.0 * (positionKeys - i); // unsorted on purpose
            key.selected = i == selectedKey;
            positions.cps.push_back(key);
        }
        for (int i = 0; i < rotationKeys; ++i) {
            Math::ControlPoint<Math::Quaternion> key;
            key.knot = 10.0 * (rotationKeys - i);
            key.value = Math::Quaternion(0, 0, 0, 1);
            key.value.x = 0.1 * i; // tells the keys apart
            rotations.cps.push_back(key);
        }
        SG::SGBaseNode* node = Graph().GetSGNode(uuid);
        node->SetValueOf("ControlPoints", positions);
        node->SetValueOf("RotControlPoints", rotations);
        return uuid;
    }
};

struct DeletionCase {
    const char* selected;                  // node name, or "mesh" for the test scene's mesh
    std::vector<const char*> gone;         // besides the selected node
    std::vector<const char*> kept;
};

// Each kind takes what belongs to it, and one undo brings everything back.
TEST_F(DeleteObjectTest, EachKindTakesWhatBelongsToItAndOneUndoBringsItBack)
{
    const DeletionCase cases[] = {
        {"Root", {"Joint1", "skel0"}, {"RootTransform1", "MeshTransform1"}},
        {"Joint1", {}, {"Root", "skel0"}},
        {"mesh", {"MeshTransform1"}, {"Root", "RootTransform1"}},
        {"RootTransform1", {"Root", "Joint1"}, {"MeshTransform1"}},
    };
    for (const DeletionCase& c : cases) {
        SCOPED_TRACE(c.selected);
        Central().newScene();
        Central().CreateTestScene();
        Central().ReInitUndoRedo();
        const std::string selected = std::string(c.selected) == "mesh" ? OfType(NodeType::Mesh) : NodeNamed(c.selected);
        ASSERT_FALSE(selected.empty());
        std::vector<std::string> gone{selected}, kept;
        for (const char* name : c.gone)
            gone.push_back(NodeNamed(name));
        for (const char* name : c.kept)
            kept.push_back(NodeNamed(name));
        Select(selected);
        MessageSpy->clear();

        Central().DeleteObject();

        EXPECT_EQ(Messages().back(), Deleted);
        for (const std::string& uuid : gone)
            EXPECT_FALSE(Exists(uuid)) << uuid;
        for (const std::string& uuid : kept)
            EXPECT_TRUE(Exists(uuid)) << uuid;
        Central().Undo();
        for (const std::string& uuid : gone)
            EXPECT_TRUE(Exists(uuid)) << "not restored: " << uuid;
    }
}

TEST_F(DeleteObjectTest, NothingDeletableSaysSo)
{
    Central().CreateTestScene();
    Select(Graph().GetDefaultCamera());
    const std::size_t before = Graph().GetSGNodeMap().size();
    Central().DeleteObject();
    EXPECT_EQ(Messages().back(), NothingDeleted);
    EXPECT_EQ(Graph().GetSGNodeMap().size(), before);
}

TEST_F(DeleteObjectTest, TheLastSceneStays)
{
    Central();
    const std::string scene = Graph().GetCurrentScene();
    Select(scene);
    Dialogs->answer = Central::UserDialogs::Answer::Yes;
    Central().DeleteObject();
    EXPECT_TRUE(Exists(scene));
    ASSERT_EQ(Dialogs->shown.size(), 1u);
    EXPECT_EQ(Dialogs->shown[0], "Scene Deletion|Cannot Delete the last remaining scene.");
    EXPECT_EQ(Messages().back(), NothingDeleted);
}

// Whichever scene comes first, deleting the current one leaves another existing scene current, and
// the default scene (when it was deleted) becomes that one too; no scene is made up, and the history
// starts again.
TEST_F(DeleteObjectTest, DeletingTheCurrentSceneMakesAnotherOneCurrentAndDefault)
{
    // The graph lists scenes in an order of its own (the allocator's, in effect), so each case picks
    // the scene at the wanted place of that list and makes it the current and default one.
    for (const bool currentComesFirst : {true, false}) {
        SCOPED_TRACE(currentComesFirst ? "current scene listed first" : "current scene listed second");
        Central().newScene();
        NewScene("Other");
        const std::vector<std::string> scenes = Graph().GetUUIDsOfType(ToInt(NodeType::Scene));
        ASSERT_EQ(scenes.size(), 2u);
        const std::string current = currentComesFirst ? scenes[0] : scenes[1];
        const std::string other = currentComesFirst ? scenes[1] : scenes[0];
        {
            std::scoped_lock lock(GlobalSceneMutex);
            Graph().SetCurrentScene(current);
            Graph().SetDefaultScene(current);
        }
        Select(current);
        Dialogs->answer = Central::UserDialogs::Answer::Yes;
        Central().DeleteObject();
        EXPECT_FALSE(Exists(current));
        EXPECT_EQ(Graph().GetCurrentScene(), other);
        EXPECT_EQ(Graph().GetDefaultScene(), other);
        EXPECT_EQ(Graph().GetUUIDsOfType(ToInt(NodeType::Scene)).size(), 1u);
        EXPECT_EQ(Messages().back(), Deleted);
        // Deleting a scene restarts the history: there is no step that brings it back.
        Central().Undo();
        EXPECT_FALSE(Exists(current));
        EXPECT_EQ(Graph().GetCurrentScene(), other);
    }
}

TEST_F(DeleteObjectTest, AnsweringNoKeepsTheScene)
{
    Central();
    const std::string current = Graph().GetCurrentScene();
    NewScene("Other");
    Select(current);
    Dialogs->answer = Central::UserDialogs::Answer::No;
    Central().DeleteObject();
    EXPECT_TRUE(Exists(current));
    EXPECT_EQ(Graph().GetCurrentScene(), current);
    EXPECT_EQ(Messages().back(), NothingDeleted);
}

// A trajectory whose key lists differ refuses the whole command before anything changes.
TEST_F(DeleteObjectTest, MismatchedTrajectoryRefusesTheWholeDelete)
{
    Central().CreateTestScene();
    const std::string good = Trajectory(3, 3, 1);
    Trajectory(2, 1, 0);
    const std::string joint = NodeNamed("Joint1");
    Select(joint);
    Central().DeleteObject();
    EXPECT_TRUE(Exists(joint));
    EXPECT_EQ(Graph().GetSGNode(good)->ValueOf<Math::CPs<Math::Vec3>>("ControlPoints").cps.size(), 3u);
    EXPECT_EQ(Messages().back(),
              "<br><span style='color:orange'>Cannot delete: a trajectory does not match its curves</span>");
}

// Keys pair up in time order: the selected position key (knot 20) goes with the rotation key at 20.
TEST_F(DeleteObjectTest, SelectedTrajectoryKeysGoWithTheirRotationPartners)
{
    Central();
    const std::string path = Trajectory(3, 3, 1);
    Central().DeleteObject();
    const auto positions = Graph().GetSGNode(path)->ValueOf<Math::CPs<Math::Vec3>>("ControlPoints").cps;
    const auto rotations = Graph().GetSGNode(path)->ValueOf<Math::CPs<Math::Quaternion>>("RotControlPoints").cps;
    ASSERT_EQ(positions.size(), 2u);
    ASSERT_EQ(rotations.size(), 2u);
    EXPECT_EQ(positions[0].knot, 10.0);
    EXPECT_EQ(positions[1].knot, 30.0);
    EXPECT_EQ(rotations[0].knot, 10.0);
    EXPECT_EQ(rotations[1].knot, 30.0);
    EXPECT_EQ(Messages().back(), Deleted);
}

} // namespace
} // namespace TAVO::Testing

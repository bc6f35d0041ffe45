// Keying at the current frame through the controller: which nodes get which curves, the Euler node of
// a rotation, unwrapped angles, the lines shown, the store point, auto-key and the refusals.
#include "CentralFixture.h"

#include "app/render/ViewportRenderer.h"
#include "core/Globals.h"
#include "core/animation/Euler2QuatNode.h"
#include "core/curves/CurveKeys.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QCoreApplication>

#include <mutex>

namespace TAVO::Testing {
namespace {

constexpr const char* CreatedSelected = "<br><span style='color:gray'>Created keys for selected object(s)</span>";
constexpr const char* UpdatedSelected = "<br><span style='color:gray'>Updated keys for selected object(s)</span>";
constexpr const char* NothingKeyable =
    "<br><span style='color:orange'>Could not create a key, please select a keyable object</span>";
constexpr const char* WeightZero = "<br><span style='color:orange'>Cannot key through a layer of weight 0</span>";

class KeyCommandsTest : public CentralTest {
protected:
    void SetUp() override
    {
        CentralTest::SetUp();
        Central();
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph& graph = Graph();
        JointChain chain = BuildJointChainLocked({"Hips", "Spine", "Chest"});
        Skeleton = chain.skeleton;
        Joints = std::move(chain.joints);
        for (const bool temporary : {false, true}) {
            const std::string effector = graph.CreateNode(ToInt(NodeType::IKEffector), temporary ? "Temp" : "Hand", true);
            Node(effector).SetValueOf<std::string>("Joint", Joints.back());
            Node(effector).SetValueOf<bool>("TempEffector", temporary);
            (temporary ? TempEffector : Effector) = effector;
        }
    }
    void TearDown() override
    {
        Central::AutoKey = false;
        Central::PlayRunning = false;
        CentralTest::TearDown();
    }
    static SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }
    static SG::SGBaseNode& Node(const std::string& uuid) { return *Graph().GetSGNode(uuid); }
    void Select(const std::vector<std::string>& uuids)
    {
        QStringList list;
        for (const std::string& uuid : uuids)
            list << QString::fromStdString(uuid);
        Central().SetBoxSelected(list, true);
    }
    // The curve driving the node's attribute, or empty.
    static std::string Curve(const std::string& node, const char* attribute)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        const auto drivers = Graph().GetConnectedNodes(node, attribute, "OutVal");
        return drivers.size() == 1 ? drivers.front() : std::string();
    }
    static std::string EulerNode(const std::string& node, const char* rotation)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        const auto drivers = Graph().GetConnectedNodes(node, rotation, "Quat");
        return drivers.size() == 1 ? drivers.front() : std::string();
    }
    static int CurvesOn(const std::string& node, std::initializer_list<const char*> attributes)
    {
        int count = 0;
        for (const char* attribute : attributes)
            count += Curve(node, attribute).empty() ? 0 : 1;
        return count;
    }
    static std::size_t CurveCount()
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Graph().GetUUIDsOfType(ToInt(NodeType::InterpBezierAC)).size();
    }
    static Math::CPs<double> Keys(const std::string& curve)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Node(curve).ValueOf<Math::CPs<double>>("ControlPoints");
    }
    static unsigned StorePoints() { return Graph().GetDiffCounter(); }

    std::string Skeleton;
    std::vector<std::string> Joints;
    std::string Effector;
    std::string TempEffector;
};

// Three joints and two effectors selected: each joint gets an Euler node and nine curves, the effector
// six, the temporary effector none; one store point; the second keying at that frame updates.
TEST_F(KeyCommandsTest, TheSelectionGetsOneCurvePerChannel)
{
    Select({Joints[0], Joints[1], Joints[2], Effector, TempEffector});
    const unsigned before = StorePoints();
    Central().createKeyForSelected();
    EXPECT_EQ(Messages().back(), CreatedSelected);
    EXPECT_EQ(StorePoints(), before + 1);

    for (const std::string& joint : Joints) {
        const std::string e2q = EulerNode(joint, "Rotation");
        ASSERT_FALSE(e2q.empty());
        std::scoped_lock lock(GlobalSceneMutex);
        EXPECT_EQ(Node(e2q).GetType(), ToInt(NodeType::Euler2QuatNode));
        EXPECT_EQ(Node(e2q).GetObject()->GetName(), Node(joint).GetObject()->GetName() + "_E2QNode");
        EXPECT_EQ(static_cast<int>(Node(e2q).ValueOf<Math::E2QInterpolationType>("E2QInterpolationType")), 2);
    }
    for (const std::string& joint : Joints) {
        EXPECT_EQ(CurvesOn(EulerNode(joint, "Rotation"), {"RotX", "RotY", "RotZ"}), 3);
        EXPECT_EQ(CurvesOn(joint, {"TransX", "TransY", "TransZ", "ScaleX", "ScaleY", "ScaleZ"}), 6);
    }
    EXPECT_EQ(CurvesOn(EulerNode(Effector, "RotGoal"), {"RotX", "RotY", "RotZ"}), 3);
    EXPECT_EQ(CurvesOn(Effector, {"TransGoalX", "TransGoalY", "TransGoalZ"}), 3);
    EXPECT_TRUE(EulerNode(TempEffector, "RotGoal").empty());
    EXPECT_EQ(CurveCount(), 3u * 9u + 6u);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        EXPECT_EQ(Graph().GetUUIDsOfType(ToInt(NodeType::AnimationLayer)).size(), 1u); // the default stack's
    }

    const std::string e2q = EulerNode(Joints[0], "Rotation");
    Central().createKeyForSelected();
    EXPECT_EQ(Messages().back(), UpdatedSelected);
    EXPECT_EQ(EulerNode(Joints[0], "Rotation"), e2q);
    EXPECT_EQ(CurveCount(), 3u * 9u + 6u);
    EXPECT_EQ(Keys(Curve(Joints[0], "TransY")).cps.size(), 1u);
}

// A rotation keyed at 170 degrees and then at -170 on a later frame stores 190 on the later key; the
// undo of the second keying gives back the one-key curve.
TEST_F(KeyCommandsTest, RotationKeysAreUnwrappedAgainstThePreviousKey)
{
    const std::string joint = Joints[1];
    const auto pose = [&](double degrees) {
        // Written over the frame's evaluated rotation, as a drag writes it.
        std::scoped_lock lock(GlobalSceneMutex);
        (void)Node(joint).ValueOf<Math::Quaternion>("Rotation");
        Node(joint).SetValueOf("Rotation", Math::Quaternion::FromEulerDegrees(0, 0, degrees));
    };
    Select({joint});
    pose(170);
    Central().createKeyForSelected();
    Central().setCurrentFrame(10.0);
    pose(-170);
    Central().createKeyForSelected();
    EXPECT_EQ(Messages().back(), CreatedSelected);

    const auto keys = Keys(Curve(EulerNode(joint, "Rotation"), "RotZ"));
    ASSERT_EQ(keys.cps.size(), 2u);
    EXPECT_NEAR(keys.cps[0].value, 170.0, 1e-9);
    EXPECT_NEAR(keys.cps[1].value, 190.0, 1e-9);
    Central().Undo();
    EXPECT_EQ(Keys(Curve(EulerNode(joint, "Rotation"), "RotZ")).cps.size(), 1u);
}

// The refusals: nothing keyable in the list, the orientation cube (listed or everything visible), and
// keys through a layer of weight 0 (one line for all channels).
TEST_F(KeyCommandsTest, WhatCannotBeKeyedSaysSo)
{
    std::string light;
    std::string cube;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        light = Graph().GetDefaultLight();
        cube = Graph().GetDefaultOrientCube();
    }
    for (const std::string& uuid : {light, cube}) {
        Central().CreateKeyFor({uuid}, true, true);
        EXPECT_EQ(Messages().back(), NothingKeyable);
    }
    EXPECT_EQ(CurveCount(), 0u);
    // Everything visible, in a scene that has no stack yet: the transforms of the scene too.
    Central().CreateTestScene();
    const std::string transform = NodeNamed("MeshTransform1");
    Central().CreateKeyFor({}, true, false);
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Created keys for </span><span style='color:red'>all "
                                 "visible</span><span style='color:gray'> objects in the scene</span>");
    EXPECT_EQ(CurvesOn(transform, {"TransX", "ScaleZ"}), 2);
    Central().CreateKeyFor({}, true, false);
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Updated keys for </span><span style='color:red'>all "
                                 "visible</span><span style='color:gray'> objects in the scene</span>");
    EXPECT_TRUE(EulerNode(cube, "Rotation").empty());
    EXPECT_EQ(CurvesOn(cube, {"TransX", "ScaleX"}), 0);
    EXPECT_EQ(CurvesOn(Joints[0], {"TransX", "ScaleX"}), 2);

    {
        std::scoped_lock lock(GlobalSceneMutex);
        for (const std::string& layer : Graph().GetUUIDsOfType(ToInt(NodeType::AnimationLayer)))
            Node(layer).SetValueOf("Weight", 0.0);
    }
    const std::size_t lines = Messages().size();
    Select({Joints[2], Effector});
    Central().setCurrentFrame(5.0);
    Central().createKeyForSelected();
    const std::vector<std::string> all = Messages();
    const std::vector<std::string> shown(all.begin() + static_cast<std::ptrdiff_t>(lines), all.end());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), std::string(WeightZero)), 1);
    EXPECT_EQ(Keys(Curve(Joints[2], "TransX")).cps.size(), 1u); // only the key of frame 0
}

// A mesh is never keyed itself; selected, it keys the transform it hangs below.
TEST_F(KeyCommandsTest, ASelectedMeshKeysItsParent)
{
    Central().CreateTestScene();
    const std::string transform = NodeNamed("MeshTransform1");
    std::string mesh;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        mesh = Graph().GetUUIDsOfType(ToInt(NodeType::Mesh)).front();
    }
    Central().CreateKeyFor({mesh}, true, false);
    EXPECT_EQ(Messages().back(), NothingKeyable);
    EXPECT_EQ(CurveCount(), 0u);
    Select({mesh});
    Central().createKeyForSelected();
    EXPECT_EQ(Messages().back(), CreatedSelected);
    EXPECT_EQ(CurvesOn(transform, {"TransX", "TransY", "TransZ", "ScaleX", "ScaleY", "ScaleZ"}), 6);
    EXPECT_EQ(CurveCount(), 9u);
}

// Auto-key: a drag's release keys what was modified; with nothing selected or modified nothing is
// keyed, shown or stored; a sketch that moved nothing keys nothing.
TEST_F(KeyCommandsTest, AutoKeyKeysWhatMovedAndNothingElse)
{
    Central().CreateStorePoint();
    Central::AutoKey = true;
    const std::size_t lines = Messages().size();
    const unsigned before = StorePoints();
    Central().createKeyForSelected();
    Application::GlobalRenderer().FinishedSketching();
    QCoreApplication::processEvents();
    EXPECT_EQ(Messages().size(), lines);
    EXPECT_EQ(StorePoints(), before);
    EXPECT_EQ(CurveCount(), 0u);

    {
        std::scoped_lock lock(GlobalSceneMutex);
        Node(Joints[1]).SetValueOf("TransX", 0.5);
    }
    Central().setMouseLeftPressed();
    Central().setMouseLeftReleased();
    EXPECT_EQ(Messages().at(lines), CreatedSelected);
    const auto keys = Keys(Curve(Joints[1], "TransX"));
    ASSERT_EQ(keys.cps.size(), 1u);
    EXPECT_EQ(keys.cps[0].value, 0.5);
    EXPECT_TRUE(Curve(Joints[0], "TransX").empty()); // a modified joint alone, without its chain
}

} // namespace
} // namespace TAVO::Testing

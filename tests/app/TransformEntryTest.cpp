// Typed transform values and the parent commands through the controller: local and world values by
// node kind, the IK placement of a joint, effector goals, scale axes, refusals and detaching.
#include "CentralFixture.h"

#include "app/render/ViewportRenderer.h"
#include "core/Globals.h"
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <mutex>

namespace TAVO::Testing {
namespace {

using Math::Mat4x4;
using Math::Quaternion;
using Math::Vec3;

class TransformEntryTest : public CentralTest {
protected:
    SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }
    SG::SGBaseNode& Node(const std::string& uuid) { return *Graph().GetSGNode(uuid); }
    QString Q(const std::string& uuid) { return QString::fromStdString(uuid); }

    std::string Make(TAVO::NodeType kind, const char* name)
    {
        Central();
        std::scoped_lock lock(GlobalSceneMutex);
        const std::string uuid = Graph().CreateNode(ToInt(kind), name, true);
        Graph().ConnectByName(Graph().GetCurrentScene(), "Self", uuid, "Parent", true);
        return uuid;
    }
    Vec3 Translation(const std::string& uuid)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return {Node(uuid).ValueOf<double>("TransX"), Node(uuid).ValueOf<double>("TransY"),
                Node(uuid).ValueOf<double>("TransZ")};
    }
    Vec3 Scale(const std::string& uuid)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return {Node(uuid).ValueOf<double>("ScaleX"), Node(uuid).ValueOf<double>("ScaleY"),
                Node(uuid).ValueOf<double>("ScaleZ")};
    }
    Vec3 World(const std::string& uuid)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Node(uuid).ValueOf<Mat4x4>("WorldTransform").GetTranslation();
    }
};

void ExpectNear(const Vec3& a, const Vec3& b, double tolerance = 1e-6)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Transforms always take the numbers as local values; a joint takes them as local or, in global
// space, as its world position under its parent.
TEST_F(TransformEntryTest, TranslationsAreLocalOrWorldByKind)
{
    const std::string transform = Make(TAVO::NodeType::Transform, "T");
    const unsigned steps = Graph().GetDiffCounter();
    Central().SetTransValues(1.0f, 2.0f, 3.0f, Q(transform), true);
    ExpectNear(Translation(transform), Vec3(1, 2, 3));
    EXPECT_GT(Graph().GetDiffCounter(), steps);

    // The parent stands at (0, 1, 0): world (0, 3, 0) is local (0, 2, 0).
    const JointChain chain = LinkedChain({"Hip", "Knee"});
    Central().SetTransValues(0.0f, 3.0f, 0.0f, Q(chain.joints[1]), true, false);
    ExpectNear(Translation(chain.joints[1]), Vec3(0, 2, 0));
    ExpectNear(World(chain.joints[1]), Vec3(0, 3, 0));
    Central().SetTransValues(0.0f, 0.5f, 0.0f, Q(chain.joints[1]), false);
    ExpectNear(Translation(chain.joints[1]), Vec3(0, 0.5, 0));

    // World rotation under a parent turned 90 degrees about Y: the local turn is the difference.
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Node(chain.joints[0]).SetValueOf("Rotation", Quaternion::FromEulerDegrees(0, 90, 0));
    }
    Central().SetRotValues(0.0f, 90.0f, 0.0f, Q(chain.joints[1]), true);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        EXPECT_TRUE(Node(chain.joints[1]).ValueOf<Quaternion>("Rotation").Equals(Quaternion()));
    }
}

// The IK placement poses the chain through a temporary effector that is gone afterwards, and the
// joint keeps the effector link it had.
TEST_F(TransformEntryTest, TheIKPlacementLeavesNoEffectorBehind)
{
    const JointChain chain = LinkedChain({"Hip", "Knee", "Ankle"});
    const std::string permanent = Make(TAVO::NodeType::IKEffector, "Effector1");
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Node(chain.joints[2]).SetValueOf<unsigned>("RecruitmentLevel", 2);
        Node(chain.joints[2]).SetValueOf("Effector", permanent);
    }
    const std::size_t effectors = Graph().GetUUIDsOfType(ToInt(TAVO::NodeType::IKEffector)).size();
    const Vec3 before = World(chain.joints[2]);
    const Vec3 goal(0.8, 2.4, 0.0);
    Central().SetTransValues(float(goal.x), float(goal.y), float(goal.z), Q(chain.joints[2]), true, true);
    EXPECT_EQ(Graph().GetUUIDsOfType(ToInt(TAVO::NodeType::IKEffector)).size(), effectors);
    std::scoped_lock lock(GlobalSceneMutex);
    EXPECT_EQ(Node(chain.joints[2]).ValueOf<std::string>("Effector"), permanent);
    EXPECT_TRUE(Node(chain.joints[2]).ValueOf<bool>("SelectedOut"));
    const Vec3 after = Node(chain.joints[2]).ValueOf<Mat4x4>("WorldTransform").GetTranslation();
    EXPECT_LT(after.Subtract(goal).Length(), before.Subtract(goal).Length());
}

TEST_F(TransformEntryTest, EffectorGoalsAreSetOrAddedTo)
{
    const std::string effector = Make(TAVO::NodeType::IKEffector, "E");
    Central().SetTransValues(1.0f, 1.0f, 1.0f, Q(effector), false);
    Central().SetTransValues(0.5f, 0.0f, -1.0f, Q(effector), false, false, true);
    std::scoped_lock lock(GlobalSceneMutex);
    ExpectNear({Node(effector).ValueOf<double>("TransGoalX"), Node(effector).ValueOf<double>("TransGoalY"),
                Node(effector).ValueOf<double>("TransGoalZ")},
               Vec3(1.5, 1, 0));
}

// The axis picks the component replaced; any other axis keeps all three.
TEST_F(TransformEntryTest, ScaleReplacesTheChosenAxis)
{
    const std::string transform = Make(TAVO::NodeType::Transform, "T");
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Node(transform).SetValueOf("ScaleX", 3.0);
        Node(transform).SetValueOf("ScaleY", 4.0);
        Node(transform).SetValueOf("ScaleZ", 5.0);
    }
    struct Case {
        int axis;
        Vec3 expected;
    };
    for (const Case c : {Case{5, {3, 4, 5}}, Case{1, {3, 2, 5}}, Case{0, {7, 2, 5}}}) {
        Central().SetScaleValues(7.0f, 2.0f, 9.0f, c.axis, Q(transform), false);
        ExpectNear(Scale(transform), c.expected);
    }
    // Global under an unscaled parent: the world scale is the local one.
    Central().SetScaleValues(0.0f, 0.0f, 6.0f, 2, Q(transform), true);
    ExpectNear(Scale(transform), Vec3(7, 2, 6), 1e-5);
}

// Nothing to act on: no write and no store point; playback takes none either.
TEST_F(TransformEntryTest, RefusalsAndPlaybackTakeNoStorePoint)
{
    const std::string mesh = Make(TAVO::NodeType::Mesh, "M");
    const std::string transform = Make(TAVO::NodeType::Transform, "T");
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Node(mesh).SetValueOf<std::string>("Parent", "NO-SUCH-NODE");
    }
    const unsigned steps = Graph().GetDiffCounter();
    for (const QString& uuid : {QStringLiteral("NO-SUCH-NODE"), Q(mesh)}) {
        Central().SetTransValues(1.0f, 1.0f, 1.0f, uuid, true);
        Central().SetRotValues(1.0f, 1.0f, 1.0f, uuid, true);
        Central().SetScaleValues(1.0f, 1.0f, 1.0f, 0, uuid, true);
    }
    Central().RemoveTransParent(QStringLiteral("NO-SUCH-NODE"));
    // A transform whose "Parent" names no node has nothing to detach from.
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Graph().DisConnectByName(Graph().GetCurrentScene(), "Self", transform, "Parent", true);
        Node(transform).SetValueOf<std::string>("Parent", "NO-SUCH-NODE");
    }
    Central().RemoveTransParent(Q(transform));
    EXPECT_EQ(Graph().GetDiffCounter(), steps);
    Central().setPlayRunning(true);
    Central().SetTransValues(1.0f, 1.0f, 1.0f, Q(transform), false);
    Central().setPlayRunning(false);
    EXPECT_EQ(Graph().GetDiffCounter(), steps);
    ExpectNear(Translation(transform), Vec3(1, 1, 1));
}

// Detaching keeps the local values; the transform then stands below the scene in world space.
TEST_F(TransformEntryTest, RemovingTheParentMovesTheTransformBelowTheScene)
{
    const std::string parent = Make(TAVO::NodeType::Transform, "P");
    const std::string child = Make(TAVO::NodeType::Transform, "C");
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Graph().DisConnectByName(Graph().GetCurrentScene(), "Self", child, "Parent", true);
        Graph().ConnectByName(parent, "Self", child, "Parent", true);
        Graph().ConnectByName(parent, "WorldTransform", child, "ParentWorldTransform", true);
        Node(parent).SetValueOf("TransX", 4.0);
        Node(child).SetValueOf("TransY", 1.0);
    }
    ExpectNear(World(child), Vec3(4, 1, 0));
    Central().SetTransParentMode(Q(child), true);
    EXPECT_TRUE(Central().getSetTransParentMode());
    Central().RemoveTransParent(Q(child));
    EXPECT_FALSE(Central().getSetTransParentMode());
    std::scoped_lock lock(GlobalSceneMutex);
    EXPECT_EQ(Node(child).ValueOf<std::string>("Parent"), Graph().GetCurrentScene());
    EXPECT_EQ(Graph().GetChildren(parent).size(), 0u);
    EXPECT_TRUE(Node(child).ValueOf<Mat4x4>("ParentWorldTransform").Equals(Mat4x4()));
    EXPECT_NEAR(Node(child).ValueOf<double>("TransY"), 1.0, 1e-12);
    const Vec3 world = Node(child).ValueOf<Mat4x4>("WorldTransform").GetTranslation();
    EXPECT_NEAR(world.x, 0.0, 1e-12);
    EXPECT_NEAR(world.y, 1.0, 1e-12);
}

} // namespace
} // namespace TAVO::Testing

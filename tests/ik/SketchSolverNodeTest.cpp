// The sketch solver node as the factory makes it, and the solver object's archive.
#include "ik/nodes/SGSketchSolver.h"
#include "ik/sketch/SketchSolver.h"

#include "SketchFixtures.h"

#include "core/archive/ObjectRegistry.h"
#include "core/math/Mat4x4.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/sketch/SketchSpline.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGSketchSpline.h"
#include "tests/support/SkeletonFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include "tests/support/EmptyGraph.h"

using namespace TAVO;
using namespace TAVO::SG;

namespace {

class SketchSolverNodeTest : public ::testing::Test {
protected:
    void SetUp() override { Graph = TAVO::Testing::ResetToEmptyGraph(); }
    void TearDown() override { TAVO::Testing::ResetToEmptyGraph(); }

    SceneGraph* Graph = nullptr;
};

struct AttributeRow {
    const char* Name;
    AttributeDirection Direction;
    DirtyPolicy Policy;
    bool Undoable;
};

} // namespace

TEST_F(SketchSolverNodeTest, FactoryMakesTheNodeWithItsAttributes)
{
    const std::string uuid = Graph->CreateNode(ToInt(NodeType::SketchSolver), "DefaultSketchSolver", true);
    auto* node = dynamic_cast<SGSketchSolver*>(Graph->GetSGNode(uuid));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetType(), ToInt(NodeType::SketchSolver));
    ASSERT_NE(node->GetSketchSolver(), nullptr);
    EXPECT_EQ(node->GetSketchSolver()->GetName(), "DefaultSketchSolver");
    EXPECT_EQ(SceneGraph::GetNodeTypeName(ToInt(NodeType::SketchSolver)), "SketchSolver");

    const AttributeRow rows[] = {
        {"Spline", Input, NeverDirty, true},
        {"Parent", Input, FromInputs, true},
        {"CPsChanged", Input, NeverDirty, false},
        {"MovedSGJoints", Output, FromInputs, false},
    };
    for (const AttributeRow& row : rows) {
        SGBaseAttribute* attribute = node->GetAttribute(row.Name);
        ASSERT_NE(attribute, nullptr) << row.Name;
        EXPECT_EQ(attribute->GetDirection(), row.Direction) << row.Name;
        EXPECT_EQ(attribute->GetDirtyPolicy(), row.Policy) << row.Name;
        EXPECT_EQ(attribute->IsUndoable(), row.Undoable) << row.Name;
    }
    EXPECT_EQ(node->GetAttributeAs<std::string>("Spline")->GetValue(), "");
    EXPECT_EQ(node->GetAttributeAs<std::string>("Parent")->GetValue(), "");
    EXPECT_FALSE(node->GetAttributeAs<bool>("CPsChanged")->GetValue());
    EXPECT_TRUE(node->GetAttributeAs<std::vector<std::string>>("MovedSGJoints")->GetValue().empty());
    // Base attributes plus the four of the table, nothing else.
    EXPECT_EQ(node->GetAttributes().size(), 7u);
}

TEST_F(SketchSolverNodeTest, NodeAroundAnotherObjectWrapsANewSolver)
{
    auto stranger = std::make_shared<Base::Node>("Stranger", ToInt(NodeType::Node));
    const std::string uuid = Graph->CreateSGNodeFromBaseNode(ToInt(NodeType::SketchSolver), stranger, true);
    auto* node = dynamic_cast<SGSketchSolver*>(Graph->GetSGNode(uuid));
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetSketchSolver(), nullptr);
    EXPECT_EQ(node->GetSketchSolver()->GetName(), "Stranger");
    EXPECT_EQ(node->GetType(), ToInt(NodeType::SketchSolver));
}

TEST(SketchSolverArchive, LoadsUnderItsRegisteredNameAndHoldsTheBaseOnly)
{
    auto solver = std::make_shared<Sketch::SketchSolver>("DefaultSketchSolver");
    const std::string bytes = Persist::SaveObjectArchive(solver);
    EXPECT_NE(bytes.find("TAVO::Sketch::SketchSolver"), std::string::npos);

    auto loaded = std::dynamic_pointer_cast<Sketch::SketchSolver>(Persist::LoadObjectArchive(bytes));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetName(), "DefaultSketchSolver");
    EXPECT_EQ(loaded->GetType(), ToInt(NodeType::SketchSolver));

    // A plain node of the same name and type archives the same members: only the class names differ.
    auto plain = std::make_shared<Base::Node>("DefaultSketchSolver", ToInt(NodeType::SketchSolver));
    const std::string plainBytes = Persist::SaveObjectArchive(plain);
    EXPECT_EQ(bytes.size() - std::string("TAVO::Sketch::SketchSolver").size(),
              plainBytes.size() - std::string("TAVO::Base::Node").size());
}

namespace {

using Math::Quaternion;
using Math::Vec3;
using namespace TAVO::Testing;


// A joint chain j0 -> j1 -> j2 -> j3 (bones of 1 along +Y) as joint nodes, a sketch spline node
// that keeps its raw stroke, the sketch solver node and a camera looking down -Z.
class SketchPosingTest : public SketchSolverNodeTest {
protected:
    void SetUp() override
    {
        SketchSolverNodeTest::SetUp();
        Camera = MakeSketchCamera();
        Arm = BuildChain(4);
        for (const auto& joint : Arm.joints)
            JointNodes.push_back(AddJointNode(joint));
        Spline = dynamic_cast<SGSketchSpline*>(
            Graph->GetSGNode(Graph->CreateNode(ToInt(NodeType::SketchSpline), "DefaultSpline", true)));
        Spline->GetAttributeAs<bool>("FitSpline")->SetValue(false);
        Solver = dynamic_cast<SGSketchSolver*>(
            Graph->GetSGNode(Graph->CreateNode(ToInt(NodeType::SketchSolver), "DefaultSketchSolver", true)));
        Solver->GetAttributeAs<std::string>("Spline")->SetValue(Spline->GetUUID());
    }

    // A node for the joint, linked below the node of the joint's parent.
    SGBaseNode* AddJointNode(const std::shared_ptr<Skeleton::Joint>& joint)
    {
        SGBaseNode* node = Graph->GetSGNode(Graph->CreateSGNodeFromBaseNode(ToInt(NodeType::Joint), joint, true));
        if (SGBaseNode* parent = Graph->GetSGNodeForBaseNode(joint->GetParent())) {
            Graph->ConnectByName(parent->GetUUID(), "Self", node->GetUUID(), "Parent", true);
            Graph->ConnectByName(parent->GetUUID(), "WorldTransform", node->GetUUID(), "ParentWorldTransform", true);
        }
        return node;
    }

    // Draws the stroke over the curve in z = 0 and evaluates the solver as the renderer does.
    void Sketch(const std::vector<Vec3>& curve, bool cpsChanged = false)
    {
        Spline->GetSketchSpline()->SetPoints(StrokeOver(*Camera, curve));
        Solver->GetAttributeAs<bool>("CPsChanged")->SetValue(cpsChanged);
        Solver->Solve({Spline, Camera, 1.0});
    }

    // Without the update that Compute would run: Solve was called directly with the test's scene.
    std::vector<std::string> Moved()
    {
        return Solver->GetAttributeAs<std::vector<std::string>>("MovedSGJoints")->GetValueNoUpdate();
    }

    std::vector<std::string> UUIDs(std::initializer_list<int> indices) const
    {
        std::vector<std::string> uuids;
        for (int i : indices)
            uuids.push_back(JointNodes[static_cast<size_t>(i)]->GetUUID());
        return uuids;
    }

    Vec3 WorldPosition(SGBaseNode* node)
    {
        return node->GetAttributeAs<Math::Mat4x4>("WorldTransform")->GetValue().GetTranslation();
    }

    std::vector<Vec3> WorldPositions()
    {
        std::vector<Vec3> positions;
        for (SGBaseNode* node : JointNodes)
            positions.push_back(WorldPosition(node));
        return positions;
    }

    // Every joint node back to the rest rotation, evaluated.
    void ResetPose()
    {
        for (SGBaseNode* node : JointNodes) {
            node->GetAttributeAs<Quaternion>("Rotation")->SetValue(Quaternion());
            node->GetAttributeAs<bool>("ForceUpdate")->GetValue();
        }
    }

    Quaternion RotationOf(SGBaseNode* node) { return node->GetAttributeAs<Quaternion>("Rotation")->GetValue(); }

    std::shared_ptr<SceneObj::Camera> Camera;
    JointTree Arm;
    std::vector<SGBaseNode*> JointNodes;
    SGSketchSpline* Spline = nullptr;
    SGSketchSolver* Solver = nullptr;
};

} // namespace

TEST_F(SketchPosingTest, StrokeFromAJointPosesTheChainAlongIt)
{
    const auto arc = Arc(Vec3(), 1.9, 3.0);
    TAVO::Testing::LogCapture lines;
    Sketch(arc);

    EXPECT_TRUE(LoggedInfo(lines, "Using No Of Joints: 4"));
    EXPECT_EQ(Moved(), UUIDs({0, 1, 2, 3}));
    EXPECT_FALSE(Spline->GetSketchSpline()->IsInverted());
    const auto stroke = StrokeOver(*Camera, arc);
    EXPECT_LT(LargestImageDistance(*Camera, WorldPositions(), stroke), 0.005);
    // The nodes carry the solved rotations, and the solver remembers them.
    for (SGBaseNode* node : JointNodes) {
        auto joint = std::dynamic_pointer_cast<Skeleton::Joint>(node->GetObject());
        EXPECT_TRUE(RotationOf(node).Equals(joint->GetRotation()));
        ASSERT_EQ(Solver->GetSketchedRotations().count(node->GetUUID()), 1u);
        EXPECT_TRUE(Solver->GetSketchedRotations().at(node->GetUUID()).Equals(joint->GetRotation()));
    }
    EXPECT_FALSE(RotationOf(JointNodes[0]).Equals(Quaternion()));
}

// A chain whose last joint already sits on the stroke's end leaves that joint out of the fit and
// out of the list.
TEST_F(SketchPosingTest, LastJointOnTheStrokeEndIsLeftOut)
{
    Sketch({Vec3(0, 0, 0), Vec3(0, 1.5, 0), Vec3(0, 3, 0)});
    EXPECT_EQ(Moved(), UUIDs({0, 1, 2}));
    for (SGBaseNode* node : JointNodes)
        EXPECT_TRUE(RotationOf(node).Equals(Quaternion()));
}

// With FitSpline on (the default) the fit follows the samples of the curve fitted to the stroke.
TEST_F(SketchPosingTest, FittedStrokeIsFollowedThroughTheCurveSamples)
{
    const auto arc = Arc(Vec3(), 1.9, 3.0);
    Spline->GetAttributeAs<bool>("FitSpline")->SetValue(true);
    Spline->SetStroke(StrokeOver(*Camera, arc));
    Spline->GetAttributeAs<bool>("ForceUpdate")->GetValue();
    ASSERT_FALSE(Spline->GetSketchSpline()->GetCurve()->GetSamplesRef().empty());

    testing::internal::CaptureStdout();
    Solver->Solve({Spline, Camera, 1.0});
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Using Fitted Spline\n", 0), 0u);

    EXPECT_EQ(Moved(), UUIDs({0, 1, 2, 3}));
    EXPECT_LT(LargestImageDistance(*Camera, WorldPositions(), StrokeOver(*Camera, arc)), 0.005);
}

// A chain that starts below a parent joint turned out of the view plane: its bones are turned in the
// parent's frame.
TEST_F(SketchPosingTest, ChainBelowATurnedParentFollowsTheStroke)
{
    JointNodes[0]->GetAttributeAs<Quaternion>("Rotation")->SetValue(Quaternion::FromEulerDegrees(40, 25, 0));
    const Vec3 j1 = WorldPosition(JointNodes[1]);
    const auto arc = Arc(j1, 1.5, 2.0);
    Sketch(arc);

    EXPECT_EQ(Moved(), UUIDs({1, 2, 3}));
    const auto positions = WorldPositions();
    EXPECT_LT(LargestImageDistance(*Camera, {positions[1], positions[2], positions[3]}, StrokeOver(*Camera, arc)),
              0.005);
    EXPECT_TRUE(RotationOf(JointNodes[0]).Equals(Quaternion::FromEulerDegrees(40, 25, 0)));
}

// An inverted stroke (drawn from the chain's far end toward its start joint) is turned round
// before the fit, so it poses the chain as the same stroke drawn the other way does.
TEST_F(SketchPosingTest, InvertedStrokeIsReversedBeforeTheFit)
{
    auto arc = Arc(Vec3(), 1.9, 3.0);
    Sketch(arc);
    const auto forward = WorldPositions();

    ResetPose();
    std::reverse(arc.begin(), arc.end());
    TAVO::Testing::LogCapture lines;
    Sketch(arc);

    EXPECT_TRUE(LoggedInfo(lines, "SETTING INVERTED SPLINE POINTS TO TRUE"));
    EXPECT_TRUE(Spline->GetSketchSpline()->IsInverted());
    EXPECT_EQ(Moved(), UUIDs({0, 1, 2, 3}));
    const auto inverted = WorldPositions();
    for (size_t i = 0; i < forward.size(); ++i)
        EXPECT_LT(inverted[i].Subtract(forward[i]).Length(), 1e-6) << "joint " << i;

    // The next stroke that starts on a joint clears the flag again.
    std::reverse(arc.begin(), arc.end());
    Sketch(arc);
    EXPECT_FALSE(Spline->GetSketchSpline()->IsInverted());
}

TEST_F(SketchPosingTest, NoJointAtEitherEndChangesNothing)
{
    Sketch(Arc(Vec3(), 1.9, 3.0));
    ASSERT_FALSE(Moved().empty());
    std::vector<Quaternion> before;
    for (SGBaseNode* node : JointNodes)
        before.push_back(RotationOf(node));

    // 0.5 away from every joint in the world is about 0.05 on the sketch plane: beyond reach.
    Sketch({Vec3(0.5, -0.5, 0), Vec3(1.5, -0.5, 0), Vec3(2.5, -0.5, 0)});

    EXPECT_TRUE(Moved().empty());
    for (size_t i = 0; i < JointNodes.size(); ++i)
        EXPECT_TRUE(RotationOf(JointNodes[i]).Equals(before[i]));
}

TEST_F(SketchPosingTest, GrowthFollowsOnlyVisibleJoints)
{
    // A second child of j0 that lies on the stroke, nearer to it than j1.
    auto side = AddJoint("side", Vec3(1, 0, 0), Arm.joints[0]);
    SGBaseNode* sideNode = AddJointNode(side);
    const auto arc = Arc(Vec3(), 1.9, 3.0);

    Sketch(arc);
    EXPECT_EQ(Moved(), (std::vector<std::string>{JointNodes[0]->GetUUID(), sideNode->GetUUID()}));

    ResetPose();
    sideNode->GetAttributeAs<bool>("Visible")->SetValue(false);
    Sketch(arc);
    EXPECT_EQ(Moved(), UUIDs({0, 1, 2, 3}));
    EXPECT_TRUE(side->GetRotation().Equals(Quaternion()));
}

TEST_F(SketchPosingTest, SingleJointChainLogsAndStillListsTheJoint)
{
    Graph->DisConnectByName(JointNodes[0]->GetUUID(), "Self", JointNodes[1]->GetUUID(), "Parent", true);
    TAVO::Testing::LogCapture lines;
    Sketch(Arc(Vec3(), 1.9, 3.0));
    EXPECT_TRUE(LoggedInfo(lines, "SolvePaperMethod(): Joints Size < 2, returning"));
    EXPECT_EQ(Moved(), UUIDs({0}));
    EXPECT_TRUE(RotationOf(JointNodes[0]).Equals(Quaternion()));
}

// After a move of the stroke's control points the previous solve's rotations come back first;
// after a new stroke they are only recorded.
TEST_F(SketchPosingTest, SketchedRotationsRestoreOnlyAfterAControlPointChange)
{
    const Quaternion elsewhere(0.0, 0.0, 0.6, 0.8);
    for (bool cpsChanged : {false, true}) {
        SCOPED_TRACE(cpsChanged);
        ResetPose();
        Sketch(Arc(Vec3(), 1.9, 3.0));
        const Quaternion sketched = RotationOf(JointNodes[2]);
        ASSERT_FALSE(sketched.Equals(elsewhere));
        JointNodes[2]->GetAttributeAs<Quaternion>("Rotation")->SetValue(elsewhere);
        JointNodes[2]->GetAttributeAs<bool>("ForceUpdate")->GetValue();
        // A stroke too short to turn a bone: the solve itself changes nothing.
        Sketch({Vec3(0, 0, 0), Vec3(0.1, 0, 0)}, cpsChanged);
        EXPECT_TRUE(RotationOf(JointNodes[2]).Equals(cpsChanged ? sketched : elsewhere));
    }
}

TEST_F(SketchPosingTest, ComputeWithoutADefaultSplineListsNothing)
{
    // The graph of this test has no default scene: no sketch spline, no camera.
    Solver->GetAttributeAs<bool>("ForceUpdate")->GetValue();
    EXPECT_TRUE(Moved().empty());
    EXPECT_EQ(Solver->CollectJointsNearCameraRay(Vec3()), "");
}

TEST_F(SketchPosingTest, StartJointIsTheNearestImageWithinReach)
{
    const Vec3 j1Image = StrokeOver(*Camera, {Vec3(0, 1, 0)}).front();
    struct Case {
        Vec3 Offset;
        int Expected; // -1: none
    };
    const Case cases[] = {{Vec3(), 1}, {Vec3(0.02, 0, 0), 1}, {Vec3(0.04, 0, 0), -1}, {Vec3(0, -0.09, 0), 0}};
    for (const Case& c : cases) {
        const std::string found = SGSketchSolver::CollectJointsNearCameraRay(*Camera, j1Image.Add(c.Offset));
        EXPECT_EQ(found, c.Expected < 0 ? std::string() : JointNodes[static_cast<size_t>(c.Expected)]->GetUUID())
            << c.Offset.x << " " << c.Offset.y;
    }
}

// The path the renderer takes: the default scene's nodes, Spline set, ForceUpdate read; the list
// is then read without solving again.
TEST_F(SketchSolverNodeTest, DefaultSceneSolveThroughForceUpdate)
{
    SceneGraph::NewScene();
    SGBaseNode* cameraNode = Graph->GetSGNode(Graph->GetDefaultCamera());
    ASSERT_NE(cameraNode, nullptr);
    cameraNode->GetAttributeAs<Vec3>("Eye")->SetValue(Vec3(0, 0, 10));
    cameraNode->GetAttributeAs<Vec3>("Center")->SetValue(Vec3(0, 0, 0));
    cameraNode->GetAttributeAs<Vec3>("Up")->SetValue(Vec3(0, 1, 0));
    cameraNode->GetAttributeAs<bool>("ForceUpdate")->GetValue();
    auto camera = std::dynamic_pointer_cast<SceneObj::Camera>(cameraNode->GetObject());
    ASSERT_NE(camera, nullptr);

    JointTree arm = BuildChain(4);
    std::vector<std::string> joints;
    for (const auto& joint : arm.joints) {
        joints.push_back(Graph->CreateSGNodeFromBaseNode(ToInt(NodeType::Joint), joint, true));
        if (SGBaseNode* parent = Graph->GetSGNodeForBaseNode(joint->GetParent())) {
            Graph->ConnectByName(parent->GetUUID(), "Self", joints.back(), "Parent", true);
            Graph->ConnectByName(parent->GetUUID(), "WorldTransform", joints.back(), "ParentWorldTransform", true);
        }
    }
    auto* spline = dynamic_cast<SGSketchSpline*>(Graph->GetSGNode(Graph->GetDefaultSpline()));
    auto* solver = dynamic_cast<SGSketchSolver*>(Graph->GetSGNode(Graph->GetDefaultSketchSolver()));
    ASSERT_NE(spline, nullptr);
    ASSERT_NE(solver, nullptr);
    spline->GetAttributeAs<bool>("FitSpline")->SetValue(false);
    spline->GetSketchSpline()->SetPoints(StrokeOver(*camera, Arc(Vec3(), 1.9, 3.0)));

    TAVO::Testing::LogCapture lines;
    solver->GetAttributeAs<std::string>("Spline")->SetValue(spline->GetUUID());
    solver->GetAttributeAs<bool>("CPsChanged")->SetValue(false);
    solver->GetAttributeAs<bool>("ForceUpdate")->GetValue();
    EXPECT_EQ(solver->GetAttributeAs<std::vector<std::string>>("MovedSGJoints")->GetValue(), joints);
    EXPECT_EQ(solver->GetAttributeAs<std::vector<std::string>>("MovedSGJoints")->GetValue(), joints);
    const std::string text = lines.Text();
    const std::string once = "info|Using No Of Joints: 4\n";
    ASSERT_NE(text.find(once), std::string::npos);
    EXPECT_EQ(text.find(once, text.find(once) + 1), std::string::npos) << "solved twice";
}

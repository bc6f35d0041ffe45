// The IK handler, effector and reference-posture nodes as the node factory makes them: no attribute
// missing, each with its value type and default, the outputs and the flags kept out of undo; and the
// handler object's archive under its registered name.
#include "core/archive/ObjectArchive.h"
#include "core/archive/ObjectRegistry.h"
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/ik/IKEffector.h"
#include "core/objectmodel/ik/RefPos.h"
#include "core/objectmodel/records/Color.h"
#include "core/values/ik/IKEnums.h"
#include "core/values/ik/SkelRefPos.h"
#include "ik/handler/IKHandler.h"
#include "ik/nodes/SGIKEffector.h"
#include "ik/nodes/SGIKHandler.h"
#include "ik/nodes/SGRefPos.h"
#include "scenegraph/core/SceneGraph.h"

#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>
#include "tests/support/EmptyGraph.h"

namespace TAVO::SG {
namespace {

using IKSolver::EffectorType;
using IKSolver::IKSolverType;
using IKSolver::RefPosType;

// An attribute the node must have, and the test of its value type and default.
struct Expected {
    // Looked up by this name exactly, so a renamed attribute fails the null check in
    // ExpectAttributes.
    std::string name;
    // Receives the node rather than the attribute, because the value type is tested by asking the
    // node for the attribute as a given C++ type.
    std::function<bool(SGBaseNode&, const std::string&)> holds;
};

// Builds a test that passes when the attribute exists as T and its stored value equals the given
// one. T is deduced from the argument, so the literal's type matters: Is(0.0) asks for a double,
// Is(0) for an int, and text must be written std::string(), since a bare literal would deduce a
// character pointer.
template <class T>
std::function<bool(SGBaseNode&, const std::string&)> Is(T value)
{
    return [value](SGBaseNode& node, const std::string& name) {
        // The typed lookup comes first, so a missing attribute or one of another type gives false
        // before its stored value is asked for.
        return node.GetAttributeAs<T>(name) && node.StoredValueOf<T>(name) == value;
    };
}

// Same test as Is, but compared through the matrix's own Equals instead of the == operator.
std::function<bool(SGBaseNode&, const std::string&)> IsMatrix(const Math::Mat4x4& value)
{
    return [value](SGBaseNode& node, const std::string& name) {
        return node.GetAttributeAs<Math::Mat4x4>(name) && node.StoredValueOf<Math::Mat4x4>(name).Equals(value);
    };
}

// Compares one given quaternion through Equals. A rotation that may come back with all four signs
// flipped needs a second call with the negated value, as the wrapped-effector test makes.
std::function<bool(SGBaseNode&, const std::string&)> IsQuaternion(const Math::Quaternion& value)
{
    return [value](SGBaseNode& node, const std::string& name) {
        return node.GetAttributeAs<Math::Quaternion>(name) && node.StoredValueOf<Math::Quaternion>(name).Equals(value);
    };
}

// Resets the graph before and after each test, so the attribute counts and defaults seen by one
// test don't depend on nodes made by another. Graph holds what the reset returned and is set anew
// for each test.
class IKNodeShells : public ::testing::Test {
protected:
    void SetUp() override { Graph = TAVO::Testing::ResetToEmptyGraph(); }
    void TearDown() override { TAVO::Testing::ResetToEmptyGraph(); }

    // Makes a node through the graph's factory and returns it by its UUID. The check is an EXPECT
    // because a gtest ASSERT can't be used in a function that returns a value; callers therefore
    // test the returned pointer with their own ASSERT before relying on it.
    SGBaseNode* Create(NodeType type, const std::string& name)
    {
        const std::string uuid = Graph->CreateNode(ToInt(type), name, true);
        EXPECT_FALSE(uuid.empty()) << name;
        return Graph->GetSGNode(uuid);
    }

    // The node's own attributes are exactly the base three and the expected ones, each with its value
    // type and default. Of them, the outputs and the ones kept out of the undo history are exactly
    // those named; every other one is an undoable input.
    static void ExpectAttributes(SGBaseNode& node, const std::vector<Expected>& rows,
                                 const std::set<std::string>& outputs, const std::set<std::string>& notUndoable)
    {
        // The loop below finds attributes that are missing or wrong; this count finds ones nobody
        // listed. The handler's 11 rows need 14 attributes, the effector's 19 need 22 and the
        // reference posture's 10 need 13. A new attribute on a node needs a new row here.
        EXPECT_EQ(node.GetAttributes().size(), rows.size() + 3);
        for (const Expected& row : rows) {
            SCOPED_TRACE(row.name);
            SGBaseAttribute* attribute = node.GetAttribute(row.name);
            // Leaves this helper at the first missing attribute, so the null pointer isn't used
            // below. The rows after it go unchecked, and the calling test still goes on.
            ASSERT_NE(attribute, nullptr);
            EXPECT_TRUE(row.holds(node, row.name));
            // The two sets are consulted by row name, so a name put in outputs or notUndoable has
            // an effect only if it is also among the rows.
            EXPECT_EQ(attribute->GetDirection(), outputs.count(row.name) ? Output : Input);
            EXPECT_EQ(attribute->IsUndoable(), notUndoable.count(row.name) == 0);
        }
    }

    SceneGraph* Graph = nullptr;
};

TEST_F(IKNodeShells, HandlerNodeCarriesTheSolverSettings)
{
    SGBaseNode* node = Create(NodeType::IKHandler, "DefaultIKHandler");
    // The cast of a null pointer is null too, so this one check covers both a failed creation and
    // a node of the wrong class, and the lines below can use node.
    ASSERT_NE(dynamic_cast<SGIKHandler*>(node), nullptr);
    EXPECT_EQ(node->GetType(), 5);
    // The factory must also have given the node its solver object, not just the attributes.
    EXPECT_NE(std::dynamic_pointer_cast<IKSolver::IKHandler>(node->GetObject()), nullptr);
    ExpectAttributes(*node, {
        {"IKSolverType", Is(IKSolverType::MultiCore)},
        {"PFIKSolverType", Is(IKSolverType::MultiCore)},
        {"UseRefPos", Is(true)},
        {"UseStartPos", Is(false)},
        {"UseJointWeights", Is(false)},
        {"SetCurrentAsStart", Is(false)},
        {"MaxIterations", Is(10)},
        {"Parent", Is(std::string())},
        {"CamEye", [](SGBaseNode& n, const std::string& name) {
             // Written out by hand because the vector is compared with Equals; the value is read
             // without triggering an update, so the default itself is tested.
             auto* a = n.GetAttributeAs<Math::Vec3>(name);
             return a && a->GetValueNoUpdate().Equals(Math::Vec3());
         }},
        {"AllowIKRun", Is(false)},
        {"TimelineInterpolationType", Is(1)},
    }, {}, {"AllowIKRun"});
    // Both solver choices are stored under the enumeration's own value-type name, committed at 2.
    for (const char* name : {"IKSolverType", "PFIKSolverType"}) {
        // The lookup uses the enumeration type, and the JSON must carry that type's full name, not
        // that of a plain integer.
        auto* attribute = node->GetAttributeAs<IKSolverType>(name);
        EXPECT_EQ(attribute->ToJson().value("ValueType").toString().toStdString(), "TAVO::IKSolver::IKSolverType");
        // Going back to the committed value must change nothing. If the default had been set
        // without being committed, the revert would bring up some other value here.
        attribute->Revert();
        EXPECT_EQ(attribute->GetValueNoUpdate(), IKSolverType::MultiCore);
    }
}

TEST_F(IKNodeShells, EffectorNodeMirrorsANewEffectorWithBothParts)
{
    SGBaseNode* node = Create(NodeType::IKEffector, "Effector1");
    auto* effectorNode = dynamic_cast<SGIKEffector*>(node);
    ASSERT_NE(effectorNode, nullptr);
    EXPECT_EQ(node->GetType(), 6);
    IKSolver::IKEffector* effector = effectorNode->GetIKEffector();
    ASSERT_NE(effector, nullptr);
    EXPECT_EQ(effector->GetEffectorType(), EffectorType::Both);
    ASSERT_NE(effector->GetActivePositionEffector(), nullptr);
    ASSERT_NE(effector->GetActiveOrientationEffector(), nullptr);
    // Both parts must point back at this very effector. Addresses are compared, so a part tied to
    // an equal copy would fail.
    EXPECT_EQ(effector->GetActivePositionEffector()->GetIKEffector().get(), effector);
    EXPECT_EQ(effector->GetActiveOrientationEffector()->GetIKEffector().get(), effector);

    // Three rows are outputs and the other sixteen are inputs. SelectedIn and SelectedOut are
    // separate attributes, one for each direction.
    ExpectAttributes(*node, {
        {"EffectorType", Is(EffectorType::Both)},
        {"RotGoal", IsQuaternion(Math::Quaternion())},
        {"TransGoalX", Is(0.0)},
        {"TransGoalY", Is(0.0)},
        {"TransGoalZ", Is(0.0)},
        {"NonSticky", Is(false)},
        {"Enabled", Is(true)},
        {"MovingUsingGizmo", Is(false)},
        {"Joint", Is(std::string())},
        {"Parent", Is(std::string())},
        {"IKHandler", Is(std::string())},
        {"SelectedIn", Is(false)},
        {"StashLocalParams", Is(true)},
        {"Priority", Is(0)},
        {"Visible", Is(true)},
        {"ParentWorldTransform", IsMatrix(Math::Mat4x4())},
        {"WorldTransform", IsMatrix(Math::Mat4x4())},
        {"SelectedOut", Is(false)},
        {"TempEffector", Is(false)},
    }, {"WorldTransform", "SelectedOut", "TempEffector"}, {"MovingUsingGizmo"});
    // The gizmo flag is the one input a change never dirties.
    EXPECT_EQ(node->GetAttribute("MovingUsingGizmo")->GetDirtyPolicy(), NeverDirty);
}

TEST_F(IKNodeShells, EffectorNodeTakesItsDefaultsFromAWrappedEffector)
{
    // The object is made and filled in before a node exists, so the values checked below can't
    // come from attribute writes; the node has to read them from the object it wraps.
    auto object = std::dynamic_pointer_cast<IKSolver::IKEffector>(SGIKEffector::MakeObject("Effector2", 6));
    object->SetEffectorType(EffectorType::Translation);
    object->SetPositionGoal(Math::Vec3(1.0, 2.0, 3.0));
    const auto rotation = Math::Quaternion::FromEulerDegrees(0.0, 90.0, 0.0);
    // The goal goes in as a 3x3 matrix while the node offers a quaternion, so the sign of the
    // original quaternion is lost on the way.
    object->SetOrientationGoal(rotation.ToMat3x3());
    object->SetNonSticky(true);
    object->SetEnabled(false);
    object->SetSelected(true);
    // The inner call returns the new node's UUID and the outer one turns it into the node. The
    // type number 6 matches the one passed to MakeObject.
    SGBaseNode* node = Graph->GetSGNode(Graph->CreateSGNodeFromBaseNode(6, object, true));
    ASSERT_NE(node, nullptr);
    Math::Mat4x4 atGoal;
    // Elements 12 to 14 hold the translation. The rest stays at its default, so for this
    // translation effector the expected world matrix shows the goal position (1, 2, 3) and none of
    // the 90 degree rotation goal.
    atGoal.m[12] = 1.0;
    atGoal.m[13] = 2.0;
    atGoal.m[14] = 3.0;
    EXPECT_TRUE(Is(EffectorType::Translation)(*node, "EffectorType"));
    // A quaternion and its negation describe the same rotation, so either sign is accepted after
    // the trip through the matrix.
    EXPECT_TRUE(IsQuaternion(rotation)(*node, "RotGoal") || IsQuaternion(Math::Quaternion(-rotation.x, -rotation.y, -rotation.z, -rotation.w))(*node, "RotGoal"));
    EXPECT_TRUE(Is(1.0)(*node, "TransGoalX") && Is(2.0)(*node, "TransGoalY") && Is(3.0)(*node, "TransGoalZ"));
    EXPECT_TRUE(Is(true)(*node, "NonSticky") && Is(false)(*node, "Enabled"));
    // One selected flag on the object must show up on the input and on the output alike.
    EXPECT_TRUE(Is(true)(*node, "SelectedIn") && Is(true)(*node, "SelectedOut"));
    EXPECT_TRUE(IsMatrix(atGoal)(*node, "WorldTransform"));
}

TEST_F(IKNodeShells, ReferencePostureNodeStartsEmptyRedAndOfKindNone)
{
    SGBaseNode* node = Create(NodeType::RefPos, "PrefPos_0");
    auto* refPosNode = dynamic_cast<SGRefPos*>(node);
    ASSERT_NE(refPosNode, nullptr);
    EXPECT_EQ(node->GetType(), 28);
    // The colour is checked twice: here through the node's getter and below as the stored
    // RefPosColor attribute, so the two can't drift apart.
    EXPECT_TRUE(refPosNode->GetColor() == Color(1.0f, 0.0f, 0.0f, 0.5f));
    ExpectAttributes(*node, {
        {"SkelRefPos", Is(IKSolver::SkelRefPos{})},
        {"SelectedIn", Is(false)},
        {"SetPrevAsRef", Is(false)},
        {"KnotValue", Is(0.0)},
        {"RefPosType", Is(RefPosType::None)},
        {"Frame", Is(0.0)},
        {"Parent", Is(std::string())},
        {"RefPosColor", Is(Color(1.0f, 0.0f, 0.0f, 0.5f))},
        {"AlwaysActive", Is(false)},
        {"SelectedOut", Is(false)},
    }, {"SelectedOut"}, {});
}

TEST_F(IKNodeShells, HandlerArchiveLoadsUnderItsRegisteredName)
{
    auto handler = std::make_shared<IKSolver::IKHandler>("DefaultIKHandler");
    const std::string bytes = Persist::SaveObjectArchive(handler);
    // The registered name must stand readable in the archive bytes, since it is what ties the data
    // to a class on loading.
    EXPECT_NE(bytes.find("TAVO::IKSolver::IKHandler"), std::string::npos);
    // The loader hands back a general object pointer; the cast proves that the concrete handler
    // class was rebuilt, and the name and type checks that its base data came along.
    auto loaded = std::dynamic_pointer_cast<IKSolver::IKHandler>(Persist::LoadObjectArchive(bytes));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetName(), "DefaultIKHandler");
    EXPECT_EQ(loaded->GetType(), 5);
}

} // namespace
} // namespace TAVO::SG

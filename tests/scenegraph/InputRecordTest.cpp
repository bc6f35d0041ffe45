// The record of changed inputs that joint nodes keep: after every kind of value replacement, an
// evaluation that reads only the inputs marked as changed gives what a node reading every input
// gives (a new node of the same kind, given the same input values, evaluated for the first time).
#include "SpatialNodeFixture.h"

#include "scenegraph/json/JsonDom.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/skeleton/Joint.h"

#include <QJsonDocument>

#include <cmath>
#include <functional>

namespace TAVO::Testing {

using namespace SG;
namespace {

using Math::Mat4x4;
using Math::Quaternion;
using Math::Vec3;

constexpr int TransformType = 2;
constexpr int JointType = 3;

const char* const LocalInputs[] = {"TransX", "TransY", "TransZ", "ScaleX", "ScaleY", "ScaleZ"};

// A transform carrying two joints, root -> A -> B, each link the parent pair of connections.
class InputRecordTest : public SpatialNodeTest {
protected:
    void SetUp() override
    {
        SpatialNodeTest::SetUp();
        Root = Make(TransformType, "Root");
        A = Make(JointType, "A");
        B = Make(JointType, "B");
        SetTranslation(Root, {1, 2, 3});
        SetTranslation(A, {0, 1, 0});
        Set(A, "Rotation", Quaternion(0.0, 0.0, std::sin(0.3), std::cos(0.3)));
        SetTranslation(B, {0, 2, 0});
        SetScale(B, {2, 2, 2});
        ConnectParentPair(Root, A);
        ConnectParentPair(A, B);
    }

    // The world matrix a joint that reads every input makes of `node`'s current input values.
    Mat4x4 FromScratch(SGBaseNode* node)
    {
        SGBaseNode* fresh = Make(JointType, "Fresh");
        for (const char* name : LocalInputs)
            Set(fresh, name, Get<double>(node, name));
        Set(fresh, "Rotation", Get<Quaternion>(node, "Rotation"));
        Set(fresh, "ParentWorldTransform", Get<Mat4x4>(node, "ParentWorldTransform"));
        return Get<Mat4x4>(fresh, "WorldTransform");
    }

    void ExpectAsFromScratch(const char* caseName)
    {
        // B first: its read pulls A's world through its own, as the renderer's walk would.
        const Mat4x4 worldB = Get<Mat4x4>(B, "WorldTransform");
        const Mat4x4 worldA = Get<Mat4x4>(A, "WorldTransform");
        EXPECT_TRUE(worldA.Equals(FromScratch(A))) << caseName;
        EXPECT_TRUE(worldB.Equals(FromScratch(B))) << caseName;
        const auto joint = std::dynamic_pointer_cast<Skeleton::Joint>(B->GetObject());
        ASSERT_NE(joint, nullptr);
        EXPECT_TRUE(joint->GetWorldTransform().Equals(worldB)) << caseName;
    }

    SGBaseNode* Root = nullptr;
    SGBaseNode* A = nullptr;
    SGBaseNode* B = nullptr;
};

TEST_F(InputRecordTest, EveryKindOfReplacementReachesTheNextEvaluation)
{
    // Each case starts after an evaluation of both joints (so their records hold nothing) and
    // changes an input of A or something A reads; `read` evaluates in between where a case needs it.
    const auto read = [&] { Get<Mat4x4>(B, "WorldTransform"); };
    const auto fileRecord = [](QJsonObject record, SGBaseAttribute& attribute) {
        const std::string text = QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString();
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        ASSERT_EQ(parser.parse(text).get(root), simdjson::SUCCESS);
        attribute.ReadFromFileRecord(JsonDetail::DomValue(root));
    };
    struct Case {
        const char* name;
        std::function<void()> replace;
    };
    const std::vector<Case> cases = {
        {"SetValue on an unconnected input", [&] { Set(A, "TransX", 2.5); }},
        {"a connected source changes (the root moves)", [&] { Set(Root, "TransY", 4.0); }},
        {"the object changed behind the node, then the root moves",
         [&] {
             auto joint = std::dynamic_pointer_cast<Skeleton::Joint>(A->GetObject());
             joint->SetTranslation({9, 9, 9});
             Set(Root, "TransX", -1.0);
         }},
        {"Revert",
         [&] {
             auto* x = Attr<double>(A, "TransX");
             x->Commit(true);
             Set(A, "TransX", 3.0);
             read();
             x->Revert();
             // A revert marks nothing: whoever reverts marks the node, as undo does.
             A->MarkDirty(true);
         }},
        {"undo",
         [&] {
             // The history keeps its store points below the settings node's parent.
             const std::string settings = Graph->CreateNode(ToInt(NodeType::AllSettingsNode), "AllSettings", false);
             Graph->GetSGNode(settings)->SetIsUndoable(false);
             Graph->ConnectByName(Graph->GetRootUUID(), "Self", settings, "Parent", false);
             Graph->SetDefaultAllSettingsNode(settings);
             Graph->InitStorePoints();
             Set(A, "TransZ", 5.0);
             Graph->CreateStorePoint();
             read();
             ASSERT_TRUE(Graph->Undo());
             Graph->SetDefaultAllSettingsNode("");
         }},
        {"DeserializeFromString",
         [&] {
             auto* rotation = Attr<Quaternion>(A, "Rotation");
             const std::string bytes = rotation->SerializeToString();
             Set(A, "Rotation", Quaternion(0.0, std::sin(0.2), 0.0, std::cos(0.2)));
             read();
             rotation->DeserializeFromString(bytes);
             A->MarkDirty(true);
         }},
        {"StageDeserialize",
         [&] {
             auto* y = Attr<double>(A, "ScaleY");
             const std::string bytes = y->SerializeToString();
             Set(A, "ScaleY", 3.0);
             read();
             y->StageDeserialize(bytes)();
             A->MarkDirty(true);
         }},
        {"ReadFromJson",
         [&] {
             auto* x = Attr<double>(A, "TransX");
             QJsonObject record = x->ToJson();
             Set(A, "TransX", 6.0);
             read();
             x->ReadFromJson(record);
         }},
        {"ReadFromJsonForFile",
         [&] {
             auto* y = Attr<double>(A, "TransY");
             QJsonObject record = y->ToJson();
             Set(A, "TransY", 6.0);
             read();
             y->ReadFromJsonForFile(record);
         }},
        {"ReadFromJsonForPaste",
         [&] {
             auto* z = Attr<double>(A, "ScaleZ");
             QJsonObject record = z->ToJson();
             Set(A, "ScaleZ", 0.5);
             read();
             z->ReadFromJsonForPaste(record);
         }},
        {"SetValueFromJson",
         [&] {
             auto* x = Attr<double>(A, "ScaleX");
             QJsonObject record = x->ToJson();
             Set(A, "ScaleX", 4.0);
             read();
             x->SetValueFromJson(record);
         }},
        {"ReadFromFileRecord",
         [&] {
             auto* z = Attr<double>(A, "TransZ");
             const QJsonObject record = z->ToJson();
             Set(A, "TransZ", -2.0);
             read();
             fileRecord(record, *z);
         }},
        {"reconnection to another source",
         [&] {
             SGBaseNode* other = Make(TransformType, "Other");
             SetTranslation(other, {7, 0, 0});
             Graph->ConnectByName(other->GetUUID(), "WorldTransform", A->GetUUID(), "ParentWorldTransform", false);
         }},
        {"disconnection, then the old source moves",
         [&] {
             Graph->DisConnectByName(Root->GetUUID(), "WorldTransform", A->GetUUID(), "ParentWorldTransform", false);
             Set(Root, "TransX", 8.0);
         }},
        {"the input replaced by a new attribute",
         [&] {
             A->AddDoubleAttribute("TransX", Input, FromInputs, true, 0.25);
             A->MarkDirty(true);
         }},
    };
    for (const Case& c : cases) {
        SetUp();
        read();
        c.replace();
        ExpectAsFromScratch(c.name);
    }
}

// A joint whose only changed input is its parent's world matrix still re-applies every input to
// its object and stashes only when "StashLocalParams" was marked, as a node reading every input.
TEST_F(InputRecordTest, UnchangedInputsStillReachTheObjectAndTheStashRequest)
{
    const auto joint = std::dynamic_pointer_cast<Skeleton::Joint>(A->GetObject());
    ASSERT_NE(joint, nullptr);
    Get<Mat4x4>(B, "WorldTransform");
    joint->SetIKRotWeight(0.125);
    joint->SetSelected(!joint->GetSelected());
    Set(Root, "TransX", 5.0);
    Get<Mat4x4>(B, "WorldTransform");
    EXPECT_EQ(joint->GetIKRotWeight(), Get<double>(A, "IKRotWeight"));
    EXPECT_EQ(joint->GetSelected(), Get<bool>(A, "SelectedIn"));

    // The stash follows a marking of "StashLocalParams", not its value.
    joint->StorePreviousState();
    Set(A, "TransX", 2.0);
    Get<Mat4x4>(B, "WorldTransform");
    Set(Root, "TransY", 1.0);
    Get<Mat4x4>(B, "WorldTransform");
    EXPECT_EQ(joint->GetStashedTranslation().x, 0.0) << "a move of the parent asks for no stash";
    Attr<bool>(A, "StashLocalParams")->MarkDirty();
    Get<Mat4x4>(B, "WorldTransform");
    EXPECT_EQ(joint->GetStashedTranslation().x, 2.0);

    // A request marked together with a move of the parent is still honoured.
    Set(A, "TransX", 3.0);
    Get<Mat4x4>(B, "WorldTransform");
    Set(Root, "TransY", 2.0);
    Attr<bool>(A, "StashLocalParams")->MarkDirty();
    Get<Mat4x4>(B, "WorldTransform");
    EXPECT_EQ(joint->GetStashedTranslation().x, 3.0);
}

// A move above a joint whose object nobody touched spares setting and rebuilding it. Every kind of
// direct change to the object (or its constraint) between two moves is still undone by the
// second move: the object holds the input values again, its local matrix is the one they make,
// and the outputs copy it as a joint reading every input would.
TEST_F(InputRecordTest, AChangeMadeToTheObjectBetweenTwoMovesIsUndone)
{
    using Skeleton::Joint;
    struct Case {
        const char* name;
        std::function<void(Joint&)> change;
    };
    const std::vector<Case> cases = {
        {"recruitment level", [](Joint& j) { j.SetRecruitmentLevel(j.GetRecruitmentLevel() + 3); }},
        {"IK rotation weight", [](Joint& j) { j.SetIKRotWeight(0.25); }},
        {"IK translation weight", [](Joint& j) { j.SetIKTransWeight(0.5); }},
        {"selection", [](Joint& j) { j.SetSelected(!j.GetSelected()); }},
        {"anatomical type", [](Joint& j) { j.SetAnatomicalType(2); }},
        {"constraint axes",
         [](Joint& j) {
             Math::Mat3x3 axes;
             axes.SetIdentity();
             axes.m[0] = -1.0;
             j.GetAnatomicalJoint()->SetLocalAxisOfRotation(axes);
         }},
        {"constraint orient matrix",
         [](Joint& j) {
             Mat4x4 orient;
             orient.m[12] = 4.0;
             j.GetAnatomicalJoint()->SetOrientMatrix(orient);
         }},
        {"translation", [](Joint& j) { j.SetTranslation({5, 6, 7}); }},
        {"rotation", [](Joint& j) { j.SetRotation(Quaternion(std::sin(0.4), 0.0, 0.0, std::cos(0.4))); }},
        {"scale", [](Joint& j) { j.SetScale({3, 1, 1}); }},
        {"local matrix from the constraint",
         [](Joint& j) {
             j.GetAnatomicalJoint()->SetState(Quaternion(0.0, std::sin(0.5), 0.0, std::cos(0.5)), {1, 1, 1}, {});
             j.UpdateLocalTransformFromConstraint();
         }},
        {"local matrix rebuilt from a changed rotation", [](Joint& j) { j.SetRotation(Quaternion(0, 0, 1, 0)); }},
    };
    for (const Case& c : cases) {
        SetUp();
        const auto joint = std::dynamic_pointer_cast<Joint>(A->GetObject());
        ASSERT_NE(joint, nullptr);
        // Two moves, so that the second finds the object as the first left it.
        Set(Root, "TransX", 2.0);
        Get<Mat4x4>(B, "WorldTransform");
        Set(Root, "TransX", 3.0);
        Get<Mat4x4>(B, "WorldTransform");
        c.change(*joint);
        Set(Root, "TransX", 4.0);
        ExpectAsFromScratch(c.name);
        EXPECT_EQ(joint->GetRecruitmentLevel(), static_cast<int>(Get<unsigned>(A, "RecruitmentLevel"))) << c.name;
        EXPECT_EQ(joint->GetIKRotWeight(), Get<double>(A, "IKRotWeight")) << c.name;
        EXPECT_EQ(joint->GetIKTransWeight(), Get<double>(A, "IKTransWeight")) << c.name;
        EXPECT_EQ(joint->GetSelected(), Get<bool>(A, "SelectedIn")) << c.name;
        EXPECT_EQ(Get<bool>(A, "SelectedOut"), Get<bool>(A, "SelectedIn")) << c.name;
        ASSERT_NE(joint->GetAnatomicalJoint(), nullptr) << c.name;
        EXPECT_TRUE(joint->GetAnatomicalJoint()->GetLocalAxisOfRotation().Equals(
            Get<Math::Mat3x3>(A, "LocalAxisOfRotation")))
            << c.name;
        EXPECT_TRUE(joint->GetAnatomicalJoint()->GetOrientMatrix().Equals(Get<Mat4x4>(A, "OrientMatrix"))) << c.name;
        EXPECT_TRUE(joint->GetRotation().Equals(Get<Quaternion>(A, "Rotation"))) << c.name;
        EXPECT_TRUE(joint->GetTranslation().Equals(Vec3(0, 1, 0))) << c.name;
        EXPECT_TRUE(joint->GetScale().Equals(Vec3(1, 1, 1))) << c.name;
        Mat4x4 rebuilt = Mat4x4::ComposeSRT(joint->GetScale(), joint->GetRotation().ToMat4x4(), joint->GetTranslation());
        EXPECT_TRUE(joint->GetLocalTransform().Equals(rebuilt)) << c.name;
        EXPECT_TRUE(Get<Mat4x4>(A, "InternalLTMatrix").Equals(rebuilt)) << c.name;
    }
}

// The outputs that copy the object's local state are written as before when nothing changed
// them (an equal write: flag refreshed, value and version kept), and a value written into such an
// output from outside is replaced by the object's at the next update.
TEST_F(InputRecordTest, OutputsOfAnUntouchedObjectKeepTheirValueUnlessWrittenFromOutside)
{
    auto* local = Attr<Mat4x4>(A, "InternalLTMatrix");
    auto* selected = Attr<bool>(A, "SelectedOut");
    Set(Root, "TransX", 2.0);
    Get<Mat4x4>(B, "WorldTransform");
    const Mat4x4 localValue = local->GetValueNoUpdate();
    const std::uint64_t localVersion = local->GetValueVersion();
    const std::uint64_t selectedVersion = selected->GetValueVersion();
    Set(Root, "TransX", 3.0);
    EXPECT_TRUE(local->IsDirty());
    Get<Mat4x4>(B, "WorldTransform");
    EXPECT_FALSE(local->IsDirty());
    EXPECT_FALSE(selected->IsDirty());
    EXPECT_EQ(local->GetValueVersion(), localVersion);
    EXPECT_EQ(selected->GetValueVersion(), selectedVersion);

    Mat4x4 outside;
    outside.m[13] = 42.0;
    local->SetValue(outside);
    selected->SetValue(!selected->GetValueNoUpdate());
    Set(Root, "TransX", 4.0);
    Get<Mat4x4>(B, "WorldTransform");
    EXPECT_TRUE(local->GetValueNoUpdate().Equals(localValue));
    EXPECT_EQ(selected->GetValueNoUpdate(), Get<bool>(A, "SelectedIn"));
}

} // namespace
} // namespace TAVO::Testing

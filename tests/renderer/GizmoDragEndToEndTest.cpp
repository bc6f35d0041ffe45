// One drag of a joint in IK mode through the renderer's frames, as a user makes it: a skinned
// character under a scaled, turned top transform, the joint selected, a press on its gizmo's Y
// arrow, moves over several frames, the release, and one undo.
#include "core/Globals.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/gizmos/GizmoHandler.h"
#include "renderer/gizmos/Orient3DGizmo.h"
#include "renderer/gizmos/Translate3DGizmo.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/core/RendererCompanions.h"
#include "renderer/objects/MeshRenderObject.h"
#include "renderer/renderables/HollowRenderable.h"
#include "renderer/renderables/MeshRenderable.h"
#include "tests/renderer/MouseScene.h"
#include "tests/renderer/PresentationScene.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SceneFixtures.h"
#include "core/curves/CurveKeys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <type_traits>
#include <string>
#include <vector>

namespace TAVO::Renderer {
namespace {

using Math::Quaternion;
using SG::SceneGraph;
using SG::SGBaseNode;

// Collects the IK effectors named TmpEffector, the helper nodes a joint drag makes and removes.
// The nodes are looked up afresh at each call, so the result can be compared before and after a
// frame.
std::vector<SGBaseNode*> TmpEffectors()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    std::vector<SGBaseNode*> found;
    for (const std::string& id : graph->GetUUIDsOfType(ToInt(NodeType::IKEffector)))
        if (SGBaseNode* node = graph->GetSGNode(id); node && node->GetObject()->GetName() == "TmpEffector")
            found.push_back(node);
    return found;
}

// Builds the skinned character in the scene graph, aims the camera at joint 2 from three units
// along Z and selects that joint. The two tests then only choose a gizmo mode and move the mouse.
class GizmoDragEndToEndTest : public Testing::RendererGLTest {
protected:
    void SetUp() override
    {
        RendererGLTest::SetUp();
        if (IsSkipped())
            return;
        SceneGraph* graph = SceneGraph::GetInstance();
        character = Testing::BuildCharacter(4, 40, 1);
        // With this scale, turn and shift, local and world coordinates differ, so a drag that
        // mixed up the two would miss the position checks below.
        character.transform->SetScale({0.5, 0.5, 0.5});
        character.transform->SetRotation(Quaternion::FromEulerDegrees(0, 30, 0));
        character.transform->SetTranslation({0.2, 0, 0});
        // Each joint recruits the ones above it, so an effector on a joint bends the chain above.
        for (std::size_t i = 0; i < character.skeleton.joints.size(); ++i)
            character.skeleton.joints[i]->SetRecruitmentLevel(static_cast<int>(i));
        {
            // The lock covers the graph edits only and ends with this block, before the first
            // frame is rendered.
            std::scoped_lock lock(GlobalSceneMutex);
            double progress = 0.0;
            std::string text;
            graph->AddSGNodesFromBaseNodes(graph->GetCurrentScene(), character.Objects(), &progress, &text);
            // The skin binds the joints by their nodes.
            SGBaseNode* mesh = graph->GetSGNodeForBaseNode(character.mesh);
            SceneObj::bindMatrices bind;
            for (std::size_t i = 0; i < character.skeleton.joints.size(); ++i)
                bind.entries.push_back({Joint(i)->GetUUID(), Mat4x4()});
            mesh->SetValueOf("BindMatrices", bind);
            mesh->SetValueOf("IsSkinableIn", true);
            graph->InitStorePoints();
        }
        renderer->Render();
        // The joint's world position is read after a frame has been rendered. The camera is aimed
        // from it, so a second frame is needed to draw the new view and the selection.
        start = Position(2);
        eye = start.Add({0, 0, 3});
        Testing::AimCamera(Testing::DefaultCameraNode(), eye, start);
        Testing::SelectNode(Joint(2), true);
        renderer->Render();
    }
    SGBaseNode* Joint(std::size_t i) const
    {
        // Works only once the character's objects are in the graph, as the joint is found through
        // its base object.
        return SceneGraph::GetInstance()->GetSGNodeForBaseNode(character.skeleton.joints[i]);
    }
    Vec3 Position(std::size_t i) const { return Joint(i)->ValueOf<Mat4x4>("WorldTransform").GetTranslation(); }
    BaseRenderable* JointRenderable(std::size_t i) const
    {
        return renderer->GetJointRenderables().at(Joint(i)->GetUUID());
    }
    // The gizmo handles sit where the frame's drawing places them for the camera.
    template <class Gizmo>
    void PlaceForCamera(Gizmo* gizmo)
    {
        // The orient gizmo also takes an up vector. The choice is made at compile time because the
        // two kinds have different parameter lists.
        if constexpr (std::is_same_v<Gizmo, Orient3DGizmo>)
            gizmo->UpdateForCamera(eye, start, {0, 1, 0});
        else
            gizmo->UpdateForCamera(eye, start);
    }
    // One gizmo unit in world units at the joint's distance.
    double GizmoUnit() const { return 0.05 * eye.Subtract(start).Length() * GizmoDisplayScale; }
    void MouseAt(const Vec3& p) { renderer->SetMouse(ScreenPoint(p).x(), ScreenPoint(p).y()); }
    // Finds the first mesh renderable that has parts and returns its first part, or null when
    // there is none.
    MeshRenderObject* MeshPart() const
    {
        for (BaseRenderable* r : renderer->GetRenderables())
            if (auto* mesh = dynamic_cast<MeshRenderable*>(r); mesh && !mesh->GetMeshParts().empty())
                return mesh->GetMeshParts()[0];
        return nullptr;
    }

    Testing::CharacterScene character;
    Vec3 start, eye;
};

// Follows one drag from press to undo. The press takes effect in the next rendered frame, each
// held frame moves the gizmo, its goal and the joint, the release ends the move and stores one
// step, and the frame after it cleans up.
TEST_F(GizmoDragEndToEndTest, DraggingAJointsYArrowPosesTheChainAndTheReleaseLeavesOneUndoableStep)
{
    GizmoHandler& handler = renderer->GetGizmoHandler();
    renderer->SetSelectionMode(1);
    renderer->Render();
    // The cast is unchecked and relies on selection mode 1 giving a selected joint a translate
    // gizmo.
    auto* gizmo = static_cast<Translate3DGizmo*>(handler.FindGizmo(JointRenderable(2)));
    ASSERT_NE(gizmo, nullptr) << "the selected joint gets a translate gizmo";
    EXPECT_TRUE(gizmo->GetLocalTransform().GetTranslation().Equals(start));
    PlaceForCamera(gizmo);
    MeshRenderObject* part = MeshPart();
    ASSERT_NE(part, nullptr);
    // Kept as a copy of the rest pose, to be compared with the part's floats after the drag.
    const std::vector<float> restJoints = part->GetJointWorldFloats();
    const unsigned stepsBefore = SceneGraph::GetInstance()->GetUndoHistory().StepCounter();

    // The eye is 3 away, so a gizmo unit is 0.05 * 3 = 0.15 times GizmoDisplayScale, and the press
    // lands 0.315 times that scale above the joint.
    const Vec3 arrow = start.Add({0, 2.1 * GizmoUnit(), 0});
    MouseAt(arrow);
    Testing::PressLeft(*renderer);
    renderer->Render();
    ASSERT_EQ(handler.GetActiveTranslate3D(), gizmo) << "the press hit the Y arrow";
    EXPECT_TRUE(gizmo->GetAxisMask().Equals({0, 1, 0}));
    const std::vector<SGBaseNode*> made = TmpEffectors();
    ASSERT_EQ(made.size(), 1u) << "the first held frame made the temporary effector";
    SGBaseNode* effector = made.front();

    // Each lift is measured from the press point and not from the previous step, so the last goal
    // is 0.15 above the start, not 0.3.
    for (double lift : {0.05, 0.1, 0.15}) {
        MouseAt(arrow.Add({0, lift, 0}));
        renderer->Render();
        const Vec3 goal{effector->ValueOf<double>("TransGoalX"), effector->ValueOf<double>("TransGoalY"),
                        effector->ValueOf<double>("TransGoalZ")};
        EXPECT_TRUE(goal.Equals(gizmo->GetLocalTransform().GetTranslation())) << "the goal is where the gizmo is";
        // The mouse moves in whole pixels, so the height is only about right, while X is held by
        // the axis mask and is checked far more tightly.
        EXPECT_NEAR(goal.y - start.y, lift, 0.01) << "the gizmo went up with the mouse";
        EXPECT_NEAR(goal.x, start.x, 1e-9) << "along Y only";
        EXPECT_LT(Position(2).Subtract(goal).Length(), 1e-2) << "the joint follows its goal, lift " << lift;
        EXPECT_TRUE(effector->ValueOf<bool>("MovingUsingGizmo"));
    }
    EXPECT_NE(part->GetJointWorldFloats(), restJoints) << "the skinning takes the new pose";
    // Taken while the button is still down; the gizmo must sit at this place after the release.
    const Vec3 posed = Position(2);

    Testing::ReleaseLeft(*renderer);
    // The release itself clears the flag and stores the step, before another frame runs. The
    // effector still exists here, but its pointer must not be used after the next Render, which
    // removes it.
    EXPECT_FALSE(effector->ValueOf<bool>("MovingUsingGizmo"));
    EXPECT_EQ(SceneGraph::GetInstance()->GetUndoHistory().StepCounter(), stepsBefore + 1) << "one store point";
    renderer->Render();
    EXPECT_TRUE(TmpEffectors().empty()) << "the next frame removes the temporary effector";
    // SetUp gave joint i the level i, and the same values must be back once the temporary effector
    // is gone.
    for (std::size_t i = 0; i < character.skeleton.joints.size(); ++i)
        EXPECT_EQ(Joint(i)->ValueOf<unsigned>("RecruitmentLevel"), i) << "levels restored";
    EXPECT_TRUE(JointRenderable(2)->IsSelected());
    EXPECT_EQ(handler.FindGizmo(JointRenderable(2)), gizmo) << "the joint has its gizmo back";
    EXPECT_LT(gizmo->GetLocalTransform().GetTranslation().Subtract(posed).Length(), 1e-9) << "on the joint";

    ASSERT_TRUE(SceneGraph::GetInstance()->Undo()); // takes the scene mutex itself
    // The position is read straight after the undo, with no frame rendered in between.
    EXPECT_LT(Position(2).Subtract(start).Length(), 1e-9) << "one undo restores the pose";
}

// Presses the ring and holds the mouse still for several frames. The joint must neither turn nor
// move, so grabbing the gizmo alone changes no pose.
TEST_F(GizmoDragEndToEndTest, AZeroTurnOfAJointKeepsItsOrientation)
{
    GizmoHandler& handler = renderer->GetGizmoHandler();
    renderer->SetSelectionMode(2);
    renderer->Render();
    auto* gizmo = static_cast<Orient3DGizmo*>(handler.FindGizmo(JointRenderable(2)));
    ASSERT_NE(gizmo, nullptr);
    PlaceForCamera(gizmo);
    const Quaternion before = Joint(2)->ValueOf<Mat4x4>("WorldTransform").ToQuaternion();
    // On the Z ring (the ring in the view plane), 1.05 gizmo units of 0.07 × the distance out.
    const Vec3 ring = start.Add({1.05 * 0.07 * eye.Subtract(start).Length() * GizmoDisplayScale, 0, 0});
    // The eye is 3 away, so the point is 1.05 * 0.07 * 3 = 0.2205 times GizmoDisplayScale to the
    // right of the joint.
    MouseAt(ring);
    Testing::PressLeft(*renderer);
    renderer->Render();
    ASSERT_EQ(handler.GetActiveOrient3D(), gizmo);
    // Two more held frames without a mouse move would let a small error repeated in each frame add
    // up and show.
    renderer->Render();
    renderer->Render();
    const Quaternion after = Joint(2)->ValueOf<Mat4x4>("WorldTransform").ToQuaternion();
    // A quaternion and its negative are the same rotation, hence the absolute value of the dot
    // product. The dot is the cosine of half the angle between them, so 1e-4 allows a turn of
    // about 1.6 degrees.
    EXPECT_LT(std::abs(std::abs(before.Dot(after)) - 1.0), 1e-4);
    EXPECT_LT(Position(2).Subtract(start).Length(), 1e-3);
    Testing::ReleaseLeft(*renderer);
    renderer->Render();
    EXPECT_TRUE(TmpEffectors().empty());
}

// A trajectory key dragged with its gizmo: the first frame with both buttons up after the drag
// hands the edit on (the log line, one ghost refresh), and later frames do not repeat it.
using TrajectoryKeyDragTest = Testing::CloseViewTest;

// Drags the middle key of a three-key path along X and counts the ghost refreshes: none while the
// button is held, one in the first frame after the release, none in the frame after that.
TEST_F(TrajectoryKeyDragTest, TheFirstFrameAfterTheDragLogsAndRefreshesTheGhostsOnce)
{
    SGBaseNode* path = Testing::MakeNode(NodeType::Trajectory, "Path");
    Math::CPs<Vec3> keys;
    for (int i = 0; i < 3; ++i) {
        Math::ControlPoint<Vec3> key;
        // The keys get knots 0, 10 and 20 at x = -0.3, 0 and 0.3, so the middle one sits at the
        // world origin. Its gizmo is placed there too.
        key.knot = 10.0 * i;
        key.value = key.tanIn = key.tanOut = Vec3(-0.3 + 0.3 * i, 0, 0);
        keys.cps.push_back(key);
    }
    {
        std::scoped_lock lock(GlobalSceneMutex);
        path->SetValueOf("ControlPoints", keys);
    }
    renderer->FlagStructureChanged();
    renderer->Render();
    renderer->Render();
    HollowRenderable* middle = nullptr;
    // Key renderables share their type and the path's node id, so the control point index is what
    // picks out the middle one.
    for (BaseRenderable* r : renderer->GetRenderables())
        if (auto* key = dynamic_cast<HollowRenderable*>(r); key && key->GetObjectTypeId() == ToInt(NodeType::CP) &&
                                                             key->GetNodeID() == path->GetUUID() &&
                                                             key->GetControlPointIndex() == 1)
            middle = key;
    ASSERT_NE(middle, nullptr);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        middle->SetSelection(true, 0);
    }
    renderer->SetSelectionMode(1);
    renderer->Render();
    auto* gizmo = static_cast<Translate3DGizmo*>(renderer->GetGizmoHandler().FindGizmo(middle));
    ASSERT_NE(gizmo, nullptr);
    const Vec3 eye(0, 0, 1.5);
    gizmo->UpdateForCamera(eye, {}); // where the frame's drawing places its handles
    // At a distance of 1.5 the unit is 0.075 times GizmoDisplayScale; the press goes 2.1 units
    // along X from the origin, onto the X arrow.
    const double unit = 0.05 * 1.5 * GizmoDisplayScale;
    const QPoint arrow = ScreenPoint({2.1 * unit, 0, 0});

    int ghostRefreshes = 0;
    bool editedAtRelease = false;
    UpdateGhostsAfterIK.Register([&] {
        ++ghostRefreshes;
        // The flag is sampled inside the callback because the refit clears it within the same
        // frame; after Render returns it is already false.
        editedAtRelease = path->ValueOf<bool>("ControlPointsChanged");
    });
    Testing::LogCapture log;
    renderer->SetMouse(arrow.x(), arrow.y());
    Testing::PressLeft(*renderer);
    renderer->Render();
    ASSERT_EQ(renderer->GetGizmoHandler().GetActiveTranslate3D(), gizmo);
    // The 20 pixels to the right run along the X arrow, so the key may change in X but not in Y.
    renderer->SetMouse(arrow.x() + 20, arrow.y());
    renderer->Render();
    const Vec3 moved = path->ValueOf<Math::CPs<Vec3>>("ControlPoints").cps[1].value;
    EXPECT_GT(moved.x, 0.05) << "the key went along X";
    EXPECT_NEAR(moved.y, 0.0, 1e-9);
    EXPECT_EQ(ghostRefreshes, 0) << "not while the button is held";
    // One more held frame, with the mouse still, shows that rendering alone does not use up the
    // edit flag.
    renderer->Render();
    EXPECT_TRUE(path->ValueOf<bool>("ControlPointsChanged")) << "drawing the line leaves the edit to the release";

    Testing::ReleaseLeft(*renderer);
    // This single frame sees the button up, refreshes the ghosts while the edit flag is still set,
    // and lets the refit clear it.
    renderer->Render();
    EXPECT_TRUE(log.Contains("Need to Perform PFIK NOW"));
    EXPECT_EQ(ghostRefreshes, 1);
    EXPECT_TRUE(editedAtRelease) << "the key rewrite and the refit see the edit";
    EXPECT_FALSE(path->ValueOf<bool>("ControlPointsChanged")) << "the refit took it";
    renderer->Render();
    EXPECT_EQ(ghostRefreshes, 1) << "once per drag";
    // The callback refers to local variables of this test, so it has to be removed before they go
    // out of scope.
    UpdateGhostsAfterIK.Clear();
}

} // namespace
} // namespace TAVO::Renderer

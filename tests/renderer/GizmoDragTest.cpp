// Gizmos following the selection (per tool mode, pressed-and-held), the press that picks a handle for
// every gizmo of its kind, the drag, the follow step, and what a drag does to each kind of node:
// always the total since the press applied to the stashed values.
#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/base/Transform.h"
#include "core/objectmodel/camera/Camera.h"
#include "core/values/ik/IKEnums.h"
#include "renderer/gizmos/GizmoHandler.h"
#include "renderer/gizmos/Orient3DGizmo.h"
#include "renderer/gizmos/Translate2DGizmo.h"
#include "renderer/gizmos/Translate3DGizmo.h"
#include "renderer/renderables/HollowRenderable.h"
#include "scenegraph/attributes/SGBaseAttribute.h"
#include "tests/renderer/PresentationScene.h"
#include "tests/renderer/StandInRenderable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace TAVO::Renderer {
namespace {

using IKSolver::EffectorType;
using Math::ControlPoint;
using Math::CPs;
using Math::Quaternion;
using SG::SceneGraph;
using SG::SGBaseNode;
using Testing::StandIn;

// Bound for values that pass through rotation or matrix arithmetic, where for instance cos 90°
// comes out near 6e-17 and not 0. Results that should return to their starting value are compared
// directly instead.
constexpr double Tight = 1e-12;

std::unique_ptr<StandIn> Owner(const std::string& id, NodeType kind, const Vec3& at, int dimension = 2)
{
    auto owner = std::make_unique<StandIn>(kind, 1.0, id);
    owner->SetGizmoDimension(dimension);
    owner->world.m[12] = at.x, owner->world.m[13] = at.y, owner->world.m[14] = at.z;
    owner->selected = true;
    return owner;
}

// The result borrows its pointers, so the owners must outlive it. Changes to an owner show through
// an existing list, but an owner added later needs a new call.
std::vector<BaseRenderable*> Raw(const std::vector<std::unique_ptr<StandIn>>& owners)
{
    std::vector<BaseRenderable*> raw;
    for (const auto& owner : owners)
        raw.push_back(owner.get());
    return raw;
}

// The node takes its current local values as the base of the next drag, as a press makes it.
void Stash(SGBaseNode* node)
{
    // Held over the write and the read below, so that the stash is requested and evaluated as one
    // step.
    std::scoped_lock lock(GlobalSceneMutex);
    node->SetValueOf("StashLocalParams", true);
    // A repeated stash writes true over true, so the attribute is marked dirty explicitly rather
    // than relying on a changed value. The discarded read that follows is there to trigger
    // evaluation.
    node->GetAttribute("StashLocalParams")->MarkDirty();
    (void)node->ValueOf<bool>("ForceUpdate");
}

Vec3 Translation(SGBaseNode* node)
{
    return {node->ValueOf<double>("TransX"), node->ValueOf<double>("TransY"), node->ValueOf<double>("TransZ")};
}

Vec3 Scale(SGBaseNode* node)
{
    return {node->ValueOf<double>("ScaleX"), node->ValueOf<double>("ScaleY"), node->ValueOf<double>("ScaleZ")};
}

// Rows 0 to 2 are the images of the local axes, scale included, and row 3 is the translation.
// Tests that declare a local struct named Row hide this function in their own scope.
Vec3 Row(const Mat4x4& m, int r)
{
    return {m.m[r * 4], m.m[r * 4 + 1], m.m[r * 4 + 2]};
}

// Positive angles take +X towards +Y: AboutZ(90) turns (1, 0, 0) into (0, 1, 0).
Quaternion AboutZ(double degrees)
{
    return Quaternion::FromEulerDegrees(0, 0, degrees);
}

// A translate gizmo on the owner, global, with the axes of mask.
template <class Gizmo>
Gizmo* Constrained(Gizmo* gizmo, const Vec3& mask)
{
    // A mask component of 0 drops that component of the drag offset: mask (1, 0, 0) with offset
    // (0.5, 0.4, 0.1) leaves (0.5, 0, 0). The same pointer comes back, not a copy.
    gizmo->SetAxisMask(mask);
    return gizmo;
}

// ---- Synchronisation with the selection ----

TEST(GizmoSyncTest, EachToolModeKeepsItsKindOnTheSelectedObjects)
{
    std::vector<std::unique_ptr<StandIn>> owners;
    owners.push_back(Owner("a", NodeType::Transform, {1, 2, 3}));
    owners.push_back(Owner("b", NodeType::Light, {-1, 0, 0}));
    owners.push_back(Owner("key", NodeType::CP, {0, 4, 0}, 1));
    owners.push_back(Owner("none", NodeType::Trajectory, {0, 0, 5}, 3));
    owners.push_back(Owner("unselected", NodeType::Transform, {9, 9, 9}));
    owners.back()->selected = false;
    // Built once for the whole test: later edits to the selected and picked flags reach the
    // handler through these same pointers.
    const std::vector<BaseRenderable*> list = Raw(owners);
    const Vec3 eye{0, 0, 10}, target{0, 0, 0}, up{0, 1, 0};

    struct Row {
        int mode;
        std::size_t translate, screen, rotate, scale;
    };
    GizmoHandler handler;
    // The modes are 1 for translate, 2 for rotate, 8 for scale and 5 for no gizmo. The
    // one-dimensional key counts only under translate, as the single screen-plane gizmo, so rotate
    // and scale expect 2 rather than 3. Mode 1 comes twice to show that gizmos are made again
    // after another mode removed them.
    for (const Row row : {Row{1, 2, 1, 0, 0}, Row{2, 0, 0, 2, 0}, Row{8, 0, 0, 0, 2}, Row{1, 2, 1, 0, 0},
                          Row{5, 0, 0, 0, 0}}) {
        // One handler serves all rows, so a count of 0 also proves that the previous mode's gizmos
        // were taken away.
        handler.SyncGizmos(nullptr, list, row.mode, eye, target, up, 1.0, false, false);
        EXPECT_EQ(handler.GetTranslate3DGizmos().Size(), row.translate) << "mode " << row.mode;
        EXPECT_EQ(handler.GetTranslate2DGizmos().Size(), row.screen) << "mode " << row.mode;
        EXPECT_EQ(handler.GetOrient3DGizmos().Size(), row.rotate) << "mode " << row.mode;
        EXPECT_EQ(handler.GetScale3DGizmos().Size(), row.scale) << "mode " << row.mode;
        // With no gizmo in this mode, the lookups below would have nothing to find.
        if (row.mode == 5)
            continue;
        BaseRenderObject* onA = handler.FindGizmo(owners[0].get());
        ASSERT_NE(onA, nullptr);
        EXPECT_TRUE(onA->GetLocalTransform().GetTranslation().Equals({1, 2, 3})) << "at its owner's position";
        EXPECT_EQ(handler.FindGizmo(owners[3].get()), nullptr) << "dimension 3 never gets one";
        EXPECT_EQ(handler.FindGizmo(owners[4].get()), nullptr);
    }

    // A screen-plane gizmo made while the camera looks along -Z with up +Y has no turn.
    handler.SyncGizmos(nullptr, list, 1, eye, target, up, 1.0, false, false);
    // The last row of the loop left the handler without gizmos, so this one was newly created by
    // the call above and its orientation comes from the camera given there.
    const Mat4x4 facing = handler.FindGizmo(owners[2].get())->GetLocalTransform();
    // Elements 0 to 11 hold the three axis rows, compared with a default matrix; the translation
    // is checked on its own below.
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(facing.m[i], Mat4x4().m[i], Tight) << i;
    EXPECT_TRUE(facing.GetTranslation().Equals({0, 4, 0}));

    // Deselecting the owner of the active gizmo takes gizmo and active entry in the same frame.
    auto* first = static_cast<Translate3DGizmo*>(handler.FindGizmo(owners[0].get()));
    // The active entry is a plain pointer to a gizmo the handler holds, so it has to be cleared
    // together with that gizmo or it would point at something already removed.
    handler.SetActive(first);
    owners[0]->selected = false;
    handler.SyncGizmos(nullptr, list, 1, eye, target, up, 1.0, false, false);
    EXPECT_EQ(handler.GetActiveTranslate3D(), nullptr);
    EXPECT_EQ(handler.FindGizmo(owners[0].get()), nullptr);

    // A renderable whose gizmo went elsewhere gets no new one.
    owners[0]->selected = true;
    // The owner is selected again but its picked flag is off, and its earlier gizmo is already
    // gone. Finding none after the sync therefore shows that selection alone does not create one.
    owners[0]->SetPickedFlag(false);
    handler.SyncGizmos(nullptr, list, 1, eye, target, up, 1.0, false, false);
    EXPECT_EQ(handler.FindGizmo(owners[0].get()), nullptr);
}

TEST(GizmoSyncTest, PressedAndHeldMakesTheNewGizmoDragAtOnceAndANewOneTakesTheActiveAxes)
{
    std::vector<std::unique_ptr<StandIn>> owners;
    owners.push_back(Owner("light", NodeType::Light, {0, 1, 0}));
    GizmoHandler handler;
    const Vec3 eye{0, 0, 10}, target{}, up{0, 1, 0};
    // The last argument is the pressed-and-held mode: the gizmo created in this call becomes
    // active without any hit test.
    handler.SyncGizmos(nullptr, Raw(owners), 1, eye, target, up, 1.0, false, true);
    Translate3DGizmo* held = handler.GetActiveTranslate3D();
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(held->IsVisible());
    EXPECT_TRUE(held->IsPressed());
    EXPECT_TRUE(held->IsHeld());
    // No handle was picked, so the drag starts free along all three axes.
    EXPECT_TRUE(held->GetAxisMask().Equals({1, 1, 1}));

    // Without the mode a second selected object's gizmo takes the active mask, and the hold ends.
    owners.push_back(Owner("second", NodeType::Transform, {2, 0, 0}));
    // The list is rebuilt to include the second owner. The first owner stays selected, so its
    // gizmo survives this call and the held pointer can still be used.
    handler.SyncGizmos(nullptr, Raw(owners), 1, eye, target, up, 1.0, false, false);
    EXPECT_FALSE(held->IsHeld());
    ASSERT_EQ(handler.GetTranslate3DGizmos().Size(), 2u);
    EXPECT_TRUE(handler.FindGizmo(owners[1].get()) != nullptr);
    EXPECT_TRUE(static_cast<Translate3DGizmo*>(handler.FindGizmo(owners[1].get()))->GetAxisMask().Equals({1, 1, 1}));
}

// ---- Press, drag and follow ----

// Three global translate gizmos seen from the default camera, looking down -Z.
class GizmoPressTest : public ::testing::Test {
protected:
    // Every node is stashed at its start position and gets an owner with the same UUID and place,
    // so a drag on a gizmo can find the node and has a base to add its offset to.
    void SetUp() override
    {
        SceneGraph* graph = SceneGraph::GetInstance();
        cameraId = graph->GetDefaultCamera();
        camera = dynamic_cast<SceneObj::Camera*>(graph->GetSGNode(cameraId)->GetObject().get());
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // camera without checking it again.
        ASSERT_NE(camera, nullptr);
        // The aspect ratio of 1 matches the square viewport of Size by Size pixels. At 20 units
        // the 45 degree view spans about 16.6 world units, so one pixel covers about 0.04.
        camera->SetPerspective(45.0, 1.0, 0.1, 1000.0);
        camera->LookAt(eye, {0, 0, 0}, {0, 1, 0});
        for (double x : {-2.0, 0.0, 2.0}) {
            SGBaseNode* node = Testing::MakeNode(NodeType::Transform, "T");
            Testing::PlaceNode(node, x, 0, 0);
            // Must follow PlaceNode, or the base of the drag would be the position from before the
            // placement.
            Stash(node);
            nodes.push_back(node);
            owners.push_back(Owner(node->GetUUID(), NodeType::Transform, {x, 0, 0}));
            // A gizmo's size depends on its distance from the eye, so it is updated for the camera
            // before any press tests its handles.
            handler.CreateTranslate3DGizmo(owners.back().get(), nullptr)->UpdateForCamera(eye, {});
        }
    }
    // The pixel where the camera shows p.
    std::pair<int, int> Pixel(const Vec3& p) const
    {
        // The matrices give normalised coordinates from -1 to 1 with y upwards. Pixel rows count
        // downwards, hence 1 - ndc.y below; the origin, straight ahead of the camera, lands on
        // pixel (200, 200).
        const Vec3 ndc = camera->GetProjectionMatrix().Multiply(camera->GetViewMatrix()).TransformPointProjective(p);
        return {static_cast<int>(std::lround((ndc.x + 1) / 2 * Size)), static_cast<int>(std::lround((1 - ndc.y) / 2 * Size))};
    }
    bool PressAt(const Vec3& p)
    {
        const auto [x, y] = Pixel(p);
        // The ray is stored in the camera and read back on the next line, so this call has to come
        // first. Since Pixel rounds, the ray passes within about half a pixel of p, not exactly
        // through it.
        camera->ComputePickRay(x, y, Size, Size);
        return handler.PressHitTest(1, camera->GetStoredPickOrigin(), camera->GetStoredPickDirection());
    }

    static constexpr int Size = 400;
    const Vec3 eye{0, 0, 20};
    std::string cameraId;
    // Borrowed from the default camera's node in the scene graph; the fixture does not own it.
    SceneObj::Camera* camera = nullptr;
    std::vector<SGBaseNode*> nodes;
    std::vector<std::unique_ptr<StandIn>> owners;
    // Declared after owners, so it is destroyed first and its gizmos never outlast the renderables
    // they were created for.
    GizmoHandler handler;
};

TEST_F(GizmoPressTest, AYArrowConstrainsEveryGizmoAndTheDragMovesAllByOneOffset)
{
    // 20 units away a gizmo unit is 1 world unit: the Y arrow of the right gizmo is at (2, 2.1, 0).
    ASSERT_TRUE(PressAt({2, 2.1, 0}));
    const auto& gizmos = handler.GetTranslate3DGizmos();
    // The ray met the gizmo at x = 2, so that one becomes active. Its axis mask spreads to all
    // three gizmos, but the pressed flag stays with it alone.
    EXPECT_EQ(handler.GetActiveTranslate3D(), handler.FindGizmo(owners[2].get()));
    for (const auto& entry : gizmos) {
        EXPECT_TRUE(entry.gizmo->GetAxisMask().Equals({0, 1, 0}));
        EXPECT_EQ(entry.gizmo->IsPressed(), entry.gizmo.get() == handler.GetActiveTranslate3D());
    }

    // The pointer goes 0.5 to the right and 1 up from the press point. The Y mask drops the
    // sideways part, leaving an offset of about (0, 1, 0).
    const auto [x, y] = Pixel({2.5, 3.1, 0});
    handler.Drag(cameraId, x, y, Size, Size, false);
    // Pixel rounding makes the exact distance unpredictable, so it is measured on one node. The
    // others must then match that value exactly, since all of them receive the same offset.
    const double moved = nodes[0]->ValueOf<double>("TransY");
    EXPECT_NEAR(moved, 1.0, 0.1) << "one unit up, as far as the pixel grid allows";
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(nodes[i]->ValueOf<double>("TransY"), moved) << i;
        EXPECT_DOUBLE_EQ(nodes[i]->ValueOf<double>("TransX"), -2.0 + 2.0 * i) << "Y only";
        // The gizmos started at y = 0, so their height after the drag equals the distance moved.
        EXPECT_NEAR(handler.FindGizmo(owners[i].get())->GetLocalTransform().m[13], moved, Tight);
    }

    // Back at the press pixel every node has its stashed values again, exactly.
    const auto [px, py] = Pixel({2, 2.1, 0});
    // The offset is the total since the press, here zero, so each node gets its stashed value plus
    // nothing. Adding up steps from one drag to the next could leave rounding errors behind.
    handler.Drag(cameraId, px, py, Size, Size, false);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Translation(nodes[i]).Equals({-2.0 + 2.0 * i, 0, 0})) << i;

    // A press that hits nothing leaves the active gizmo as it was; no handle, no flag.
    EXPECT_FALSE(PressAt({7, -7, 0}));
    EXPECT_EQ(handler.GetActiveTranslate3D(), handler.FindGizmo(owners[2].get()));
    EXPECT_FALSE(handler.GetActiveTranslate3D()->IsPressed());
    // Sets the flag on the gizmo that is already active, without a new hit test.
    handler.MarkActivePressed();
    EXPECT_TRUE(handler.GetActiveTranslate3D()->IsPressed());
    EXPECT_FALSE(handler.PressHitTest(5, camera->GetStoredPickOrigin(), camera->GetStoredPickDirection()));
}

TEST_F(GizmoPressTest, AHitAtTheNoHitDistanceOrBeyondIsIgnored)
{
    // A separate handler is needed because the fixture's has a gizmo at the origin, which lies on
    // this very ray and would be hit.
    GizmoHandler far;
    // From the eye at z = 20 the centre is 2,000,020 units away along the ray.
    auto owner = Owner(nodes[1]->GetUUID(), NodeType::Transform, {0, 0, -2000000});
    Translate3DGizmo* gizmo = far.CreateTranslate3DGizmo(owner.get(), nullptr);
    gizmo->UpdateForCamera(eye, {});
    // Straight at its centre, whose volumes lie past 1,000,000 along the ray.
    EXPECT_FALSE(far.PressHitTest(1, eye, {0, 0, -1}));
    EXPECT_EQ(far.GetActiveTranslate3D(), nullptr);
}

TEST(GizmoFollowTest, GizmosFollowTheirObjectsInPositionOnly)
{
    GizmoHandler handler;
    auto owner = Owner("o", NodeType::Transform, {1, 1, 1});
    Orient3DGizmo* rotate = handler.CreateOrient3DGizmo(owner.get(), nullptr);
    Mat4x4 turned = AboutZ(90).ToMat4x4();
    turned.m[12] = 1, turned.m[13] = 1, turned.m[14] = 1;
    // The gizmo gets a quarter turn that its owner lacks, so a follow step that copied the owner's
    // whole matrix would be noticed.
    rotate->SetLocalTransform(turned);
    // Only x changes, from 1 to 4; y and z already agree between gizmo and owner.
    owner->world.m[12] = 4;
    handler.FollowObjects();
    EXPECT_TRUE(rotate->GetLocalTransform().GetTranslation().Equals({4, 1, 1}));
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(rotate->GetLocalTransform().m[i], turned.m[i], Tight) << "the turn stays";
}

// ---- Drag application ----

class GizmoDragApplicationTest : public ::testing::Test {
protected:
    SGBaseNode* Node(NodeType kind, const std::string& parent = {})
    {
        return Testing::MakeNode(kind, "N", parent);
    }
    // Writes the parent's frame straight into the attribute, so a test can have a turned or scaled
    // parent without building one. WorldTransform is then read under the same lock so that it
    // reflects the new frame.
    void SetParentWorld(SGBaseNode* node, const Mat4x4& parentWorld)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        node->SetValueOf("ParentWorldTransform", parentWorld);
        (void)node->ValueOf<Mat4x4>("WorldTransform");
    }
    StandIn& OwnerOf(SGBaseNode* node, NodeType kind)
    {
        owners.push_back(Owner(node->GetUUID(), kind, node->ValueOf<Mat4x4>("WorldTransform").GetTranslation()));
        return *owners.back();
    }
    GizmoHandler handler;
    std::vector<std::unique_ptr<StandIn>> owners;
    // These gizmos belong to the fixture and not to the handler: the Apply calls take the owner
    // and gizmo as arguments, so no selection or press is needed.
    Translate3DGizmo translate;
    Scale3DGizmo scale;
    Orient3DGizmo rotate;
};

TEST_F(GizmoDragApplicationTest, TranslateUnderATurnedParentMovesAlongWorldAxesAndComesBackExactly)
{
    SGBaseNode* node = Node(NodeType::Transform);
    Testing::PlaceNode(node, 0.3, 0.7, -0.2);
    SetParentWorld(node, AboutZ(90).ToMat4x4());
    Stash(node);
    StandIn& owner = OwnerOf(node, NodeType::Transform);
    Constrained(&translate, {1, 0, 0});
    // The mask leaves a world offset of (0.5, 0, 0). Undoing the parent's quarter turn makes it
    // (0, -0.5, 0) in local terms, so TransY goes from 0.7 to 0.2 while the others stay.
    handler.ApplyTranslateDrag(&owner, &translate, {0.5, 0.4, 0.1}, false);
    EXPECT_NEAR(node->ValueOf<double>("TransY"), 0.7 - 0.5, Tight) << "world X is the parent's -Y";
    EXPECT_NEAR(node->ValueOf<double>("TransX"), 0.3, Tight);
    EXPECT_NEAR(node->ValueOf<double>("TransZ"), -0.2, Tight);
    handler.ApplyTranslateDrag(&owner, &translate, {0, 0, 0}, false);
    EXPECT_TRUE(Translation(node).Equals({0.3, 0.7, -0.2}));
    // Compared without tolerance: a zero offset has to return the stashed number itself.
    EXPECT_EQ(node->ValueOf<double>("TransY"), 0.7);

    // A joint moves only in FK mode; a mesh moves through its parent.
    SGBaseNode* joint = Node(NodeType::Joint);
    Stash(joint);
    StandIn& jointOwner = OwnerOf(joint, NodeType::Joint);
    // The last argument tells whether FK mode is on, which decides if a joint takes the drag at
    // all.
    handler.ApplyTranslateDrag(&jointOwner, &translate, {1, 0, 0}, false);
    EXPECT_TRUE(Translation(joint).Equals({0, 0, 0})) << "IK mode: the temporary effector takes the drag";
    handler.ApplyTranslateDrag(&jointOwner, &translate, {1, 0, 0}, true);
    EXPECT_TRUE(Translation(joint).Equals({1, 0, 0}));

    SGBaseNode* carrier = Node(NodeType::Transform);
    SGBaseNode* mesh = Node(NodeType::Mesh, carrier->GetUUID());
    // The carrier is stashed and not the mesh, because the drag writes to the parent's values.
    Stash(carrier);
    StandIn& meshOwner = OwnerOf(mesh, NodeType::Mesh);
    handler.ApplyTranslateDrag(&meshOwner, &translate, {0.25, 0, 0}, false);
    EXPECT_TRUE(Translation(carrier).Equals({0.25, 0, 0}));
    EXPECT_EQ(SceneGraph::GetInstance()->GetUndoHistory().ModifiedNodes().count(mesh->GetUUID()), 1u)
        << "the mesh enters the next store point";
    Constrained(&scale, {1, 0, 0});
    // With only X allowed, the offset of 0.5 is added to the stashed scale of 1, and Y and Z stay
    // at 1.
    handler.ApplyScaleDrag(&meshOwner, &scale, {0.5, 0.5, 0.5});
    EXPECT_NEAR(Scale(carrier).Subtract({1.5, 1, 1}).Length(), 0.0, 1e-12);
    handler.ApplyRotateDrag(&meshOwner, &rotate, AboutZ(90), false);
    EXPECT_TRUE(carrier->ValueOf<Quaternion>("Rotation").Equals(AboutZ(90)));
}

TEST_F(GizmoDragApplicationTest, EffectorsTakeWorldGoalsOnlyForTheirOwnTasks)
{
    SGBaseNode* effector = Node(NodeType::IKEffector);
    // Under a scaled, turned, moved parent frame the goals stay world values.
    Mat4x4 top = Mat4x4::FromQuaternionScaleTranslation(AboutZ(30), {0.01, 0.01, 0.01}, {1, 2, 3});
    // A goal wrongly converted into this frame would be off by a factor of 100 and a 30 degree
    // turn, far too much to go unnoticed.
    SetParentWorld(effector, top);
    const Quaternion startRot = Quaternion::FromEulerDegrees(10, 20, 30);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        effector->SetValueOf("RotGoal", startRot);
        effector->SetValueOf("TransGoalX", 0.5);
    }
    Stash(effector);
    StandIn& owner = OwnerOf(effector, NodeType::IKEffector);
    Mat4x4 placed;
    // The translation goal is the gizmo's own position and not the stash plus the offset: the rows
    // that move expect (4, 5, 6), whereas adding the offset of 1 to the stash would give (1.5, 0,
    // 0).
    placed.m[12] = 4, placed.m[13] = 5, placed.m[14] = 6;
    translate.SetLocalTransform(placed);
    rotate.SetLocalTransform(placed);

    struct Row {
        EffectorType type;
        bool moves, turns;
    };
    for (const Row row : {Row{EffectorType::Orientation, false, true}, Row{EffectorType::Translation, true, false},
                          Row{EffectorType::Both, true, true}}) {
        {
            std::scoped_lock lock(GlobalSceneMutex);
            effector->SetValueOf("EffectorType", row.type);
            // Each row starts from the same goals, since the previous one may have moved them. The
            // character at index 9 is the axis letter, so X gets 0.5 and the others 0. The stash
            // taken before the loop remains the base for the turns.
            for (const char* goal : {"TransGoalX", "TransGoalY", "TransGoalZ"})
                effector->SetValueOf(goal, goal[9] == 'X' ? 0.5 : 0.0);
            effector->SetValueOf("RotGoal", startRot);
            effector->SetValueOf("MovingUsingGizmo", false);
        }
        // Both drags are applied for every effector type, and only the goal belonging to that
        // type's task may change.
        handler.ApplyTranslateDrag(&owner, &translate, {1, 0, 0}, false);
        handler.ApplyRotateDrag(&owner, &rotate, AboutZ(90), false);
        const Vec3 goal{effector->ValueOf<double>("TransGoalX"), effector->ValueOf<double>("TransGoalY"),
                        effector->ValueOf<double>("TransGoalZ")};
        EXPECT_TRUE(goal.Equals(row.moves ? Vec3(4, 5, 6) : Vec3(0.5, 0, 0))) << static_cast<int>(row.type);
        // The drag's turn is the left factor and the stashed goal the right one. The order
        // matters, because the two rotations do not commute.
        const Quaternion expected = row.turns ? AboutZ(90).Multiply(startRot) : startRot;
        EXPECT_TRUE(effector->ValueOf<Quaternion>("RotGoal").Equals(expected)) << static_cast<int>(row.type);
        EXPECT_TRUE(effector->ValueOf<bool>("MovingUsingGizmo"));
        // A zero turn gives the stashed goal back.
        handler.ApplyRotateDrag(&owner, &rotate, Quaternion(), false);
        EXPECT_TRUE(effector->ValueOf<Quaternion>("RotGoal").Equals(startRot));
    }
}

TEST_F(GizmoDragApplicationTest, ATurnUnderAScaledTurnedParentTurnsTheObjectWithItsGizmo)
{
    SGBaseNode* node = Node(NodeType::Transform);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        node->SetValueOf("Rotation", Quaternion::FromEulerDegrees(0, 40, 0));
    }
    SetParentWorld(node, Mat4x4::FromQuaternionScaleTranslation(Quaternion::FromEulerDegrees(30, 0, 60),
                                                                {0.01, 0.01, 0.01}, {5, 0, 0}));
    Stash(node);
    // The world transform at the time of the press, which serves as the reference for both gizmo
    // placements.
    const Mat4x4 before = node->ValueOf<Mat4x4>("WorldTransform");
    StandIn& owner = OwnerOf(node, NodeType::Transform);
    // A local gizmo, turned like the object: the drag turns about one of the object's own axes.
    for (const Mat4x4& placement : {Mat4x4(), Quaternion::FromEulerDegrees(15, -25, 70).ToMat4x4()}) {
        rotate.SetLocalTransform(placement);
        // The start has to be stored before the turn is applied, because the expected world turn
        // is worked out from the difference between start and current transform.
        rotate.StoreStartTransform();
        const Quaternion turn = Quaternion::FromEulerDegrees(90, 0, 0);
        rotate.ApplyDragRotation(turn);
        handler.ApplyRotateDrag(&owner, &rotate, turn, false);
        const Mat4x4 after = node->ValueOf<Mat4x4>("WorldTransform");
        // The gizmo's turn since the press, as a world matrix.
        const Mat4x4 gizmoTurn = rotate.GetStartTransform().Inverse().Multiply(rotate.GetLocalTransform());
        for (int r = 0; r < 3; ++r) {
            Vec3 want = Row(before, r);
            // Carries each axis of the object through the gizmo's turn as a row vector. The
            // parent's scale makes these axes only 0.01 long, so the tolerance of 1e-9 amounts to
            // about one part in ten million of their length.
            want = {want.x * gizmoTurn.m[0] + want.y * gizmoTurn.m[4] + want.z * gizmoTurn.m[8],
                    want.x * gizmoTurn.m[1] + want.y * gizmoTurn.m[5] + want.z * gizmoTurn.m[9],
                    want.x * gizmoTurn.m[2] + want.y * gizmoTurn.m[6] + want.z * gizmoTurn.m[10]};
            const Vec3 got = Row(after, r);
            EXPECT_NEAR(got.Subtract(want).Length(), 0.0, 1e-9) << "row " << r;
        }
        // Besides checking the way back, this puts the node at its stashed rotation again, so the
        // second placement starts from the same reference.
        handler.ApplyRotateDrag(&owner, &rotate, Quaternion(), false);
        EXPECT_TRUE(node->ValueOf<Quaternion>("Rotation").Equals(Quaternion::FromEulerDegrees(0, 40, 0)));
    }
}

TEST_F(GizmoDragApplicationTest, ScaleDragsStayOffZeroKeepMirrorsAndScaleJointsUniformly)
{
    SGBaseNode* node = Node(NodeType::Transform);
    StandIn& owner = OwnerOf(node, NodeType::Transform);
    Constrained(&scale, {1, 1, 1});
    struct Row {
        Vec3 start, offset, result;
    };
    // Offsets are added to the stashed scale: 2 - 0.5 gives 1.5. A sum of exactly zero becomes
    // 1e-4 with the sign of the start value, so 0.5 - 0.5 gives 1e-4 and -0.5 + 0.5 gives -1e-4.
    // Going past zero is allowed and mirrors the object, as 0.5 - 1.5 = -1 shows.
    for (const Row row : {Row{{1, 1, 1}, {0, 0, 0}, {1, 1, 1}}, Row{{1, 2, 3}, {0.5, -0.5, 0}, {1.5, 1.5, 3}},
                          Row{{0.5, -0.5, 1}, {-0.5, 0.5, -1}, {1e-4, -1e-4, 1e-4}},
                          Row{{0.5, -1, 1}, {-1.5, 0.2, 0}, {-1.0, -0.8, 1}}}) {
        {
            std::scoped_lock lock(GlobalSceneMutex);
            for (int i = 0; i < 3; ++i)
                node->SetValueOf(i == 0 ? "ScaleX" : i == 1 ? "ScaleY" : "ScaleZ", row.start.At(i));
        }
        // Stashed anew for each row, because every row sets its own starting scale.
        Stash(node);
        handler.ApplyScaleDrag(&owner, &scale, row.offset);
        EXPECT_NEAR(Scale(node).Subtract(row.result).Length(), 0.0, 1e-12)
            << row.offset.x << " " << row.offset.y << " " << row.offset.z;
    }

    // A joint scales uniformly by 1 + the largest component (the first of equal magnitudes).
    SGBaseNode* joint = Node(NodeType::Joint);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        // Unequal start values show that the common factor multiplies each axis and does not
        // replace its scale.
        joint->SetValueOf("ScaleX", 2.0);
    }
    Stash(joint);
    StandIn& jointOwner = OwnerOf(joint, NodeType::Joint);
    struct JointRow {
        Vec3 offset;
        double factor;
    };
    // For (0, 0.5, -0.7) the component of largest magnitude is -0.7, so the factor is 0.3 and the
    // scales become 0.6 and 0.3. For (0.2, -0.2, 0) the first wins and gives 1.2. A zero offset
    // gives 1.0001, and -1 is held at 1e-4 instead of reaching 0. All rows share one stash, so the
    // factors do not build up.
    for (const JointRow row : {JointRow{{0, 0, 0}, 1.0001}, JointRow{{0, 0.5, -0.7}, 1.0 + static_cast<float>(-0.7)},
                               JointRow{{0.2, -0.2, 0}, 1.2}, JointRow{{-1, 0, 0}, 1e-4}}) {
        handler.ApplyScaleDrag(&jointOwner, &scale, row.offset);
        EXPECT_NEAR(joint->ValueOf<double>("ScaleX"), 2.0 * row.factor, 1e-6) << row.factor;
        EXPECT_NEAR(joint->ValueOf<double>("ScaleY"), row.factor, 1e-6) << row.factor;
    }
}

// Keys of a trajectory: three along X, knots given out of order (indices count in knot order).
CPs<Vec3> Keys()
{
    CPs<Vec3> keys;
    // The values follow the knots, so after sorting the keys at index 0, 1 and 2 lie at x = 0, 1
    // and 2.
    for (double knot : {20.0, 0.0, 10.0}) {
        ControlPoint<Vec3> key;
        key.knot = knot;
        key.value = {knot / 10, 0, 0};
        // Tangents are stored as positions and not as offsets from the key, so moving a key has to
        // move them as well.
        key.tanIn = key.value.Subtract({0.1, 0, 0});
        key.tanOut = key.value.Add({0.1, 0, 0});
        keys.cps.push_back(key);
    }
    // The tests address keys by index, which matches knot order only once they are sorted.
    std::stable_sort(keys.cps.begin(), keys.cps.end(), Math::KnotLess<Vec3>);
    return keys;
}

TEST_F(GizmoDragApplicationTest, TrajectoriesAndTheirKeysMoveAndTurnFromTheStash)
{
    SGBaseNode* trajectory = Node(NodeType::Trajectory);
    CPs<Quaternion> turns;
    for (double knot : {0.0, 10.0, 20.0}) {
        ControlPoint<Quaternion> key;
        key.knot = knot;
        turns.cps.push_back(key);
    }
    Mat4x4 local;
    // Puts the pivot at (1, 0, 0), exactly on the middle key, so that key must stay in place when
    // the whole trajectory turns.
    local.m[12] = 1;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        trajectory->SetValueOf("ControlPoints", Keys());
        trajectory->SetValueOf("RotControlPoints", turns);
        trajectory->SetValueOf("LocalTransform", local);
    }
    Stash(trajectory);
    StandIn& whole = OwnerOf(trajectory, NodeType::Trajectory);
    Constrained(&translate, {0, 1, 0});
    // Masked to Y, the offset (3, 2, 1) becomes (0, 2, 0) and applies alike to the keys, both of
    // their tangents and the pivot.
    handler.ApplyTranslateDrag(&whole, &translate, {3, 2, 1}, false);
    const CPs<Vec3> moved = trajectory->ValueOf<CPs<Vec3>>("ControlPoints");
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(moved.cps[i].value.Equals(Keys().cps[i].value.Add({0, 2, 0}))) << i;
        EXPECT_TRUE(moved.cps[i].tanIn.Equals(Keys().cps[i].tanIn.Add({0, 2, 0}))) << i;
        EXPECT_TRUE(moved.cps[i].tanOut.Equals(Keys().cps[i].tanOut.Add({0, 2, 0}))) << i;
    }
    EXPECT_TRUE(trajectory->ValueOf<Mat4x4>("LocalTransform").GetTranslation().Equals({1, 2, 0}));
    EXPECT_TRUE(trajectory->ValueOf<bool>("ControlPointsChanged"));

    // Turning the whole trajectory 90° about Z turns every key about its pivot, (1, 0, 0) again.
    handler.ApplyTranslateDrag(&whole, &translate, {0, 0, 0}, false);
    handler.ApplyRotateDrag(&whole, &rotate, AboutZ(90), false);
    const CPs<Vec3> turned = trajectory->ValueOf<CPs<Vec3>>("ControlPoints");
    // Seen from the pivot, the first key is at (-1, 0, 0) and turns to (0, -1, 0), which gives (1,
    // -1, 0) after adding the pivot back. The last key goes the opposite way to (1, 1, 0).
    const Vec3 expected[] = {{1, -1, 0}, {1, 0, 0}, {1, 1, 0}};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(turned.cps[i].value.Subtract(expected[i]).Length(), 0.0, 1e-9) << i;
    EXPECT_NEAR(trajectory->ValueOf<Mat4x4>("LocalTransform").m[1], 1.0, 1e-9) << "its own turn follows";
    for (const auto& key : trajectory->ValueOf<CPs<Quaternion>>("RotControlPoints").cps)
        EXPECT_TRUE(key.value.Equals(AboutZ(-90))) << "rotation keys by the inverse turn";

    // One key, and one tangent handle; an index past the end changes nothing.
    handler.ApplyRotateDrag(&whole, &rotate, Quaternion(), false);
    // The fourth argument is the index of the key, here the middle one. The type set afterwards
    // tells the drag whether it moves a whole key or a single tangent handle.
    HollowRenderable key(trajectory->GetUUID(), 0.02, 2, 1, false, false);
    key.SetType(ToInt(NodeType::CP));
    // Refers to the last key; with the final flag set, the drag moves its outgoing tangent.
    HollowRenderable tangent(trajectory->GetUUID(), 0.02, 2, 2, false, true);
    tangent.SetType(ToInt(NodeType::Tangent));
    // There are three keys, so index 7 is out of range and the drag must leave the list alone.
    HollowRenderable past(trajectory->GetUUID(), 0.02, 2, 7, false, false);
    past.SetType(ToInt(NodeType::CP));
    Constrained(&translate, {1, 1, 1});
    handler.ApplyTranslateDrag(&key, &translate, {0, 0, 1}, false);
    // The key edited just before keeps its new position, so each of these drags writes only its
    // own element and does not restore the whole list from the stash.
    handler.ApplyTranslateDrag(&tangent, &translate, {0, 0, 2}, false);
    handler.ApplyTranslateDrag(&past, &translate, {0, 0, 5}, false);
    const CPs<Vec3> edited = trajectory->ValueOf<CPs<Vec3>>("ControlPoints");
    EXPECT_TRUE(edited.cps[0].value.Equals(Keys().cps[0].value));
    EXPECT_TRUE(edited.cps[1].value.Equals(Keys().cps[1].value.Add({0, 0, 1})));
    EXPECT_TRUE(edited.cps[1].tanIn.Equals(Keys().cps[1].tanIn.Add({0, 0, 1})));
    EXPECT_TRUE(edited.cps[2].value.Equals(Keys().cps[2].value)) << "a handle leaves its key";
    EXPECT_TRUE(edited.cps[2].tanIn.Equals(Keys().cps[2].tanIn));
    EXPECT_TRUE(edited.cps[2].tanOut.Equals(Keys().cps[2].tanOut.Add({0, 0, 2})));
    const auto recorded = SceneGraph::GetInstance()->GetUndoHistory().ModifiedAttributes();
    EXPECT_EQ(recorded.count(trajectory->GetAttribute("ControlPoints")->GetUUIDString()), 1u) << "in-place edits enter undo";
}

TEST_F(GizmoDragApplicationTest, ASketchKeyDragTellsTheCameraPathStore)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* spline = graph->GetSGNode(graph->GetDefaultSpline());
    SGBaseNode* store = graph->GetSGNode(graph->GetDefaultCamStore());
    ASSERT_NE(spline, nullptr);
    ASSERT_NE(store, nullptr);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        spline->SetValueOf("ControlPoints", Keys());
    }
    Stash(spline);
    // Checked before the drag, so that the true value at the end can only come from the drag and
    // not from the setup.
    EXPECT_FALSE(store->ValueOf<bool>("StoredSplineUpdated"));
    HollowRenderable key(spline->GetUUID(), 0.02, 1, 0, false, false);
    key.SetType(ToInt(NodeType::CP));
    Translate2DGizmo screen(1.0);
    // The mask removes the depth component, so the first key goes from the origin to (0.5, 0.5,
    // 0).
    Constrained(&screen, {1, 1, 0});
    handler.ApplyTranslateDrag(&key, &screen, {0.5, 0.5, 0.5}, false);
    EXPECT_TRUE(spline->ValueOf<CPs<Vec3>>("ControlPoints").cps[0].value.Equals({0.5, 0.5, 0}));
    EXPECT_TRUE(store->ValueOf<bool>("StoredSplineUpdated"));
}

} // namespace
} // namespace TAVO::Renderer

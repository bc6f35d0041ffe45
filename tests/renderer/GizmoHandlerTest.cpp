// The gizmo handler: its registries (active entries cleared with their gizmo, reassignment, pruning,
// order of making), the local/global orientation, the size factor and the rotate-FK axis; and in the
// renderer's frame: the hover reaching the gizmos, the deferred local/global switch, and GUI-thread
// switches racing the frames.
#include "core/Globals.h"
#include "core/math/Quaternion.h"
#include "renderer/gizmos/GizmoHandler.h"
#include "renderer/gizmos/Orient3DGizmo.h"
#include "renderer/gizmos/Translate2DGizmo.h"
#include "renderer/gizmos/Translate3DGizmo.h"
#include "renderer/objects/DisplayScale.h"
#include "tests/renderer/MouseScene.h"
#include "tests/renderer/PresentationScene.h"
#include "tests/renderer/StandInRenderable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace TAVO::Renderer {
namespace {

using Math::Quaternion;
using Testing::StandIn;

std::unique_ptr<StandIn> Owner(const Vec3& at = {})
{
    return Testing::GizmoOwner(at);
}

TEST(GizmoHandlerTest, DestroyingAGizmoClearsTheActiveEntryThatNamesIt)
{
    GizmoHandler handler;
    // The kinds are split on purpose: a gets a translate, a scale and a screen-plane gizmo, b a
    // translate and a rotate one. Removing a must then clear three active entries and leave the
    // fourth alone.
    auto a = Owner(), b = Owner();
    Translate3DGizmo* translate = handler.CreateTranslate3DGizmo(a.get(), nullptr);
    handler.CreateTranslate3DGizmo(b.get(), nullptr);
    Scale3DGizmo* scale = handler.CreateScale3DGizmo(a.get(), nullptr);
    Orient3DGizmo* rotate = handler.CreateOrient3DGizmo(b.get(), nullptr);
    Translate2DGizmo* screen = handler.CreateTranslate2DGizmo(a.get(), nullptr, 1.0);
    // Each kind has its own active entry, so these four calls do not replace one another and all
    // four can be checked separately after the removal.
    handler.SetActive(translate);
    handler.SetActive(scale);
    handler.SetActive(rotate);
    handler.SetActive(screen);

    handler.RemoveGizmosOf(a.get());
    EXPECT_EQ(handler.GetActiveTranslate3D(), nullptr);
    EXPECT_EQ(handler.GetActiveScale3D(), nullptr);
    EXPECT_EQ(handler.GetActiveTranslate2D(), nullptr);
    EXPECT_EQ(handler.GetActiveOrient3D(), rotate) << "the other owner's gizmo stays active";
    EXPECT_EQ(handler.FindGizmo(a.get()), nullptr);
    // Two translate gizmos were made, one per owner; only a's goes, so b's inactive one is still
    // counted.
    EXPECT_EQ(handler.GetTranslate3DGizmos().Size(), 1u);
    handler.RemoveGizmosOf(a.get()); // nothing left of it: nothing happens

    // The owner of the active scale gizmo leaves the list.
    handler.SetActive(handler.CreateScale3DGizmo(a.get(), nullptr));
    // The list names the owners to keep, not those to remove. a is missing from it, so its new
    // scale gizmo goes together with the active entry, while b keeps its gizmos.
    handler.PruneGizmos({b.get()});
    EXPECT_EQ(handler.GetActiveScale3D(), nullptr);
    EXPECT_TRUE(handler.GetScale3DGizmos().Empty());
    EXPECT_NE(handler.FindGizmo(b.get()), nullptr);

    // b still holds a translate gizmo and the active rotate gizmo here, so the empty list has both
    // a registry and an active entry to clear.
    handler.PruneGizmos({});
    EXPECT_EQ(handler.GetActiveOrient3D(), nullptr);
    for (bool empty : {handler.GetTranslate3DGizmos().Empty(), handler.GetTranslate2DGizmos().Empty(),
                       handler.GetOrient3DGizmos().Empty(), handler.GetScale3DGizmos().Empty()})
        EXPECT_TRUE(empty) << "an empty list destroys every gizmo";
}

TEST(GizmoHandlerTest, ReassignedGizmoStaysActiveAndKeepsItsPlace)
{
    GizmoHandler handler;
    auto joint = Owner({1, 2, 3}), other = Owner(), effector = Owner();
    // Made before the other owner's gizmo, so it holds the first place in the registry that the
    // order check below relies on.
    Translate3DGizmo* moved = handler.CreateTranslate3DGizmo(joint.get(), nullptr);
    handler.CreateTranslate3DGizmo(other.get(), nullptr);
    handler.SetActive(moved);
    ASSERT_EQ(handler.FindGizmo(joint.get()), moved);

    handler.ReassignGizmo(effector.get(), handler.FindGizmo(joint.get()));
    EXPECT_EQ(handler.FindGizmo(joint.get()), nullptr);
    EXPECT_EQ(handler.FindGizmo(effector.get()), moved);
    EXPECT_EQ(handler.GetActiveTranslate3D(), moved);
    // The entry has to be rewritten where it stands. Removing it and adding it again at the end
    // would put the other owner's gizmo first.
    EXPECT_EQ(handler.GetTranslate3DGizmos().begin()->owner, effector.get()) << "first made, still first";

    handler.ReassignGizmo(joint.get(), moved);
    EXPECT_EQ(handler.FindGizmo(joint.get()), moved);
    EXPECT_EQ(handler.FindGizmo(effector.get()), nullptr);
    // An owner that already has a gizmo of the class does not take a second one.
    handler.ReassignGizmo(other.get(), moved);
    // The other owner has had a translate gizmo since the start of the test, so the request is
    // refused and the joint stays the owner.
    EXPECT_EQ(handler.FindGizmo(joint.get()), moved);
}

TEST(GizmoHandlerTest, RegistriesKeepTheOrderOfMaking)
{
    GizmoHandler handler;
    std::vector<std::unique_ptr<StandIn>> owners;
    for (int i = 0; i < 8; ++i)
        owners.push_back(Owner({static_cast<double>(i), 0, 0}));
    for (int i = 7; i >= 0; --i) // against the order of their addresses
        handler.CreateOrient3DGizmo(owners[i].get(), nullptr);
    // The first gizmo made belongs to owner 7, so the expected index starts at 7 and falls by one
    // per entry.
    int expected = 7;
    for (const auto& entry : handler.GetOrient3DGizmos()) {
        EXPECT_EQ(entry.owner, owners[expected].get());
        // An owner's x equals its index, so one number checks both the order and that a new gizmo
        // starts at its owner's position.
        EXPECT_EQ(entry.gizmo->GetLocalTransform().GetTranslation().x, expected) << "made at its owner";
        --expected;
    }
}

TEST(GizmoHandlerTest, LocalSpaceTakesTheOwnersRotationWithoutScaleGlobalTheWorldAxes)
{
    GizmoHandler handler;
    auto owner = Owner();
    // A quaternion holds half the turning angle: 40° gives 20°, or about 0.349 radians, and so a y
    // of about 0.342 and a w of about 0.940.
    const double half = 0.5 * 40 * 3.14159265358979 / 180;
    const Quaternion turn(0, std::sin(half), 0, std::cos(half)); // 40° about Y
    // The scale of 2 is there to be removed: if it leaked into local space, m[5] would read 2
    // instead of 1.
    owner->world = Mat4x4::FromQuaternionScaleTranslation(turn, {2, 2, 2}, {1, 2, 3});
    Translate3DGizmo* translate = handler.CreateTranslate3DGizmo(owner.get(), nullptr);
    Orient3DGizmo* rotate = handler.CreateOrient3DGizmo(owner.get(), nullptr);
    Scale3DGizmo* scale = handler.CreateScale3DGizmo(owner.get(), nullptr);
    Translate2DGizmo* screen = handler.CreateTranslate2DGizmo(owner.get(), nullptr, 1.0);
    // A turn of 120° about the diagonal matches neither the world axes nor the owner's rotation,
    // and the x of 7 is not the owner's position. A switch that rewrote this gizmo would therefore
    // show.
    Mat4x4 facing = Quaternion(0.5, 0.5, 0.5, 0.5).ToMat4x4();
    facing.m[12] = 7;
    screen->SetLocalTransform(facing);

    const Mat4x4 rotation = turn.ToMat4x4();
    // Going back to local after global shows that the owner's rotation is read again and was not
    // lost when the axes were reset.
    for (bool local : {true, false, true}) {
        handler.SetLocalSpace(local);
        EXPECT_EQ(handler.IsLocalSpace(), local);
        for (BaseRenderObject* gizmo : std::initializer_list<BaseRenderObject*>{translate, rotate, scale}) {
            const Mat4x4 m = gizmo->GetLocalTransform();
            // These are the entries of the 3×3 part in rows of four. The diagonal ones, 0, 5 and
            // 10, are the multiples of 5, which is how the expected identity is formed for global
            // space.
            for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
                EXPECT_NEAR(m.m[i], local ? rotation.m[i] : (i % 5 == 0 ? 1.0 : 0.0), 1e-9) << local << ' ' << i;
            EXPECT_TRUE(m.GetTranslation().Equals({1, 2, 3}));
        }
        // Compared exactly, without a tolerance, because this matrix has to be left untouched
        // rather than computed again.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(screen->GetLocalTransform().m[i], facing.m[i]) << "the screen-plane gizmo keeps facing";
    }
}

TEST(GizmoHandlerTest, SizeFactorStartTransformsAndTheRotateFKAxis)
{
    GizmoHandler handler;
    // The factor is a global shared by all gizmos and each call multiplies it: 1 × 2 = 2, then 2 ×
    // 0.5 = 1. Ending at 1 matters, since other tests in the same process expect that value.
    EXPECT_EQ(GizmoDisplayScale, 1.0);
    EXPECT_EQ(handler.ScaleGizmoSize(2), 2.0);
    EXPECT_EQ(GizmoDisplayScale, 2.0);
    EXPECT_EQ(handler.ScaleGizmoSize(0.5), 1.0);

    auto owner = Owner({1, 0, 0});
    Translate3DGizmo* gizmo = handler.CreateTranslate3DGizmo(owner.get(), nullptr);
    EXPECT_TRUE(gizmo->GetStartTransform().GetTranslation().Equals({1, 0, 0})) << "made with its start stored";
    // Moves the gizmo off its stored start of (1, 0, 0), so the next check passes only if the
    // current transform is copied.
    gizmo->SetPosition({4, 5, 6});
    handler.StoreStartTransforms();
    EXPECT_TRUE(gizmo->GetStartTransform().GetTranslation().Equals({4, 5, 6}));

    // The axis starts at none and steps through X, Y, Z and none. The fifth entry checks that the
    // cycle begins again at X.
    const Vec3 cycle[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}};
    EXPECT_TRUE(handler.GetFKRotationAxis().Equals({0, 0, 0}));
    for (const Vec3& next : cycle) {
        handler.CycleFKRotationAxis();
        EXPECT_TRUE(handler.GetFKRotationAxis().Equals(next));
    }
}

TEST(GizmoHandlerTest, HoverReachesEveryKindWithTheRayAndTheRotateGizmoGetsTheView)
{
    GizmoHandler handler;
    auto owner = Owner();
    Translate3DGizmo* translate = handler.CreateTranslate3DGizmo(owner.get(), nullptr);
    Orient3DGizmo* rotate = handler.CreateOrient3DGizmo(owner.get(), nullptr);
    const Vec3 eye{0, 0, 20}, target{0, 0, 0}, up{0, 1, 0};
    // 11.547 is 20 / √3, so this eye is also 20 units from the target. The translate gizmo then
    // has scale 1 and its X arrow lies around x = 2.1.
    translate->UpdateForCamera(Vec3(11.547, 11.547, 11.547), target);
    rotate->UpdateForCamera(eye, target, up);
    // The X arrow of the translate gizmo, then the X ring of the rotate gizmo.
    handler.UpdateHover(target, eye, up, {2.1, 0.01, 10}, {0, 0, -1}, {1, 1, 0, 1, 0});
    // At x = 2.1 the ray passes outside the rotate gizmo, whose outer band ends at 1.15 × 1.47,
    // about 1.69, so the arrow is what answers.
    EXPECT_EQ(translate->GetHoverFlags(), (GizmoFlags{1, 0, 0, 0}));
    // This ray enters the ring sphere 0.2 from the X ring's plane and 0.3 from the Y ring's. The X
    // ring is nearer and gets the flag.
    handler.UpdateHover(target, eye, up, {0.2, 0.3, 10}, {0, 0, -1}, {1, 1, 0, 1, 0});
    EXPECT_EQ(rotate->GetHoverFlags(), (GizmoFlags{1, 0, 0, 0}));
    // The renderer hands target and eye in that order, and the rotate gizmo takes them as they come.
    EXPECT_TRUE(rotate->GetLastViewVector().Equals(target.Subtract(eye)));
}

// ---- In the renderer's frame ----

class GizmoFrameTest : public Testing::CloseViewTest {
protected:
    // The joint is selected in translate mode, so the frame's selection sync keeps its gizmos.
    void BuildScene() override
    {
        joint = Testing::MakeNode(NodeType::Joint, "Held");
        Testing::SelectNode(joint, true);
        renderer->SetSelectionMode(1);
    }
    // at() throws when the joint has no renderable, so this may be called only after the renderer
    // has made one and while the joint node still exists.
    BaseRenderable* JointRenderable() const { return renderer->GetJointRenderables().at(joint->GetUUID()); }
    SG::SGBaseNode* joint = nullptr;
};

TEST_F(GizmoFrameTest, HoverOverAHandleRaisesItsFlagsInTheFrame)
{
    GizmoHandler& handler = renderer->GetGizmoHandler();
    Translate3DGizmo* gizmo = nullptr;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        gizmo = handler.CreateTranslate3DGizmo(JointRenderable(), nullptr);
        // Placed for the frame's eye, as every frame's drawing places it: 0.075 units per gizmo unit.
        gizmo->UpdateForCamera({0, 0, 1.5}, {});
    }
    // The eye is 1.5 units away, and 1.5 / 20 = 0.075, so the arrow at 2.1 gizmo units appears at
    // 0.1575 world units along X.
    renderer->SetMouse(ScreenPoint({2.1 * 0.075, 0, 0}).x(), ScreenPoint({2.1 * 0.075, 0, 0}).y());
    renderer->Render();
    EXPECT_EQ(gizmo->GetHoverFlags(), (GizmoFlags{1, 0, 0, 0}));
    renderer->SetMouse(ScreenPoint({0, 2.1 * 0.075, 0}).x(), ScreenPoint({0, 2.1 * 0.075, 0}).y());
    renderer->Render();
    EXPECT_EQ(gizmo->GetHoverFlags(), (GizmoFlags{0, 1, 0, 0}));

    // Clearing the renderables takes their gizmos with them.
    {
        std::scoped_lock lock(GlobalSceneMutex);
        // Made active first, so that clearing the renderables has an active entry to empty as well
        // as a registry.
        handler.SetActive(gizmo);
        renderer->ClearRenderables();
    }
    EXPECT_TRUE(handler.GetTranslate3DGizmos().Empty());
    EXPECT_EQ(handler.GetActiveTranslate3D(), nullptr);
}

TEST_F(GizmoFrameTest, LocalGlobalSwitchReorientsTheGizmosInTheNextFrame)
{
    GizmoHandler& handler = renderer->GetGizmoHandler();
    Translate3DGizmo* gizmo = nullptr;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        joint->SetValueOf("Rotation", Quaternion(0, std::sqrt(0.5), 0, std::sqrt(0.5))); // 90° about Y
        (void)joint->ValueOf<Mat4x4>("WorldTransform");
        // The handler is still in global space, so the gizmo starts on the world's axes although
        // its joint is already turned by 90°.
        gizmo = handler.CreateTranslate3DGizmo(JointRenderable(), nullptr);
    }
    renderer->SetLocalGlobalGizmo(true);
    EXPECT_FALSE(handler.IsLocalSpace()) << "the GUI thread only stores the switch";
    EXPECT_NEAR(gizmo->GetLocalTransform().m[0], 1.0, 1e-9);
    renderer->Render();
    EXPECT_TRUE(handler.IsLocalSpace());
    const Mat4x4 world = JointRenderable()->GetWorldTransform();
    // A turn about Y changes just these four entries of the rotation. At 90° the diagonal ones
    // become 0, which the check on m[0] after the loop states as a number.
    for (int i : {0, 2, 8, 10})
        EXPECT_NEAR(gizmo->GetLocalTransform().m[i], world.m[i], 1e-9) << i;
    EXPECT_NEAR(gizmo->GetLocalTransform().m[0], 0.0, 1e-9) << "turned with the joint";
    renderer->SetLocalGlobalGizmo(false);
    renderer->Render();
    EXPECT_NEAR(gizmo->GetLocalTransform().m[0], 1.0, 1e-9);
}

TEST_F(GizmoFrameTest, DeletingTheOwnersNodeTakesItsActiveGizmoInTheNextFrame)
{
    GizmoHandler& handler = renderer->GetGizmoHandler();
    SG::SGBaseNode* kept = Testing::MakeNode(NodeType::Joint, "Kept");
    // The new node needs a frame after the structure flag before its renderable can be looked up
    // by UUID.
    renderer->FlagStructureChanged();
    renderer->Render();
    BaseRenderable* keptRenderable = renderer->GetJointRenderables().at(kept->GetUUID());
    renderer->SetSelectionMode(2);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        // With both joints selected in rotate mode, the frame's selection sync has no reason to
        // drop either gizmo. The loss of one is then due to the deletion.
        Testing::SelectNode(kept, true);
        // This has to come before DeleteNode, because JointRenderable reads the joint's UUID.
        // After the deletion the test works with the kept joint alone.
        handler.SetActive(handler.CreateOrient3DGizmo(JointRenderable(), nullptr));
        handler.CreateOrient3DGizmo(keptRenderable, nullptr);
        SG::SceneGraph::GetInstance()->DeleteNode(joint->GetUUID(), false);
    }
    renderer->FlagStructureChanged();
    renderer->Render();
    EXPECT_EQ(handler.GetActiveOrient3D(), nullptr);
    ASSERT_EQ(handler.GetOrient3DGizmos().Size(), 1u);
    EXPECT_EQ(handler.GetOrient3DGizmos().begin()->owner, keptRenderable);
}

TEST_F(GizmoFrameTest, GizmosFollowTheirObjectsOnlyWhileNoButtonIsHeld)
{
    GizmoHandler& handler = renderer->GetGizmoHandler();
    // The selection sync runs in the frame, so the joint's gizmo can be looked up only after this
    // call.
    renderer->Render();
    BaseRenderObject* gizmo = handler.FindGizmo(JointRenderable());
    ASSERT_NE(gizmo, nullptr) << "the selected joint has its translate gizmo";
    // A press far from everything engages no gizmo (and keeps the selection: several are allowed).
    renderer->SetMultipleSelection(true);
    renderer->SetMouse(2, 2);
    Testing::PressLeft(*renderer);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Testing::PlaceNode(joint, 0.2, 0, 0);
    }
    renderer->Render();
    EXPECT_TRUE(gizmo->GetLocalTransform().GetTranslation().Equals({0, 0, 0})) << "held: the gizmo waits";
    Testing::ReleaseLeft(*renderer);
    // The release alone moves nothing: the gizmo takes its object's new place while a frame is
    // rendered.
    renderer->Render();
    EXPECT_TRUE(gizmo->GetLocalTransform().GetTranslation().Equals({0.2, 0, 0})) << "released: it follows";
}

// The controller's switches come from the GUI thread while the render thread draws frames: the
// local/global switch only stores a flag, pressed-and-held takes the scene mutex.
TEST_F(GizmoFrameTest, GuiThreadSwitchesDoNotRaceTheFrames)
{
    GizmoHandler& handler = renderer->GetGizmoHandler();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        handler.CreateTranslate3DGizmo(JointRenderable(), nullptr);
        handler.CreateOrient3DGizmo(JointRenderable(), nullptr);
    }
    const QPoint centre = ScreenPoint({0, 0, 0});
    renderer->SetMouse(centre.x(), centre.y());
    renderer->Render();
    ASSERT_EQ(renderer->GetHoveredRenderable(), JointRenderable()) << "pressed-and-held needs a hovered object";

    std::atomic<bool> done{false};
    std::thread gui([&] {
        // The last pass has i = 199: 199 % 2 is 1, which stores global, and 199 % 3 is 1, which
        // leaves pressed-and-held on. Hence the explicit reset after the join.
        for (int i = 0; i < 200; ++i) { // ends with the global switch
            renderer->SetLocalGlobalGizmo(i % 2 == 0);
            renderer->SetPressedAndHeld(i % 3 != 2);
            std::this_thread::yield();
        }
        done = true;
    });
    while (!done)
        renderer->Render();
    // Joined before the handler is read, so no switch can still arrive during the final check.
    gui.join();
    renderer->SetPressedAndHeld(false);
    // The last switch may have been stored after the loop's last frame, so one more frame is
    // needed to apply it.
    renderer->Render();
    EXPECT_FALSE(handler.IsLocalSpace()) << "the last switch (global) holds after the next frame";
}

} // namespace
} // namespace TAVO::Renderer

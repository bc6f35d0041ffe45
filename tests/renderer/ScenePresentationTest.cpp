// Renderables following the scene graph through whole frames: the creation walk, pruning, the
// deferred flags, effector colours, pins and lights.
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/values/ik/IKEnums.h"
#include "renderer/objects/FlatPrimitives.h"
#include "renderer/objects/SolidPrimitives.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/renderables/HollowRenderable.h"
#include "renderer/renderables/LightRenderable.h"
#include "renderer/renderables/SimpleRenderable.h"
#include "renderer/renderables/MeshRenderable.h"
#include "renderer/renderables/TrajectoryRenderable.h"
#include "tests/renderer/MeshScene.h"
#include "tests/renderer/PresentationScene.h"
#include "tests/support/SceneFixtures.h"
#include "tests/renderer/RendererFixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>

namespace TAVO::Renderer {
namespace {

using SG::SceneGraph;
using SG::SGBaseNode;
using Testing::MakeNode;
using Testing::RendererGLTest;

// The renderables of these nodes, in list order.
std::vector<BaseRenderable*> RenderablesOf(const TAVORenderer& renderer, const std::vector<std::string>& ids)
{
    // One node can own several renderables, such as an effector that has named two joints or a
    // trajectory with its handles. The result can therefore be longer than the id list, and an id
    // without a renderable simply adds nothing.
    std::vector<BaseRenderable*> found;
    for (BaseRenderable* r : renderer.GetRenderables())
        if (std::find(ids.begin(), ids.end(), r->GetNodeID()) != ids.end())
            found.push_back(r);
    return found;
}

// The size of the hollow box a renderable draws. A render object of another kind, or none, gives
// -1, which matches no expected size, so the caller's check fails instead of dereferencing null.
double PickBoxSize(BaseRenderable* r)
{
    auto* box = dynamic_cast<HollowRenderObject*>(r->GetRenderObject());
    return box ? box->GetSize() : -1.0;
}

// The nodes of the scene that most tests here start from. The members are plain pointers to nodes
// in the graph, so one must not be used after its node is deleted.
struct SmallScene {
    SGBaseNode* transform;
    SGBaseNode* root;
    SGBaseNode* child;
    SGBaseNode* grandchild;
    SGBaseNode* effector;
    SGBaseNode* stack;
    SGBaseNode* stacked;

    // Covers the stack and the joint below it as well, so a test that passes these ids to
    // RenderablesOf also notices a renderable made where none belongs. The order here is
    // irrelevant to that lookup, which returns list order.
    std::vector<std::string> Ids() const
    {
        std::vector<std::string> ids;
        for (SGBaseNode* n : {transform, root, child, grandchild, effector, stack, stacked})
            ids.push_back(n->GetUUID());
        return ids;
    }
};

// A transform holding a three-joint chain, an effector on the last joint, and a joint below an
// animation stack.
SmallScene BuildSmallScene()
{
    // Parents are made before their children because each MakeNode call needs the parent's UUID.
    SmallScene s{};
    s.transform = MakeNode(NodeType::Transform, "Holder");
    s.root = MakeNode(NodeType::Joint, "Root", s.transform->GetUUID());
    s.child = MakeNode(NodeType::Joint, "Child", s.root->GetUUID());
    s.grandchild = MakeNode(NodeType::Joint, "Grandchild", s.child->GetUUID());
    // The effector is given no parent here; it is tied to the chain only by the UUID in its
    // "Joint" value. Tests can thus move it to another joint without touching a link.
    s.effector = MakeNode(NodeType::IKEffector, "Effector");
    s.effector->SetValueOf<std::string>("Joint", s.grandchild->GetUUID());
    s.stack = MakeNode(NodeType::AnimationStack, "Stack");
    s.stacked = MakeNode(NodeType::Joint, "Stacked", s.stack->GetUUID());
    return s;
}

// The ids name seven nodes and five renderables are expected: the stack and the joint below it
// drop out. The size is asserted first because the loop indexes the result by position.
TEST_F(RendererGLTest, FirstFrameBuildsRenderablesInWalkOrderAndASecondUpdateChangesNothing)
{
    const SmallScene scene = BuildSmallScene();
    renderer->Render();

    const auto shown = RenderablesOf(*renderer, scene.Ids());
    ASSERT_EQ(shown.size(), 5u) << "nothing below the stack";
    const std::vector<std::pair<SGBaseNode*, NodeType>> expected = {{scene.transform, NodeType::Transform},
                                                                     {scene.root, NodeType::Joint},
                                                                     {scene.child, NodeType::Joint},
                                                                     {scene.grandchild, NodeType::Joint},
                                                                     {scene.effector, NodeType::IKEffector}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shown[i]->GetNodeID(), expected[i].first->GetUUID()) << i;
        EXPECT_EQ(shown[i]->GetObjectTypeId(), ToInt(expected[i].second)) << i;
    }
    EXPECT_NE(dynamic_cast<HollowRenderable*>(shown[0]), nullptr);
    EXPECT_NE(dynamic_cast<SimpleLineRenderable*>(shown[4]), nullptr);
    // Only the root has no joint above it, its parent being a transform, so it alone gets the
    // larger box; the two joints further down get 0.04.
    EXPECT_DOUBLE_EQ(PickBoxSize(shown[1]), 0.06) << "first joint of its chain";
    EXPECT_DOUBLE_EQ(PickBoxSize(shown[2]), 0.04);
    EXPECT_DOUBLE_EQ(PickBoxSize(shown[3]), 0.04);
    EXPECT_EQ(renderer->GetJointRenderables().count(scene.stacked->GetUUID()), 0u);
    EXPECT_EQ(renderer->GetEffectorRenderables().count(scene.effector->GetUUID()), 1u);
    // The default scene's light.
    EXPECT_TRUE(std::any_of(renderer->GetRenderables().begin(), renderer->GetRenderables().end(),
                            [](BaseRenderable* r) { return dynamic_cast<LightRenderable*>(r) != nullptr; }));

    // The list holds pointers, so the comparison below covers identity and order: swapping a
    // renderable for a new object of the same node would count as a change.
    const std::vector<BaseRenderable*> before = renderer->GetRenderables();
    {
        // UpdateRenderables is called directly here, so the test takes the scene mutex itself;
        // Render is called without it.
        std::scoped_lock lock(GlobalSceneMutex);
        renderer->UpdateRenderables();
    }
    EXPECT_EQ(renderer->GetRenderables(), before);
    // Root, child and grandchild make three; the joint below the stack is not counted.
    EXPECT_EQ(renderer->GetJointCount(), 3);
    EXPECT_EQ(gl->Error(), 0u);
}

// A structure update of an unchanged scene returns after looking at what the walk depends on; each
// change of one of those inputs alone still reaches the renderables at the next update.
TEST_F(RendererGLTest, AStructureUpdateNoticesEachInputOfTheWalkAlone)
{
    const SmallScene scene = BuildSmallScene();
    SceneGraph* graph = SceneGraph::GetInstance();
    std::string loose;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        loose = graph->CreateNode(ToInt(NodeType::Joint), "Loose", true); // not linked yet: not walked
    }
    renderer->Render();
    // Runs the update without a whole frame and without raising a flag, so the update has to find
    // the change by itself. It takes the mutex, which is why each block that edits the graph ends
    // its own lock first.
    auto update = [this] {
        std::scoped_lock lock(GlobalSceneMutex);
        renderer->UpdateRenderables();
    };
    const std::vector<BaseRenderable*> before = renderer->GetRenderables();
    update();
    EXPECT_EQ(renderer->GetRenderables(), before) << "nothing changed";

    // The effector names another joint (a value, no link changed): a further renderable.
    scene.effector->SetValueOf<std::string>("Joint", scene.child->GetUUID());
    update();
    // One renderable for the grandchild existed already. The renderable for the child is added
    // beside it, which gives two.
    const std::vector<std::string> effectorOnly{scene.effector->GetUUID()};
    EXPECT_EQ(RenderablesOf(*renderer, effectorOnly).size(), 2u);

    // The loose joint linked below the root (only the wiring changed): its renderable is made.
    {
        std::scoped_lock lock(GlobalSceneMutex);
        graph->ConnectByName(scene.root->GetUUID(), "Self", loose, "Parent", true);
    }
    update();
    EXPECT_EQ(RenderablesOf(*renderer, {loose}).size(), 1u);
    EXPECT_EQ(renderer->GetJointCount(), 4);

    // Joint creation mode adds the preview joint and its bone to the packed records.
    const int bones = static_cast<int>(renderer->BonePairRecords().size());
    // Taken after the loose joint was linked, so that its bone is part of the baseline. Leaving
    // creation mode must bring the record count back to exactly this value.
    renderer->SetCreateJoints(true);
    update();
    // The preview joint counts as a joint while the mode is on: four in the scene and one preview
    // make five.
    EXPECT_EQ(renderer->GetJointCount(), 5);
    renderer->SetCreateJoints(false);
    update();
    EXPECT_EQ(renderer->GetJointCount(), 4);
    EXPECT_EQ(static_cast<int>(renderer->BonePairRecords().size()), bones);
    EXPECT_EQ(gl->Error(), 0u);
}

// After connections alone changed, the update mends only what they reach; a full update of the same
// graph right after it (the wiring generation moved without a logged connection) must find nothing
// to add and pack the same records.
TEST_F(RendererGLTest, AReparentUpdatesAsTheFullUpdateWould)
{
    const SmallScene scene = BuildSmallScene();
    SceneGraph* graph = SceneGraph::GetInstance();
    std::string loose, looseJoint;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        loose = graph->CreateNode(ToInt(NodeType::Transform), "Loose", true); // not reached yet
        looseJoint = graph->CreateNode(ToInt(NodeType::Joint), "LooseJoint", true);
        graph->ConnectByName(loose, "Self", looseJoint, "Parent", true);
    }
    renderer->Render();
    // What an update produced, copied by value so that two updates can be compared. The defaulted
    // comparison goes member by member and element by element, so a different order of nodes or
    // records counts as a difference, as does any changed float.
    struct Picture {
        std::vector<std::string> nodes;
        std::vector<float> jointMatrices, jointStates, bones, transformMatrices, transformStates, transformLines;
        bool operator==(const Picture&) const = default;
    };
    // The update and the copies happen under one lock, so the records belong to the same state of
    // the graph as the node list.
    auto update = [this] {
        Picture p;
        std::scoped_lock lock(GlobalSceneMutex);
        renderer->UpdateRenderables();
        for (BaseRenderable* r : renderer->GetRenderables())
            p.nodes.push_back(r->GetNodeID());
        p.jointMatrices = renderer->JointMatrixRecords();
        p.jointStates = renderer->JointStateRecords();
        p.bones = renderer->BonePairRecords();
        p.transformMatrices = renderer->TransformMatrixRecords();
        p.transformStates = renderer->TransformStateRecords();
        p.transformLines = renderer->TransformLinePairRecords();
        return p;
    };
    // Used for loose nodes and for nodes that already have a parent; in the second case no cut
    // comes first, so the one call is the whole re-parenting.
    auto link = [graph](const std::string& parent, SGBaseNode* child) {
        std::scoped_lock lock(GlobalSceneMutex);
        graph->ConnectByName(parent, "Self", child->GetUUID(), "Parent", true);
    };
    // Reads the parent to disconnect from the child's own "Parent" value, so the child must be
    // linked when this runs.
    auto cut = [graph](SGBaseNode* child) {
        std::scoped_lock lock(GlobalSceneMutex);
        graph->DisConnectByName(child->ValueOf<std::string>("Parent"), "Self", child->GetUUID(), "Parent", true);
    };
    // jointsAfter is the size of the joint map after the step, not the number of joints that can
    // still be reached.
    struct Step {
        const char* what;
        std::function<void()> change;
        std::size_t jointsAfter;
    };
    // The steps build on each other, so their order matters. The chain starts with 3 joints;
    // linking the loose transform brings in its joint (4), and moving the stacked joint out brings
    // in that one (5). Cutting the child or putting the root below the stack lowers nothing:
    // renderables already made stay while their nodes exist.
    const Step steps[] = {
        {"the grandchild re-parented to the root", [&] { link(scene.root->GetUUID(), scene.grandchild); }, 3},
        {"a loose transform with its joint linked below the child",
         [&] { link(scene.child->GetUUID(), graph->GetSGNode(loose)); }, 4},
        {"the child's link cut", [&] { cut(scene.child); }, 4},
        {"the stacked joint moved below the holder", [&] { link(scene.transform->GetUUID(), scene.stacked); }, 5},
        {"the root moved below the stack", [&] { link(scene.stack->GetUUID(), scene.root); }, 5},
        {"the root linked back to the holder", [&] { link(scene.transform->GetUUID(), scene.root); }, 5},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // The first update must come before the generation is advanced, while the logged
        // connections still explain the change. Advancing first would send both updates down the
        // full path, and the comparison would say nothing about the mending.
        const Picture mended = update();
        EXPECT_EQ(renderer->GetJointRenderables().size(), step.jointsAfter);
        graph->AdvanceConnectionGeneration();
        EXPECT_EQ(update(), mended);
    }
    // The joint came in below a transform linked in the second step, and its renderable outlasts
    // the later cut above it.
    EXPECT_EQ(renderer->GetJointRenderables().count(looseJoint), 1u);
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(RendererGLTest, FirstFrameShowsATexturedMeshAndATrajectoryAfterTheJointsInWalkOrder)
{
    const SmallScene scene = BuildSmallScene();
    SGBaseNode* material = Testing::AddMaterial("Skin", {Testing::Plain(Qt::red)}, {0});
    SGBaseNode* mesh = Testing::AddSquareMesh("Square", 0, 0, 1, 0, material);
    SGBaseNode* path = MakeNode(NodeType::Trajectory, "Path");
    // Two control points with the second at knot 1.0. Each contributes a key and two tangent
    // handles, so the trajectory accounts for 1 + 2 × 3 = 7 renderables.
    Math::CPs<Math::Vec3> keys;
    keys.cps.resize(2);
    keys.cps[1].knot = 1.0;
    path->SetValueOf("ControlPoints", keys);
    renderer->Render();

    std::vector<std::string> ids = scene.Ids();
    ids.push_back(mesh->GetUUID());
    ids.push_back(path->GetUUID());
    const auto shown = RenderablesOf(*renderer, ids);
    // Walk order, then the trajectory's key, in and out handles for each of its two keys.
    const std::vector<std::pair<SGBaseNode*, NodeType>> expected = {
        {scene.transform, NodeType::Transform}, {scene.root, NodeType::Joint},  {scene.child, NodeType::Joint},
        {scene.grandchild, NodeType::Joint},    {scene.effector, NodeType::IKEffector}, {mesh, NodeType::Mesh},
        {path, NodeType::Trajectory},           {path, NodeType::CP},           {path, NodeType::Tangent},
        {path, NodeType::Tangent},              {path, NodeType::CP},           {path, NodeType::Tangent},
        {path, NodeType::Tangent}};
    // Five from the small scene, one mesh and seven for the trajectory make 13. The fixed indices
    // used further down, 5 for the mesh, 6 for the trajectory and 7 for its first key, rely on
    // this order.
    ASSERT_EQ(shown.size(), expected.size()) << "nothing below the stack";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shown[i]->GetNodeID(), expected[i].first->GetUUID()) << i;
        EXPECT_EQ(shown[i]->GetObjectTypeId(), ToInt(expected[i].second)) << i;
    }
    EXPECT_NE(dynamic_cast<MeshRenderable*>(shown[5]), nullptr);
    EXPECT_NE(dynamic_cast<TrajectoryRenderable*>(shown[6]), nullptr);
    EXPECT_DOUBLE_EQ(PickBoxSize(shown[1]), 0.06);
    EXPECT_DOUBLE_EQ(PickBoxSize(shown[2]), 0.04);
    EXPECT_DOUBLE_EQ(PickBoxSize(shown[7]), 0.02) << "trajectory keys at 0.02 × the trajectory's scale";
    // The mesh's material image became its texture.
    auto* skin = dynamic_cast<SceneObj::Material*>(material->GetObject().get());
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetGLTextures().size(), 1u);

    const std::vector<BaseRenderable*> before = renderer->GetRenderables();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        renderer->UpdateRenderables();
    }
    // The first five entries of shown are those of the small scene, and these must be the same
    // objects in the same order. The list as a whole, with the mesh and the trajectory's handles,
    // is held to its length.
    EXPECT_EQ(RenderablesOf(*renderer, scene.Ids()), std::vector<BaseRenderable*>(shown.begin(), shown.begin() + 5))
        << "a second update keeps what it made";
    EXPECT_EQ(renderer->GetRenderables().size(), before.size());
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(RendererGLTest, ACharacterAddedBelowTheSceneIsShownLikeAnImportedOne)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    // Below the current scene, and below a scene node of its own hung from the root as an import
    // hangs its scene.
    std::string ownScene;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        ownScene = graph->CreateNode(ToInt(NodeType::Scene), "Loaded Scene", true);
        graph->ConnectByName(graph->GetRootUUID(), "Self", ownScene, "Parent", false);
    }
    struct Case {
        int joints;
        std::string scene;
    };
    // Kept beyond the loop because the checks after the frame look up graph nodes through the
    // characters' own objects.
    std::vector<Testing::CharacterScene> characters;
    for (const Case& c : {Case{3, graph->GetCurrentScene()}, Case{12, ownScene}}) {
        characters.push_back(Testing::BuildCharacter(c.joints, 30, 1));
        std::scoped_lock lock(GlobalSceneMutex);
        // The call reports its progress and a text through these pointers; the test does not look
        // at either.
        double progress = 0.0;
        std::string text;
        graph->AddSGNodesFromBaseNodes(c.scene, characters.back().Objects(), &progress, &text);
    }
    renderer->Render();
    for (const Testing::CharacterScene& character : characters) {
        // Each lookup adds 0 or 1, so the sum equals the number of joints only if every joint of
        // the skeleton has its entry in the map.
        std::size_t joints = 0;
        for (const auto& joint : character.skeleton.joints) {
            SGBaseNode* node = graph->GetSGNodeForBaseNode(joint);
            ASSERT_NE(node, nullptr);
            joints += renderer->GetJointRenderables().count(node->GetUUID());
        }
        EXPECT_EQ(joints, character.skeleton.joints.size());
        // Mesh and transform have different types; converting both to the base pointer lets one
        // loop check them.
        for (const auto& object : {std::shared_ptr<Base::BaseNode>(character.mesh),
                                   std::shared_ptr<Base::BaseNode>(character.transform)}) {
            SGBaseNode* node = graph->GetSGNodeForBaseNode(object);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(RenderablesOf(*renderer, {node->GetUUID()}).size(), 1u) << object->GetName();
        }
    }
    // One skeleton per character, although they hang below different scenes.
    EXPECT_EQ(renderer->GetSkeletonIDs().size(), 2u);
}

TEST_F(RendererGLTest, AnEffectorMovedToAnotherJointGetsASecondRenderableThatTheOldOneDoesNotBlock)
{
    const SmallScene scene = BuildSmallScene();
    renderer->Render();
    scene.effector->SetValueOf<std::string>("Joint", scene.child->GetUUID());
    // The flag only asks for the update; the next Render carries it out. Without it this test
    // would not be asking for a structure update after changing the value.
    renderer->FlagStructureChanged();
    renderer->Render();
    const auto shown = RenderablesOf(*renderer, {scene.effector->GetUUID()});
    // The older renderable keeps its place and the new one follows it, so the index tells which
    // joint each was made for.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(dynamic_cast<SimpleLineRenderable*>(shown[0])->GetJointID(), scene.grandchild->GetUUID());
    EXPECT_EQ(dynamic_cast<SimpleLineRenderable*>(shown[1])->GetJointID(), scene.child->GetUUID());
    // An unchanged effector never gets a second renderable.
    renderer->FlagStructureChanged();
    renderer->Render();
    EXPECT_EQ(RenderablesOf(*renderer, {scene.effector->GetUUID()}).size(), 2u);
}

TEST_F(RendererGLTest, DeletingAJointPrunesItsRenderableAndMapEntryAndForgetsItWhenHovered)
{
    const SmallScene scene = BuildSmallScene();
    renderer->Render();
    // The id is copied because the node cannot be asked for it after the deletion.
    const std::string gone = scene.grandchild->GetUUID();
    BaseRenderable* hovered = renderer->GetJointRenderables().at(gone);
    renderer->SetHoveredRenderable(hovered);
    // Collected before the deletion for the same reason: Ids() reads every node of the scene,
    // including the one about to go.
    const std::vector<std::string> ids = scene.Ids();
    const auto before = RenderablesOf(*renderer, ids);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SceneGraph::GetInstance()->DeleteNode(gone, false);
    }
    renderer->FlagStructureChanged();
    renderer->Render();

    std::vector<BaseRenderable*> expected = before;
    // From the deletion on, the hovered pointer serves only as a value to compare with; the object
    // behind it may be gone and must not be read.
    std::erase(expected, hovered);
    EXPECT_EQ(RenderablesOf(*renderer, ids), expected) << "the others keep their order";
    EXPECT_EQ(renderer->GetJointRenderables().count(gone), 0u);
    EXPECT_EQ(renderer->GetHoveredRenderable(), nullptr);
    EXPECT_EQ(renderer->GetJointCount(), 2);
    // The effector still names the deleted joint: its renderable stays.
    EXPECT_EQ(renderer->GetEffectorRenderables().count(scene.effector->GetUUID()), 1u);
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(RendererGLTest, DeferredFlagsCostOneActionPerFrame)
{
    renderer->Render();
    const int updates = renderer->GetStructureUpdateCount();
    // Twenty requests before one frame must raise the counter by one, and the second frame, with
    // no request pending, by none.
    for (int i = 0; i < 20; ++i)
        renderer->FlagStructureChanged();
    renderer->Render();
    renderer->Render();
    EXPECT_EQ(renderer->GetStructureUpdateCount(), updates + 1);

    struct Case {
        std::vector<bool> increases; // true increase, false decrease, in call order
        double factor;
    };
    // Requests within a frame do not add up; the last one decides. Two increases give 1.1 rather
    // than 1.21, and an increase followed by a decrease gives 1 / 1.1 rather than 1.
    for (const Case& c : {Case{{true, true}, 1.1}, Case{{true, false}, 1.0 / 1.1}, Case{{false}, 1.0 / 1.1}}) {
        // The scale is a global that carries over from case to case, so each case measures its
        // factor from the value it finds.
        const double scale = RenderableDisplayScale;
        for (bool up : c.increases)
            up ? renderer->IncreaseRenderableScale() : renderer->DecreaseRenderableScale();
        renderer->Render();
        EXPECT_DOUBLE_EQ(RenderableDisplayScale, scale * c.factor);
        renderer->Render();
        EXPECT_DOUBLE_EQ(RenderableDisplayScale, scale * c.factor) << "applied once";
    }
}

TEST_F(RendererGLTest, CloseRequestWithAPendingStructureChangeClosesWithoutRebuilding)
{
    renderer->Render();
    const int updates = renderer->GetStructureUpdateCount();
    // The spy has to be connected before the request, or a signal sent early would be missed.
    QSignalSpy closing(renderer.get(), &TAVORenderer::ClosingAndExiting);
    renderer->FlagStructureChanged();
    renderer->RequestClose();
    renderer->Render();
    renderer->Render();
    // Two frames follow the request, so a count of one also shows that the signal is not repeated.
    EXPECT_EQ(closing.count(), 1);
    EXPECT_EQ(renderer->GetStructureUpdateCount(), updates);
}

TEST_F(RendererGLTest, EffectorColourFollowsPriorityEnablementAndSelection)
{
    const SmallScene scene = BuildSmallScene();
    renderer->Render();
    // Looked up once and used for all cases: they flag only effector changes, not the structure,
    // so the renderable is expected to remain.
    BaseRenderable* effector = renderer->GetEffectorRenderables().at(scene.effector->GetUUID());
    struct Case {
        int priority;
        bool enabled;
        bool nonSticky;
        bool selected;
        Color colour;
    };
    // Priority 3 gives 0.6 times the colour of priority 0 in each channel, for example 0.3 × 0.6 =
    // 0.18, while alpha stays 1. Priorities 7 and 1000000 are both black, so large values do not
    // push channels below zero. Disabled and selected effectors at priority 3 show grey and white
    // instead of the darkened colour.
    for (const Case& c : {Case{0, true, false, false, {1.0f, 0.3f, 0.172f, 1}},
                          Case{3, true, false, false, {0.6f, 0.18f, 0.1032f, 1}},
                          Case{7, true, false, false, {0, 0, 0, 1}},
                          Case{1000000, true, false, false, {0, 0, 0, 1}},
                          Case{1, true, true, false, {0.3f, 0.7f, 0.172f, 1}},
                          Case{3, false, false, false, {0.6f, 0.6f, 0.6f, 1}},
                          Case{3, true, false, true, {1, 1, 1, 1}}}) {
        // Every input is written in every case, because the same node is reused and would
        // otherwise keep the settings of the case before.
        scene.effector->SetValueOf("Priority", c.priority);
        scene.effector->SetValueOf("Enabled", c.enabled);
        scene.effector->SetValueOf("NonSticky", c.nonSticky);
        Testing::SelectNode(scene.effector, c.selected);
        renderer->FlagEffectorsChanged();
        renderer->Render();
        const ColourRecord got = effector->GetRenderObject()->GetColor();
        EXPECT_NEAR(got.r, c.colour.r, 1e-5) << "priority " << c.priority;
        EXPECT_NEAR(got.g, c.colour.g, 1e-5) << "priority " << c.priority;
        EXPECT_NEAR(got.b, c.colour.b, 1e-5) << "priority " << c.priority;
        EXPECT_NEAR(got.a, c.colour.a, 1e-5) << "priority " << c.priority;
    }
}

TEST_F(RendererGLTest, JointMarksFollowRecruitmentAndPinning)
{
    const SmallScene scene = BuildSmallScene();
    renderer->Render();
    // Reads both marks of a joint as the pair (A, B). The joint must have a renderable, since at()
    // throws for an unknown id.
    auto marks = [this](SGBaseNode* joint) {
        auto* r = dynamic_cast<HollowRenderable*>(renderer->GetJointRenderables().at(joint->GetUUID()));
        return std::pair{r->GetMarkA(), r->GetMarkB()};
    };
    // The effector on the grandchild recruits as far as its joint's recruitment level.
    scene.grandchild->SetValueOf("RecruitmentLevel", 1u);
    (void)scene.grandchild->ValueOf<bool>("ForceUpdate");
    // The root pins one level down: its child, and the root itself on the way back up.
    scene.root->SetValueOf("PinningRecruitmentLevel", 1u);
    Testing::SelectNode(scene.root, true);
    renderer->FlagEffectorsChanged();
    renderer->Render();
    // Level 1 carries the effector's recruitment from the grandchild to the child, which sets A
    // only. Pinning sets both marks: the root is out of the effector's reach and still shows A.
    EXPECT_EQ(marks(scene.grandchild), std::pair(true, false));
    EXPECT_EQ(marks(scene.child), std::pair(true, true));
    EXPECT_EQ(marks(scene.root), std::pair(true, true));
    // Marks are recomputed from scratch.
    Testing::SelectNode(scene.root, false);
    scene.root->SetValueOf("PinningRecruitmentLevel", 0u);
    renderer->FlagEffectorsChanged();
    renderer->Render();
    // With the pinning gone the root loses both marks, while the child keeps A because the
    // effector still recruits it.
    EXPECT_EQ(marks(scene.root), std::pair(false, false));
    EXPECT_EQ(marks(scene.child), std::pair(true, false));
}

TEST_F(RendererGLTest, PinsMoveFromChildrenToGrandchildrenWhenTheLevelRises)
{
    SGBaseNode* top = MakeNode(NodeType::Joint, "Top");
    // Two branches of equal depth below the top: A with A1 and B with B1. Each level therefore has
    // two targets.
    std::vector<SGBaseNode*> children, grandchildren;
    for (const char* name : {"A", "B"}) {
        children.push_back(MakeNode(NodeType::Joint, name, top->GetUUID()));
        grandchildren.push_back(MakeNode(NodeType::Joint, std::string(name) + "1", children.back()->GetUUID()));
    }
    top->SetValueOf("PinningMode", IKSolver::EffectorType::Both);
    Testing::SelectNode(top, true);
    // Collects the joints that carry a pin and checks on the way that each pin names the top joint
    // as its second name. Being a set, the result is independent of the order in which pins were
    // made.
    auto pinnedIds = [this, top] {
        std::set<std::string> ids;
        for (BaseRenderable* r : renderer->GetRenderables())
            if (r->GetObjectTypeId() == ToInt(NodeType::Pin)) {
                EXPECT_EQ(dynamic_cast<SimpleRenderable*>(r)->GetSecondName(), top->GetUUID());
                ids.insert(r->GetNodeID());
            }
        return ids;
    };
    auto idsOf = [](const std::vector<SGBaseNode*>& nodes) {
        std::set<std::string> ids;
        for (SGBaseNode* n : nodes)
            ids.insert(n->GetUUID());
        return ids;
    };
    struct Step {
        unsigned level;
        std::set<std::string> targets;
    };
    // A level selects the joints at exactly that depth: 1 gives A and B, 2 gives A1 and B1 with
    // the earlier pins gone, and 0 leaves no pin. The falling last step shows that pins are also
    // removed without replacement.
    for (const Step& step : {Step{1, idsOf(children)}, Step{2, idsOf(grandchildren)}, Step{0, {}}}) {
        top->SetValueOf("PinningRecruitmentLevel", step.level);
        renderer->FlagPinsChanged();
        renderer->Render();
        EXPECT_EQ(pinnedIds(), step.targets) << "level " << step.level;
    }
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(RendererGLTest, ALightOfTypeOneShowsItsConeAtHalfTheLightsAlpha)
{
    // The light's renderable exists only after a first frame has walked the scene.
    renderer->Render();
    LightRenderable* light = nullptr;
    // Keeps the first light found; later ones do not replace it.
    for (BaseRenderable* r : renderer->GetRenderables())
        light = light ? light : dynamic_cast<LightRenderable*>(r);
    ASSERT_NE(light, nullptr);
    SGBaseNode* node = SceneGraph::GetInstance()->GetSGNode(light->GetNodeID());
    struct Case {
        int type;
        bool cone;
        int icon;
    };
    // Type 1 comes first so that the return to type 0 also shows the cone being hidden again.
    for (const Case& c : {Case{1, true, 1}, Case{0, false, 0}}) {
        node->SetValueOf("LightType", static_cast<SceneObj::LightType>(c.type));
        // No flag is raised after the value is written, so an ordinary frame has to pick up the
        // new light type.
        renderer->Render();
        EXPECT_EQ(light->GetCone()->IsVisible(), c.cone) << "type " << c.type;
        EXPECT_EQ(light->GetIcon()->GetTextureIndex(), c.icon) << "type " << c.type;
    }
    // The colours are read back without another frame, so the setter must pass them on at once,
    // even to the cone that type 0 has just hidden. An alpha of 0.8 reaches the icon unchanged and
    // the cone as 0.8 × 0.5 = 0.4.
    light->SetLightColor(0.2f, 0.4f, 0.6f, 0.8f);
    EXPECT_NEAR(light->GetCone()->GetColor().a, 0.4, 1e-6);
    EXPECT_NEAR(light->GetIcon()->GetColor().a, 0.8, 1e-6);
}

} // namespace
} // namespace TAVO::Renderer

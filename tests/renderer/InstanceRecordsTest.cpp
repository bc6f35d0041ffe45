// The instance records the packers upload, without a context: joint and transform states, bone and
// transform-line pairs, control points, the capacity clamp, view depths and pin targets.
#include "core/curves/CurveKeys.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/values/ik/IKEnums.h"
#include "renderer/core/TAVORenderer.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/renderables/HollowRenderable.h"
#include "tests/renderer/PresentationScene.h"
#include "tests/support/EmptyGraph.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>

namespace TAVO::Renderer {
namespace {

using SG::SGBaseNode;
using Testing::MakeNode;

// Checks the flat float arrays a TAVORenderer packs for instanced drawing. A test builds nodes in
// an empty scene graph, adds a HollowRenderable for each with Show, and asks the renderer for its
// records: eight floats for a state, sixteen for a matrix, four for a pair. Instance indices
// follow the order of the Show calls, which is how the tests know where to look. The renderer
// keeps records between calls, so some tests pack, change one thing and pack again. The last tests
// call static helpers that need no records.
constexpr int StateFloats = 8;

// GoogleTest makes a new fixture for each test, so the renderer and its kept records start fresh,
// while the scene graph and the display scale are shared by the whole process and have to be reset
// by hand.
class InstanceRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Testing::ResetToEmptyGraph();
        RenderableDisplayScale = 1.0;
    }
    // Some tests raise the scale to 2. Left like that, it would change the sizes seen by tests of
    // other fixtures, which do not run this SetUp.
    void TearDown() override { RenderableDisplayScale = 1.0; }

    // A hollow renderable of that kind for the node, owned by the renderer.
    HollowRenderable* Show(SGBaseNode* node, NodeType kind, int keyIndex = -1, bool in = false, bool out = false)
    {
        auto r = std::make_unique<HollowRenderable>(node->GetUUID(), 0.04, 2, keyIndex, in, out);
        // The packers sort renderables into families by this type, so it is set before the
        // renderer receives the object.
        r->SetType(ToInt(kind));
        // The plain pointer is taken before the move empties r. It stays usable as long as the
        // renderer keeps the renderable.
        HollowRenderable* shown = r.get();
        renderer.AddRenderable(std::move(r));
        return shown;
    }
    // Float f of record i.
    static float At(const std::vector<float>& records, int i, int f, int size = StateFloats)
    {
        // Float 6 of record 1 with eight floats per record is element 1 × 8 + 6 = 14. A record
        // that was never packed makes at() throw, so the test fails instead of reading past the
        // end.
        return records.at(static_cast<std::size_t>(i * size + f));
    }

    TAVORenderer renderer;
};

// Float 0 tells how the joint is shown: 0 plain, 1 hovered, 2 hidden. Float 5 marks a
// six-degree-of-freedom joint and float 6 is the size, which depends on the parent.
TEST_F(InstanceRecordsTest, JointStatesFollowVisibilityHoverParentAndKind)
{
    // A scale other than 1 makes it visible which sizes take it in: the root gets 1.5 × 2 = 3, the
    // child 1 × 2 = 2, and the orphan stays at 1.
    RenderableDisplayScale = 2.0;
    SGBaseNode* holder = MakeNode(NodeType::Transform, "Holder");
    SGBaseNode* root = MakeNode(NodeType::Joint, "Root", holder->GetUUID());
    SGBaseNode* child = MakeNode(NodeType::Joint, "Child", root->GetUUID());
    SGBaseNode* orphan = MakeNode(NodeType::Joint, "Orphan");
    // Emptied explicitly so that no parent can be found, which is what the unscaled size of the
    // third case rests on.
    orphan->SetValueOf<std::string>("Parent", "");
    struct Case {
        SGBaseNode* joint;
        bool visible;
        bool hovered;
        bool sixDof;
        float float0, float5, float6;
    };
    const Case cases[] = {
        {root, true, false, false, 0, 0, 1.5f * 2.0f}, // a root joint: 1.5 × the renderable scale
        {child, false, true, true, 2, 1, 1.0f * 2.0f}, // hidden wins over hovered
        {orphan, true, true, false, 1, 0, 1.0f},       // no parent node: 1.0 without the scale
    };
    for (const Case& c : cases) {
        c.joint->SetValueOf("Visible", c.visible);
        if (c.sixDof)
            c.joint->SetValueOf("AnatomicalType", Skeleton::AnatomicalType::SixDOF);
        // Shown in the order of the cases, so record i belongs to case i.
        Show(c.joint, NodeType::Joint)->SetHovered(c.hovered);
    }
    const std::vector<float> states = renderer.JointStateRecords();
    ASSERT_EQ(states.size(), std::size(cases) * StateFloats);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        EXPECT_EQ(At(states, i, 0), cases[i].float0) << i;
        EXPECT_EQ(At(states, i, 5), cases[i].float5) << i;
        EXPECT_FLOAT_EQ(At(states, i, 6), cases[i].float6) << i;
    }
}

// The packers keep their records between calls and rewrite only what moved: every later change of
// a node must still reach its record, and a deleted node must not be read through a held pointer.
TEST_F(InstanceRecordsTest, KeptJointRecordsFollowEveryChangeAndADeletedNode)
{
    SGBaseNode* holder = MakeNode(NodeType::Transform, "Holder");
    SGBaseNode* root = MakeNode(NodeType::Joint, "Root", holder->GetUUID());
    SGBaseNode* child = MakeNode(NodeType::Joint, "Child", root->GetUUID());
    Show(root, NodeType::Joint);
    HollowRenderable* shownChild = Show(child, NodeType::Joint);
    // Every call packs again, so each check is also one more pass over the kept records.
    auto matrix = [this](int i) { return At(renderer.JointMatrixRecords(), i, 14, 16); };
    auto state = [this](int i, int f) { return At(renderer.JointStateRecords(), i, f); };
    // This first packing creates the records that the steps then have to bring up to date. Without
    // it, the first step would test only a fresh packing.
    ASSERT_EQ(renderer.JointStateRecords().size(), 2u * StateFloats);
    EXPECT_EQ(state(1, 0), 0.0f);
    EXPECT_FLOAT_EQ(matrix(1), 0.0f);

    struct Step {
        const char* what;
        std::function<void()> change;
        int instance, field; // field 14 of a matrix record is its z translation
        bool matrixRecord;
        float expected;
    };
    // The steps build on each other. The scale doubled in one of them stays at 2, so cutting the
    // root's parent link brings its size down to 1, and naming the parent again brings it back to
    // 1.5 × 2 = 3.
    const Step steps[] = {
        {"the child moved", [&] { child->SetValueOf("TransZ", 2.0); }, 1, 14, true, 2.0f},
        {"the child hidden", [&] { child->SetValueOf("Visible", false); }, 1, 0, false, 2.0f},
        {"the child shown and hovered", [&] { child->SetValueOf("Visible", true); shownChild->SetHovered(true); }, 1, 0,
         false, 1.0f},
        {"the child selected", [&] { Testing::SelectNode(child, true); }, 1, 1, false, 1.0f},
        {"the root made six-degree-of-freedom",
         [&] { root->SetValueOf("AnatomicalType", Skeleton::AnatomicalType::SixDOF); }, 0, 5, false, 1.0f},
        {"the display scale doubled", [&] { RenderableDisplayScale = 2.0; }, 0, 6, false, 3.0f},
        {"the root's parent link cut", [&] { root->SetValueOf<std::string>("Parent", ""); }, 0, 6, false, 1.0f},
        {"the root's parent named again", [&] { root->SetValueOf<std::string>("Parent", holder->GetUUID()); }, 0, 6,
         false, 3.0f},
        {"the child moved again", [&] { child->SetValueOf("TransZ", -1.0); }, 1, 14, true, -1.0f},
        {"the root moved", [&] { root->SetValueOf("TransZ", 3.0); }, 0, 14, true, 3.0f},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_FLOAT_EQ(step.matrixRecord ? matrix(step.instance) : state(step.instance, step.field), step.expected);
    }
    // The last step moved only the root, so the child's record must have followed a change in its
    // parent. Its translation is compared with the node's own world transform.
    EXPECT_FLOAT_EQ(matrix(1), static_cast<float>(child->ValueOf<Math::Mat4x4>("WorldTransform").m[14]));

    // The deleted child: the identity, not hidden, no longer selected; nothing read from the node.
    {
        // Only the node goes. Its renderable stays with the renderer and keeps record 1, so the
        // packers meet a renderable whose node no longer exists.
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph::GetInstance()->DeleteNode(child->GetUUID(), false);
    }
    EXPECT_FLOAT_EQ(matrix(1), 0.0f);
    EXPECT_EQ(state(1, 0), 1.0f) << "hovered, and no node to hide it";
    // Selection was set through the node and goes with it, whereas hovering is held by the
    // renderable and survives.
    EXPECT_EQ(state(1, 1), 0.0f);
}

// Two orders meet here: the pairs are sorted by the child's UUID, but the numbers inside them are
// instance indices, which follow the Show calls. Each pair starts with the child's index, then the
// parent's. Confusing the two orders would draw bones between the wrong joints.
TEST_F(InstanceRecordsTest, BonePairsRunInAscendingChildUuidWithInstanceIndices)
{
    SGBaseNode* root = MakeNode(NodeType::Joint, "Root");
    std::vector<SGBaseNode*> joints{root};
    // A small tree with two children per parent: i = 0 and 1 hang from the root, 2 and 3 from the
    // first child, 4 and 5 from the second. The index i / 2 is always already filled.
    for (int i = 0; i < 6; ++i)
        joints.push_back(MakeNode(NodeType::Joint, "J", joints[static_cast<std::size_t>(i / 2)]->GetUUID()));
    for (SGBaseNode* joint : joints)
        Show(joint, NodeType::Joint);
    const std::vector<float> pairs = renderer.BonePairRecords();
    // Seven joints, but the root has no parent joint, which leaves six bones.
    ASSERT_EQ(pairs.size(), 6u * 4);
    // An id that is not in the list gives 7, one past the last instance, so it cannot match a
    // correct record.
    auto indexOf = [&joints](const std::string& id) {
        return static_cast<float>(std::find_if(joints.begin(), joints.end(),
                                               [&id](SGBaseNode* n) { return n->GetUUID() == id; }) -
                                  joints.begin());
    };
    std::vector<std::string> children;
    for (std::size_t i = 1; i < joints.size(); ++i)
        children.push_back(joints[i]->GetUUID());
    std::sort(children.begin(), children.end());
    for (int i = 0; i < 6; ++i) {
        SGBaseNode* child = SG::SceneGraph::GetInstance()->GetSGNode(children[static_cast<std::size_t>(i)]);
        EXPECT_EQ(At(pairs, i, 0, 4), indexOf(children[static_cast<std::size_t>(i)])) << i;
        EXPECT_EQ(At(pairs, i, 1, 4), indexOf(child->ValueOf<std::string>("Parent"))) << i;
    }
}

// A line between a transform and a joint needs both ends in the transform family's buffer. The
// joints at such ends are therefore appended after the transforms with size 0, present as line
// ends but not drawn as transforms.
TEST_F(InstanceRecordsTest, TransformsHangingFromJointsAddSizeZeroJointInstancesAndLines)
{
    SGBaseNode* joint = MakeNode(NodeType::Joint, "Joint");
    SGBaseNode* hanging = MakeNode(NodeType::Transform, "Hanging", joint->GetUUID());
    SGBaseNode* holder = MakeNode(NodeType::Transform, "Holder");
    // The opposite direction, a joint below a transform, which must give a line and a joint
    // instance as well.
    SGBaseNode* held = MakeNode(NodeType::Joint, "Held", holder->GetUUID());
    Show(joint, NodeType::Joint);
    Show(hanging, NodeType::Transform);
    Show(holder, NodeType::Transform);
    Show(held, NodeType::Joint);

    const std::vector<float> states = renderer.TransformStateRecords();
    ASSERT_EQ(states.size(), 4u * StateFloats) << "two transforms, then the two joints of the set";
    EXPECT_EQ(At(states, 0, 6), 1.0f);
    EXPECT_EQ(At(states, 1, 6), 1.0f);
    EXPECT_EQ(At(states, 2, 6), 0.0f);
    EXPECT_EQ(At(states, 3, 6), 0.0f);
    // The appended joints come in ascending UUID, not in Show order, so the expected indices are
    // worked out from a sorted list.
    std::vector<std::string> set{joint->GetUUID(), held->GetUUID()};
    std::sort(set.begin(), set.end());
    // Transforms have instances 0 and 1 in the order they were shown. A joint has 2 plus its place
    // in the sorted list.
    auto instance = [&](SGBaseNode* n) {
        if (n == hanging)
            return 0.0f;
        if (n == holder)
            return 1.0f;
        return static_cast<float>(2 + (std::find(set.begin(), set.end(), n->GetUUID()) - set.begin()));
    };
    const std::vector<float> lines = renderer.TransformLinePairRecords();
    ASSERT_EQ(lines.size(), 2u * 4);
    // Compared as a set because the order of the lines does not matter here. Within a line it
    // does: the child's instance comes first, then its parent's.
    std::set<std::pair<float, float>> got{{At(lines, 0, 0, 4), At(lines, 0, 1, 4)},
                                          {At(lines, 1, 0, 4), At(lines, 1, 1, 4)}};
    EXPECT_EQ(got, (std::set<std::pair<float, float>>{{instance(hanging), instance(joint)},
                                                      {instance(held), instance(holder)}}));
}

// In a control point's state, float 2 is its index, float 3 the number of keys on the curve and
// float 7 the axis mark.
TEST_F(InstanceRecordsTest, TrajectoryControlPointsCarryTheirIndexAndCount)
{
    SGBaseNode* trajectory = MakeNode(NodeType::Trajectory, "Path");
    Math::CPs<Math::Vec3> keys;
    for (int i = 0; i < 5; ++i) {
        Math::ControlPoint<Math::Vec3> key;
        key.knot = i;
        key.value = Math::Vec3(i, 0, 0);
        keys.cps.push_back(key);
    }
    trajectory->SetValueOf("ControlPoints", keys);
    trajectory->SetValueOf("TrajEffType", IKSolver::EffectorType::Translation);
    for (int i = 0; i < 5; ++i) {
        HollowRenderable* key = Show(trajectory, NodeType::CP, i);
        // The owner is the control point at the other end of the handle's line, so it has to be
        // linked before the pairs are packed.
        Show(trajectory, NodeType::Tangent, i, true, false)->SetOwnerControlPoint(key);
        HollowRenderable* out = Show(trajectory, NodeType::Tangent, i, false, true);
        out->SetOwnerControlPoint(key);
        // Just one of the outgoing handles is hidden, in the middle, so that a shift in the
        // indices after it would show.
        out->GetRenderObject()->SetVisible(i != 2);
    }
    // The argument picks the family: true for trajectories, false for splines.
    const TAVORenderer::CurveRecords records = renderer.ControlPointRecords(true);
    ASSERT_EQ(records.cpStates.size(), 5u * StateFloats);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(At(records.cpStates, i, 2), static_cast<float>(i));
        EXPECT_EQ(At(records.cpStates, i, 3), 5.0f);
        EXPECT_EQ(At(records.cpStates, i, 7), 0.0f) << "no axis unless the effector type is 3";
    }
    // The hidden handle keeps its instance and counter position but gets no line.
    EXPECT_EQ(records.secondStates.size(), 5u * StateFloats);
    // For a handle, float 2 drops to 0 when it is hidden, but its record remains. There are ten
    // tangents and only five records, because for this effector type just the outgoing handles are
    // packed here.
    EXPECT_EQ(At(records.secondStates, 2, 2), 0.0f);
    ASSERT_EQ(records.secondPairs.size(), 4u * 4);
    // Lines remain for handles 0, 1, 3 and 4, so the third line joins handle 3 to control point 3.
    // Leaving out a line must not renumber the instances behind it.
    EXPECT_EQ(At(records.secondPairs, 2, 0, 4), 3.0f);
    EXPECT_EQ(At(records.secondPairs, 2, 1, 4), 3.0f);
    // The spline family is separate: nothing of the trajectory shows there.
    EXPECT_TRUE(renderer.ControlPointRecords(false).cpStates.empty());
}

// The curve records are kept between calls too: each change that a record shows must reach it.
TEST_F(InstanceRecordsTest, KeptControlPointRecordsFollowEveryChange)
{
    SGBaseNode* trajectory = MakeNode(NodeType::Trajectory, "Path");
    Math::CPs<Math::Vec3> keys;
    keys.cps.resize(3);
    for (int i = 0; i < 3; ++i)
        keys.cps[static_cast<std::size_t>(i)].knot = i;
    trajectory->SetValueOf("ControlPoints", keys);
    std::vector<HollowRenderable*> shownKeys, outs;
    for (int i = 0; i < 3; ++i) {
        HollowRenderable* key = Show(trajectory, NodeType::CP, i);
        Show(trajectory, NodeType::Tangent, i, true, false)->SetOwnerControlPoint(key);
        outs.push_back(Show(trajectory, NodeType::Tangent, i, false, true));
        outs.back()->SetOwnerControlPoint(key);
        shownKeys.push_back(key);
    }
    auto records = [this] { return renderer.ControlPointRecords(true); };
    ASSERT_EQ(records().cpStates.size(), 3u * StateFloats);
    ASSERT_EQ(records().secondPairs.size(), 3u * 4);

    // Each step changes one thing and names the float that has to show it. Steps with an empty
    // change read a second effect of an earlier step.
    struct Step {
        const char* what;
        std::function<void()> change;
        std::function<float(const TAVORenderer::CurveRecords&)> read;
        float expected;
    };
    // Gives the steps access to the stored keys themselves. Changes made this way go past
    // SetValueOf, and the kept records must still pick them up.
    auto* attribute = trajectory->GetAttributeAs<Math::CPs<Math::Vec3>>("ControlPoints");
    const Step steps[] = {
        {"a key moved in place", [&] { attribute->GetControlPoints()->cps[1].value.y = 4.0; },
         [](const auto& r) { return At(r.cpMatrices, 1, 13, 16); }, 4.0f},
        {"its outgoing tangent moved in place", [&] { attribute->GetControlPoints()->cps[1].tanOut.x = -2.0; },
         [](const auto& r) { return At(r.secondMatrices, 1, 12, 16); }, -2.0f},
        // Only the keys that changed are made again: each keeps what its own last change gave it.
        {"another key moved in place", [&] { attribute->GetControlPoints()->cps[0].value.y = 7.0; },
         [](const auto& r) { return At(r.cpMatrices, 0, 13, 16); }, 7.0f},
        {"the first key kept its place", [] {}, [](const auto& r) { return At(r.cpMatrices, 1, 13, 16); }, 4.0f},
        {"a key selected in the keys alone", [&] { attribute->GetControlPoints()->cps[2].selected = true; },
         [](const auto& r) { return At(r.cpStates, 2, 1); }, 1.0f},
        {"the rotation keys turn every key", [&] {
             Math::CPs<Math::Quaternion> turns;
             for (int i = 0; i < 3; ++i) {
                 Math::ControlPoint<Math::Quaternion> turn;
                 turn.knot = turn.knotTanIn = turn.knotTanOut = i;
                 // All three values of a key get the same rotation and all three knots the same
                 // place, so the turn is a constant 90° along the curve.
                 turn.value = turn.tanIn = turn.tanOut = Math::Quaternion::FromEulerDegrees(0, 0, 90);
                 turns.cps.push_back(turn);
             }
             trajectory->SetValueOf("RotControlPoints", turns);
         },
         // A quarter turn about Z: the X axis column now points along Y.
         [](const auto& r) {
             // Folds two floats into the single value a step can expect: 1 only when float 0 is
             // the cosine of 90°, 0, and float 4 its sine, 1, each within 1e-5.
             return std::abs(At(r.cpMatrices, 2, 0, 16)) < 1e-5f && std::abs(At(r.cpMatrices, 2, 4, 16) - 1.0f) < 1e-5f ? 1.0f : 0.0f;
         },
         1.0f},
        {"the key selected", [&] { shownKeys[1]->SetSelection(true, 0); },
         [](const auto& r) { return At(r.cpStates, 1, 1); }, 1.0f},
        {"the key hovered", [&] { shownKeys[2]->SetHovered(true); }, [](const auto& r) { return At(r.cpStates, 2, 0); },
         1.0f},
        {"a handle hidden", [&] { outs[0]->GetRenderObject()->SetVisible(false); },
         [](const auto& r) { return At(r.secondStates, 0, 2); }, 0.0f},
        {"its line gone", [] {}, [](const auto& r) { return static_cast<float>(r.secondPairs.size() / 4); }, 2.0f},
        {"the effector type made both", [&] { trajectory->SetValueOf("TrajEffType", IKSolver::EffectorType::Both); },
         [](const auto& r) { return At(r.cpStates, 0, 7); }, 1.0f},
        {"a key added", [&] {
             // This local list never received the in-place edits, so storing it also resets the
             // moved keys. The step reads only the count, which is carried by every key's state
             // and so has to change even in records of keys that were there before.
             keys.cps.resize(4);
             keys.cps[3].knot = 3;
             trajectory->SetValueOf("ControlPoints", keys);
         },
         [](const auto& r) { return At(r.cpStates, 0, 3); }, 4.0f},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_FLOAT_EQ(step.read(records()), step.expected);
    }
}

// With 5000 joints against room for 4096, the packers keep the first 4096 and drop the rest.
TEST_F(InstanceRecordsTest, MoreJointsThanTheBufferHoldsPackTheFirstWithOneLogLine)
{
    SGBaseNode* root = MakeNode(NodeType::Joint, "Root");
    Show(root, NodeType::Joint);
    for (int i = 1; i < 5000; ++i)
        Show(MakeNode(NodeType::Joint, "J", root->GetUUID()), NodeType::Joint);
    // Capturing starts once the scene is complete, so it covers exactly the three packings that
    // follow.
    Testing::LogCapture log;
    const std::vector<float> matrices = renderer.JointMatrixRecords();
    const std::vector<float> states = renderer.JointStateRecords();
    const std::vector<float> bones = renderer.BonePairRecords();
    EXPECT_EQ(matrices.size(), 4096u * 16);
    EXPECT_EQ(states.size(), 4096u * StateFloats);
    // Each bone takes four floats, the first two being instance indices. A bone with an end among
    // the dropped joints must be left out, or it would point behind the last packed matrix.
    for (std::size_t i = 0; i < bones.size(); i += 4) {
        EXPECT_LT(bones[i], 4096.0f);
        EXPECT_LT(bones[i + 1], 4096.0f);
    }
    const auto lines = log.Lines();
    // All three packers meet the same excess, and together they may report it only once.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("Too many joints") != std::string::npos; }),
              1);
}

// Depth is measured along the view direction from the eye. The joints lie at 1, 2 and 3, the
// nearest is moved to 0, and each further unit adds 0.2, so the farthest ends at 0.4 and not at 1.
TEST_F(InstanceRecordsTest, ViewDepthsAreNormalisedAlongTheViewAxis)
{
    std::vector<BaseRenderable*> shown;
    for (double z : {-1.0, -2.0, -3.0}) {
        SGBaseNode* joint = MakeNode(NodeType::Joint, "J");
        Testing::PlaceNode(joint, 0, 0, z);
        shown.push_back(Show(joint, NodeType::Joint));
    }
    const auto depths = TAVORenderer::ComputeViewDepths(shown, Math::Vec3(0, 0, 0), Math::Vec3(0, 0, -1));
    EXPECT_NEAR(depths.at(shown[0]), 0.0, 1e-12);
    EXPECT_NEAR(depths.at(shown[1]), 0.2, 1e-12);
    EXPECT_NEAR(depths.at(shown[2]), 0.4, 1e-12);
    // The same joint twice leaves no spread between nearest and farthest. The result must be a
    // plain 0 and not a division by zero.
    const auto same = TAVORenderer::ComputeViewDepths({shown[0], shown[0]}, Math::Vec3(0, 0, 0), Math::Vec3(0, 0, -1));
    EXPECT_EQ(same.at(shown[0]), 0.0);
    EXPECT_TRUE(TAVORenderer::ComputeViewDepths({}, Math::Vec3(0, 0, 0), Math::Vec3(0, 0, -1)).empty());
}

// The walk goes down from a joint and collects those at the wanted level, or the end of a chain
// that stops sooner, each with the depth it was found at.
TEST_F(InstanceRecordsTest, PinTargetsAreTheJointsAtTheLevelOrChainEndsAbove)
{
    // a - b - c - d, and a short branch a - e.
    SGBaseNode* a = MakeNode(NodeType::Joint, "a");
    SGBaseNode* b = MakeNode(NodeType::Joint, "b", a->GetUUID());
    SGBaseNode* c = MakeNode(NodeType::Joint, "c", b->GetUUID());
    MakeNode(NodeType::Joint, "d", c->GetUUID());
    SGBaseNode* e = MakeNode(NodeType::Joint, "e", a->GetUUID());
    struct Case {
        SGBaseNode* from;
        int level;
        std::map<std::string, int> targets;
    };
    // From a at level 2 the walk finds c at depth 2 and never reaches d, while the short branch
    // ends at e with depth 1. Starting on e, the chain ends at once with depth 0. Level 0 collects
    // nothing, not even the start.
    const Case cases[] = {
        {a, 2, {{c->GetUUID(), 2}, {e->GetUUID(), 1}}},
        {e, 1, {{e->GetUUID(), 0}}},
        {a, 0, {}},
    };
    for (const Case& k : cases) {
        std::map<std::string, int> targets;
        // The 0 is the depth of the starting joint, from which the depths in the map are counted.
        TAVORenderer::CollectPinTargets(k.from->GetUUID(), 0, k.level, targets);
        EXPECT_EQ(targets, k.targets) << "level " << k.level;
    }
}

// Up to priority 1 the factor is 1. Each further step takes off 0.2, so priority 3 gives 1 − 2 ×
// 0.2 = 0.6, and from priority 6 on it stays at 0 instead of turning negative.
TEST(EffectorPriorityTest, FactorTableCoversNewAndTemporaryEffectors)
{
    const std::pair<int, double> cases[] = {{-3, 1.0}, {0, 1.0}, {1, 1.0}, {2, 0.8}, {3, 0.6},
                                            {5, 0.2},  {6, 0.0}, {1000000, 0.0}};
    for (const auto& [priority, factor] : cases)
        EXPECT_DOUBLE_EQ(TAVORenderer::EffectorPriorityFactor(priority), factor) << priority;
}

} // namespace
} // namespace TAVO::Renderer

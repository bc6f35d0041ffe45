// The posture model's worlds, locals and errors against a plain recompute: locals times the
// parent worlds with full 4 x 4 products, the locals being the chain DOF vector's
// (JointChainMatrices) for finite postures. The model skips the products by the known zeros
// and ones of affine matrices and shortcuts identity frames; that must give the very same
// bits, also for rotated orients and axes, non-unit and mirrored scales, a six-DOF root, a
// joint outside the joint map, a moved or projective parent and non-finite DOF values.
#include "IKFixtures.h"

#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "ik/postures/JointChainMatrices.h"
#include "ik/solvers/LayerPostureModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace TAVO::IKSolver {
namespace {

using Skeleton::AnatomicalType;

Math::Mat4x4 Orient(double ax, double ay, double az, const Math::Vec3& translation = Math::Vec3())
{
    Math::Mat4x4 o = Math::Quaternion::FromEulerDegrees(ax, ay, az).ToMat4x4();
    o.Row(3)[0] = translation.x;
    o.Row(3)[1] = translation.y;
    o.Row(3)[2] = translation.z;
    return o;
}

// root (six-DOF, scaled) -> spine (rotated orient and axes) -> neck (no constraint: outside
// the joint map, rotated and scaled base) -> head (orient with a translation) carrying a
// position and an orientation effector; spine -> arm (identity orient, rotated axes) ->
// hand (identity frames, mirrored scale) carrying an offset position effector; root -> leg
// with no effector.
struct Character {
    Testing::JointTree tree;
    std::vector<std::shared_ptr<IKEffector>> nodes;
    std::shared_ptr<SolutionLayer> layer;

    explicit Character(const Math::Mat4x4& parentWorld)
    {
        using Testing::AddJoint;
        auto root = AddJoint("root", Math::Vec3(0.5, 1.0, -0.2), nullptr);
        auto spine = AddJoint("spine", Math::Vec3(0.0, 1.0, 0.1), root);
        auto neck = AddJoint("neck", Math::Vec3(0.1, 0.8, 0.0), spine);
        auto head = AddJoint("head", Math::Vec3(0.0, 0.5, 0.2), neck);
        auto arm = AddJoint("arm", Math::Vec3(0.9, 0.2, 0.0), spine);
        auto hand = AddJoint("hand", Math::Vec3(0.7, -0.1, 0.3), arm);
        auto leg = AddJoint("leg", Math::Vec3(-0.3, -1.0, 0.0), root);
        root->SetAnatomicalType(static_cast<int>(AnatomicalType::SixDOF));
        neck->SetAnatomicalType(static_cast<int>(AnatomicalType::None));
        root->SetScale(Math::Vec3(1.2, 0.9, 1.1));
        spine->SetScale(Math::Vec3(0.8, 1.3, 1.0));
        hand->SetScale(Math::Vec3(-1.0, 1.0, 0.5));
        root->GetAnatomicalJoint()->SetLocalAxisOfRotation(Orient(10, -30, 45).ToMat3x3());
        spine->GetAnatomicalJoint()->SetOrientMatrix(Orient(20, 35, -10));
        spine->GetAnatomicalJoint()->SetLocalAxisOfRotation(Orient(-25, 5, 60).ToMat3x3());
        head->GetAnatomicalJoint()->SetOrientMatrix(Orient(-15, 0, 30, Math::Vec3(0.05, 0.1, -0.02)));
        arm->GetAnatomicalJoint()->SetLocalAxisOfRotation(Orient(0, 90, 0).ToMat3x3());
        neck->SetRotation(Math::Quaternion::FromEulerDegrees(12, -7, 25));
        neck->SetScale(Math::Vec3(1.1, 1.1, 0.9));
        neck->RebuildLocal();
        tree = {std::make_shared<Skeleton::Skel>("Character"), {root, spine, neck, head, arm, hand, leg}};
        tree.skel->SetJointsFromRoot(root);
        tree.skel->SetParentWorldTransform(parentWorld);
        std::mt19937 random(3);
        Testing::RandomPose(*tree.skel, random);

        head->SetRecruitmentLevel(4);
        hand->SetRecruitmentLevel(2);
        auto both = Testing::MakeEffectorNode(head, EffectorType::Both);
        both->SetPositionGoal(Math::Vec3(1.0, 3.0, 0.5));
        both->SetOrientationGoal(Math::Quaternion::FromEulerDegrees(10, 20, 30).ToMat3x3());
        auto reach = Testing::MakeEffectorNode(hand, EffectorType::Translation);
        reach->SetPositionGoal(Math::Vec3(2.0, 1.5, -0.5));
        reach->GetPositionEffector()->SetOffset(Math::Vec3(0.1, -0.2, 0.05));
        reach->GetPositionEffector()->SetWeight(0.7);
        nodes = {both, reach};
        layer = std::make_shared<SolutionLayer>(tree.skel, Testing::ActiveTasks(nodes), 0.0);
    }
};

// Worlds of the model's joints (in its slot order): its locals times the parent worlds with
// full 4 x 4 products, as the model computed them before it skipped the known zeros.
std::vector<Math::Mat4x4> PlainWorlds(const LayerPostureModel& model, const Math::Mat4x4& parentWorld, const Math::MatMxN& posture)
{
    const auto& joints = model.Joints();
    std::vector<Math::Mat4x4> worlds;
    for (size_t slot = 0; slot < joints.size(); ++slot) {
        const auto parent = std::find(joints.begin(), joints.end(), joints[slot]->GetParent());
        worlds.push_back(model.Local(slot, posture).Multiply(parent == joints.end() ? parentWorld : worlds[parent - joints.begin()]));
    }
    return worlds;
}

// The layer's errors measured on worlds, summed as the model sums them.
struct PlainErrors {
    double total, position, orientation;
};

PlainErrors ErrorsOf(const SolutionLayer& layer, const std::vector<JointPtr>& joints, const std::vector<Math::Mat4x4>& worlds)
{
    double position = 0.0, orientation = 0.0;
    for (const auto& e : layer.GetEffectors()) {
        const Math::Mat4x4& world = worlds[std::find(joints.begin(), joints.end(), e->GetJoint()) - joints.begin()];
        if (const auto* p = dynamic_cast<const PositionEffector*>(e.get())) {
            position += p->GetWeight() * p->GetGoal().Subtract(p->GetOffset().MultiplyMat4x4(world)).LengthSquared();
        } else {
            const auto* o = static_cast<const OrientationEffector*>(e.get());
            const double angle = OrientationEffector::RotationError(world.ToMat3x3(), o->GetGoal()).Length();
            orientation += o->GetWeight() * angle * angle;
        }
    }
    return {std::sqrt(position + orientation), std::sqrt(position), std::sqrt(orientation)};
}

// Bit for bit; two NaNs count as the same (their payloads are not part of the contract).
bool SameBits(double a, double b)
{
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

bool SameBits(const Math::Mat4x4& a, const Math::Mat4x4& b)
{
    for (int i = 0; i < 16; ++i)
        if (!SameBits(a.m[i], b.m[i]))
            return false;
    return true;
}

// The current posture, random ones around it, rotations at and near the small-angle
// thresholds, and non-finite values in the root's rotation and translation and in the
// rotations of the hand and the head (leaves: nothing below them shows a broken local).
// The current posture of the layer's joint map and random ones around it.
std::vector<Math::MatMxN> RandomPostures(const Character& c)
{
    const Math::MatMxN current = c.tree.skel->GetDOFVectorForJointMap(c.layer->GetJointMap());
    std::vector<Math::MatMxN> postures{current};
    std::mt19937 random(17);
    std::uniform_real_distribution<double> step(-1.0, 1.0);
    for (int k = 0; k < 20; ++k) {
        Math::MatMxN p = current;
        for (uint32_t r = 0; r < p.rows; ++r)
            p.Row(r)[0] += static_cast<float>(step(random));
        postures.push_back(p);
    }
    return postures;
}

std::vector<Math::MatMxN> Postures(const Character& c)
{
    std::vector<Math::MatMxN> postures = RandomPostures(c);
    const Math::MatMxN current = postures.front();
    for (const float tiny : {0.0f, 4e-7f, 4e-6f, -0.0f}) {
        Math::MatMxN p = current;
        for (uint32_t r = 0; r < p.rows; ++r)
            p.Row(r)[0] = tiny;
        postures.push_back(p);
    }
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int root = c.tree.Find("root")->GetChainDOFIndex();
    const int hand = c.tree.Find("hand")->GetChainDOFIndex();
    const int head = c.tree.Find("head")->GetChainDOFIndex();
    for (const float bad : {inf, -inf, nan}) {
        for (const int row : {root + 1, root + 4, hand, head + 2}) {
            Math::MatMxN p = current;
            p.Row(static_cast<uint32_t>(row))[0] = bad;
            postures.push_back(p);
        }
    }
    return postures;
}

struct ParentCase {
    const char* name;
    Math::Mat4x4 parentWorld;
};

std::vector<ParentCase> ParentCases()
{
    Math::Mat4x4 projective; // not affine: the model must use full products throughout
    projective.Row(0)[3] = 0.25;
    return {{"identity parent", Math::Mat4x4()},
            {"moved, scaled parent",
             Math::Mat4x4::FromQuaternionScaleTranslation(Math::Quaternion::FromEulerDegrees(30, -50, 20), Math::Vec3(1.5, 0.8, 1.2),
                                                          Math::Vec3(3.0, -2.0, 5.0))},
            {"projective parent", projective}};
}

bool AllFinite(const Math::MatMxN& posture)
{
    for (uint32_t r = 0; r < posture.rows; ++r)
        if (!std::isfinite(posture.Row(r)[0]))
            return false;
    return true;
}

// A model built for the character's layer and refreshed from its skeleton.
LayerPostureModel RefreshedModel(const Character& c)
{
    LayerPostureModel model;
    model.Build(*c.layer, false);
    model.RefreshFromSkeleton();
    return model;
}

TEST(LayerPostureModel, WorldsLocalsAndErrorsMatchAPlainRecomputeBitForBit)
{
    for (const ParentCase& parentCase : ParentCases()) {
        SCOPED_TRACE(parentCase.name);
        Character c(parentCase.parentWorld);
        ASSERT_EQ(c.layer->GetJointMap().size(), 5u); // all constrained joints but the leg
        LayerPostureModel model = RefreshedModel(c);
        const auto& joints = model.Joints();
        ASSERT_EQ(joints.size(), 7u);
        const auto postures = Postures(c);
        for (size_t k = 0; k < postures.size(); ++k) {
            SCOPED_TRACE("posture " + std::to_string(k));
            const Math::MatMxN& posture = postures[k];
            if (AllFinite(posture)) {
                // The locals are the chain vector's; those may hold a zero of the other sign,
                // which no world product sees.
                JointMatrixMap locals;
                BuildLocalTransformsFromChainDOFVector(locals, c.tree.skel, posture, c.layer->GetJointMap());
                std::vector<Math::Mat4x4> chainWorlds;
                for (size_t slot = 0; slot < joints.size(); ++slot) {
                    const Math::Mat4x4 local = model.Local(slot, posture);
                    for (int i = 0; i < 16; ++i)
                        EXPECT_EQ(local.m[i], locals.at(joints[slot]).m[i]) << joints[slot]->GetName() << " element " << i;
                    const auto parent = std::find(joints.begin(), joints.end(), joints[slot]->GetParent());
                    chainWorlds.push_back(locals.at(joints[slot]).Multiply(
                        parent == joints.end() ? c.tree.skel->GetParentWorldTransform() : chainWorlds[parent - joints.begin()]));
                }
                std::vector<Math::Mat4x4> worlds;
                model.Worlds(posture, worlds);
                for (size_t slot = 0; slot < joints.size(); ++slot)
                    EXPECT_TRUE(SameBits(worlds[slot], chainWorlds[slot])) << joints[slot]->GetName();
            }
            const std::vector<Math::Mat4x4> plain = PlainWorlds(model, c.tree.skel->GetParentWorldTransform(), posture);
            std::vector<Math::Mat4x4> worlds;
            model.Worlds(posture, worlds);
            for (size_t slot = 0; slot < joints.size(); ++slot)
                EXPECT_TRUE(SameBits(worlds[slot], plain[slot])) << joints[slot]->GetName();

            std::vector<Math::Mat4x4> errorWorlds;
            LayerErrors parts;
            const double error = model.Error(posture, errorWorlds, &parts);
            const PlainErrors expected = ErrorsOf(*c.layer, joints, plain);
            EXPECT_TRUE(SameBits(error, expected.total)) << error << " " << expected.total;
            EXPECT_TRUE(SameBits(parts.position, expected.position));
            EXPECT_TRUE(SameBits(parts.orientation, expected.orientation));
            for (const auto& e : c.layer->GetEffectors()) {
                const size_t slot = std::find(joints.begin(), joints.end(), e->GetJoint()) - joints.begin();
                EXPECT_TRUE(SameBits(errorWorlds[slot], plain[slot])) << joints[slot]->GetName();
            }
        }
    }
}

// Worlds in two halves: the locals are Local's, and the worlds recomputed only below the
// locals that changed since the last posture (the others kept from it) are Worlds' bits. The
// halves refuse (and the caller takes Worlds) only where the affine products do not fit, as
// with a projective parent; with finite values under an affine parent they serve.
TEST(LayerPostureModel, WorldsOfTheChangedLocalsEqualWorldsBitForBit)
{
    for (const ParentCase& parentCase : ParentCases()) {
        SCOPED_TRACE(parentCase.name);
        Character c(parentCase.parentWorld);
        const LayerPostureModel model = RefreshedModel(c);
        const size_t count = model.JointCount();
        const bool affineParent = parentCase.parentWorld.m[3] == 0.0;
        std::vector<Math::MatMxN> postures = Postures(c);
        // Steps that move one joint-map joint only: the joints above and beside it keep their worlds.
        for (int row = 0; row < 3; ++row) {
            Math::MatMxN p = postures.front();
            p.Row(static_cast<uint32_t>(c.tree.Find("arm")->GetChainDOFIndex() + row))[0] += 0.3f;
            postures.push_back(p);
            postures.push_back(postures.front());
        }
        std::vector<Math::Mat4x4> locals, previousLocals, kept, expected;
        bool keptValid = false;
        for (size_t k = 0; k < postures.size(); ++k) {
            SCOPED_TRACE("posture " + std::to_string(k));
            const double guard = model.Locals(postures[k], locals);
            ASSERT_EQ(locals.size(), count);
            std::vector<char> recompute(count, 1);
            for (size_t slot = 0; slot < count; ++slot) {
                EXPECT_TRUE(SameBits(locals[slot], model.Local(slot, postures[k])));
                const int parent = model.ParentSlot(slot);
                if (keptValid)
                    recompute[slot] = !SameBits(locals[slot], previousLocals[slot]) || (parent >= 0 && recompute[static_cast<size_t>(parent)]);
            }
            model.Worlds(postures[k], expected);
            keptValid = model.WorldsFromLocals(locals, guard, recompute, kept);
            if (affineParent && AllFinite(postures[k]))
                EXPECT_TRUE(keptValid);
            if (!affineParent)
                EXPECT_FALSE(keptValid);
            if (keptValid)
                for (size_t slot = 0; slot < count; ++slot)
                    EXPECT_TRUE(SameBits(kept[slot], expected[slot])) << model.Joints()[slot]->GetName();
            previousLocals = locals;
        }
    }
}

// After a commit that writes only the joint-map joints, re-reading those joints (and the
// worlds below them) gives the same bits as a full refresh of a fresh model.
TEST(LayerPostureModel, RefreshOfTheJointMapEqualsAFullRefresh)
{
    for (const ParentCase& parentCase : ParentCases()) {
        SCOPED_TRACE(parentCase.name);
        Character c(parentCase.parentWorld);
        LayerPostureModel model = RefreshedModel(c);
        c.tree.skel->AssignChainDOFIndices(c.layer->GetJointMap());
        Math::MatMxN posed = c.tree.skel->GetDOFVectorForJointMap(c.layer->GetJointMap());
        for (uint32_t row = 0; row < posed.rows; ++row)
            posed.Row(row)[0] += 0.05f * static_cast<float>(row % 5) - 0.1f;
        c.tree.skel->SetDOFVectorForJointMap(posed, c.layer->GetJointMap());
        c.tree.skel->UpdateWorldTransforms();
        model.RefreshMappedFromSkeleton();
        LayerPostureModel fresh;
        fresh.Build(*c.layer, false);
        fresh.RefreshFromSkeleton();

        for (const Math::MatMxN& posture : {posed, Math::MatMxN(posed.rows, 1)}) {
            std::vector<Math::Mat4x4> worlds, freshWorlds;
            model.Worlds(posture, worlds);
            fresh.Worlds(posture, freshWorlds);
            for (size_t slot = 0; slot < worlds.size(); ++slot)
                EXPECT_TRUE(SameBits(worlds[slot], freshWorlds[slot])) << model.Joints()[slot]->GetName();
            std::vector<Math::Mat4x4> scratch;
            LayerErrors parts, freshParts;
            EXPECT_TRUE(SameBits(model.Error(posture, scratch, &parts), fresh.Error(posture, scratch, &freshParts)));
            EXPECT_TRUE(SameBits(parts.position, freshParts.position));
            EXPECT_TRUE(SameBits(parts.orientation, freshParts.orientation));
        }
    }
}

// A model refreshed from kept values recomposes only the locals whose values changed (bit for
// bit) and the worlds at and below them; whatever changed between two refreshes, it then
// measures every posture as a fresh model refreshed once from the second values does.
TEST(LayerPostureModel, ARefreshFromValuesAfterAnotherEqualsAFreshOne)
{
    struct Values {
        Math::Mat4x4 parent;
        std::vector<Math::Quaternion> rotations;
        std::vector<Math::Vec3> translations, scales;
    };
    struct Case {
        const char* name;
        std::function<void(Values&, const std::vector<JointPtr>&)> change;
        bool skeletonReadBetween = false;
    };
    const auto slotOf = [](const std::vector<JointPtr>& joints, const char* name) {
        return static_cast<size_t>(std::find_if(joints.begin(), joints.end(), [&](const JointPtr& j) { return j->GetName() == name; })
                                   - joints.begin());
    };
    const Case cases[] = {
        {"nothing", [](Values&, const std::vector<JointPtr>&) {}},
        {"the rotation of a joint outside the joint map, above the effectors' joint",
         [&](Values& v, const std::vector<JointPtr>& j) { v.rotations[slotOf(j, "neck")] = Math::Quaternion::FromEulerDegrees(5, 15, -20); }},
        {"the root's translation",
         [&](Values& v, const std::vector<JointPtr>& j) { v.translations[slotOf(j, "root")].x += 0.25; }},
        {"a scale of the arm", [&](Values& v, const std::vector<JointPtr>& j) { v.scales[slotOf(j, "arm")].y = 1.5; }},
        {"the sign of a zero", [&](Values& v, const std::vector<JointPtr>& j) { v.rotations[slotOf(j, "leg")].x = -0.0; }},
        {"the parent world", [](Values& v, const std::vector<JointPtr>&) { v.parent = ParentCases()[1].parentWorld; }},
        {"nothing, with a refresh from the skeleton between", [](Values&, const std::vector<JointPtr>&) {}, true},
    };
    // The whole character's layer poses every joint an effector needs; the hand reaching with
    // its arm alone needs the worlds of the root and spine as they stand.
    for (const bool armOnly : {false, true})
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SCOPED_TRACE(armOnly ? "the hand reaching with its arm alone" : "the whole character");
        Character c{Math::Mat4x4()};
        if (armOnly) {
            const auto reach = c.nodes[1]->GetPositionEffector();
            reach->SetJointChain({c.tree.joints[5], c.tree.joints[4]});
            c.layer = std::make_shared<SolutionLayer>(c.tree.skel, std::vector<std::shared_ptr<Effector>>{reach}, 0.0);
        }
        LayerPostureModel model;
        model.Build(*c.layer, false);
        const auto& joints = model.Joints();
        Values first;
        for (const auto& joint : joints) {
            first.rotations.push_back(joint->GetRotation());
            first.translations.push_back(joint->GetTranslation());
            first.scales.push_back(joint->GetScale());
        }
        first.rotations[slotOf(joints, "leg")].x = 0.0;
        Values second = first;
        testCase.change(second, joints);
        model.RefreshFromValues(first.parent, first.rotations, first.translations, first.scales);
        if (testCase.skeletonReadBetween) {
            c.tree.joints[2]->SetRotation(Math::Quaternion::FromEulerDegrees(30, 0, 10));
            model.RefreshFromSkeleton();
        }
        model.RefreshFromValues(second.parent, second.rotations, second.translations, second.scales);
        LayerPostureModel fresh;
        fresh.Build(*c.layer, false);
        fresh.RefreshFromValues(second.parent, second.rotations, second.translations, second.scales);
        // (The other postures hold rows of joints outside the arm-only joint map.)
        for (const Math::MatMxN& posture : armOnly ? RandomPostures(c) : Postures(c)) {
            std::vector<Math::Mat4x4> worlds, freshWorlds;
            model.Worlds(posture, worlds);
            fresh.Worlds(posture, freshWorlds);
            for (size_t slot = 0; slot < worlds.size(); ++slot)
                EXPECT_TRUE(SameBits(worlds[slot], freshWorlds[slot])) << joints[slot]->GetName();
            std::vector<Math::Mat4x4> scratch;
            LayerErrors parts, freshParts;
            EXPECT_TRUE(SameBits(model.Error(posture, scratch, &parts), fresh.Error(posture, scratch, &freshParts)));
            EXPECT_TRUE(SameBits(parts.position, freshParts.position));
            EXPECT_TRUE(SameBits(parts.orientation, freshParts.orientation));
        }
    }
}

// A refresh from the posture tables reads a frame's maps in their own order when they hold
// exactly the skeleton's joints, else joint by joint with the fallbacks (identity rotation, zero
// translation, unit scale): either way it equals a refresh from the values those lookups give.
TEST(LayerPostureModel, ARefreshFromTablesEqualsOneFromTheValuesItsLookupsGive)
{
    struct Case {
        const char* name;
        std::function<void(FrameRotations&, FrameTranslations&, FrameScales&, const std::vector<JointPtr>&)> change;
    };
    const auto foreign = std::make_shared<Skeleton::Joint>("foreign");
    const Case cases[] = {
        {"every joint in every map", [](FrameRotations&, FrameTranslations&, FrameScales&, const std::vector<JointPtr>&) {}},
        {"a scale missing",
         [](FrameRotations&, FrameTranslations&, FrameScales& s, const std::vector<JointPtr>& j) { s[0.0].erase(j[2]); }},
        {"a rotation missing, a foreign joint among the translations",
         [&](FrameRotations& r, FrameTranslations& t, FrameScales&, const std::vector<JointPtr>& j) {
             r[0.0].erase(j[1]);
             t[0.0][foreign] = Math::Vec3(1, 2, 3);
         }},
        {"a foreign joint in place of one", [&](FrameRotations& r, FrameTranslations&, FrameScales&, const std::vector<JointPtr>& j) {
             r[0.0].erase(j[4]);
             r[0.0][foreign] = Math::Quaternion::FromEulerDegrees(10, 20, 30);
         }},
        {"no scales at the frame", [](FrameRotations&, FrameTranslations&, FrameScales& s, const std::vector<JointPtr>&) { s.clear(); }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Character c{ParentCases()[1].parentWorld};
        LayerPostureModel model;
        model.Build(*c.layer, true);
        const auto& joints = model.Joints();
        FrameWorldTransforms worlds;
        FrameRotations rotations;
        FrameTranslations translations;
        FrameScales scales;
        for (const auto& joint : joints) {
            rotations[0.0][joint] = joint->GetRotation();
            translations[0.0][joint] = joint->GetTranslation();
            scales[0.0][joint] = joint->GetScale();
        }
        testCase.change(rotations, translations, scales, joints);
        c.layer->SetPostureTables(&worlds, &rotations, &translations, &scales, ParentCases()[1].parentWorld);
        std::vector<Math::Quaternion> q;
        std::vector<Math::Vec3> t, sc;
        for (const auto& joint : joints) {
            q.push_back(LookupAtFrame(&rotations, 0.0, joint, Math::Quaternion()));
            t.push_back(LookupAtFrame(&translations, 0.0, joint, Math::Vec3()));
            sc.push_back(LookupAtFrame(&scales, 0.0, joint, Math::Vec3(1.0, 1.0, 1.0)));
        }
        model.RefreshFromTables(*c.layer);
        LayerPostureModel fresh;
        fresh.Build(*c.layer, true);
        fresh.RefreshFromValues(ParentCases()[1].parentWorld, q, t, sc);
        for (const Math::MatMxN& posture : Postures(c)) {
            std::vector<Math::Mat4x4> got, want;
            model.Worlds(posture, got);
            fresh.Worlds(posture, want);
            for (size_t slot = 0; slot < got.size(); ++slot)
                EXPECT_TRUE(SameBits(got[slot], want[slot])) << joints[slot]->GetName();
        }
    }
}

// The frames of one trajectory share skeleton and joint map: a model that copies the layout of
// another frame's model, with its own goals, measures every posture as one built for its layer.
TEST(LayerPostureModel, AModelBuiltLikeAnotherFramesEqualsOneBuiltForItsOwnLayer)
{
    Character c(ParentCases()[1].parentWorld);
    c.tree.skel->AssignChainDOFIndices(c.layer->GetJointMap());
    const auto tasks = Testing::ActiveTasks(c.nodes);
    auto other = std::make_shared<SolutionLayer>(c.tree.skel, tasks, 4.0);
    EffectorGoalTable goals;
    for (const auto& task : tasks)
        goals[task.get()] = {Math::Vec3(-1.0, 2.5, 0.75), Math::Quaternion::FromEulerDegrees(-40, 10, 5).ToMat3x3()};
    other->SetGoals(goals);
    LayerPostureModel first;
    first.Build(*c.layer, false);
    ASSERT_TRUE(first.SharesLayoutWith(*other));

    LayerPostureModel like, own;
    like.BuildLike(first, *other, false);
    own.Build(*other, false);
    EXPECT_TRUE(like.IsBuiltFor(*other));
    like.RefreshFromSkeleton();
    own.RefreshFromSkeleton();
    for (const Math::MatMxN& posture : Postures(c)) {
        std::vector<Math::Mat4x4> worlds, ownWorlds;
        LayerErrors parts, ownParts;
        EXPECT_TRUE(SameBits(like.Error(posture, worlds, &parts), own.Error(posture, ownWorlds, &ownParts)));
        EXPECT_TRUE(SameBits(parts.position, ownParts.position));
        EXPECT_TRUE(SameBits(parts.orientation, ownParts.orientation));
        like.Worlds(posture, worlds);
        own.Worlds(posture, ownWorlds);
        for (size_t slot = 0; slot < worlds.size(); ++slot)
            EXPECT_TRUE(SameBits(worlds[slot], ownWorlds[slot])) << like.Joints()[slot]->GetName();
    }
    // (A layer lays out its joints when it is made: this one last.)
    const auto reachOnly = std::make_shared<SolutionLayer>(c.tree.skel, std::vector<std::shared_ptr<Effector>>{tasks.back()}, 0.0);
    EXPECT_FALSE(first.SharesLayoutWith(*reachOnly)) << "another joint map";
}

bool Near(const Math::Mat4x4& a, const Math::Mat4x4& b)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::abs(a.m[i] - b.m[i]) <= 1e-12 * (1.0 + std::abs(b.m[i]))))
            return false;
    return true;
}

// A model advanced to a posture stands where a model refreshed from a skeleton posed so stands,
// up to the last bits of the rotation products: the same worlds and errors for any posture
// tried next, and the same distance to the eye. Only for joints whose orient matrix carries no
// translation: the skeleton poses those otherwise, and the model says so.
TEST(LayerPostureModel, AdvancingToAPostureEqualsRefreshingFromASkeletonPosedSo)
{
    const Math::Vec3 eye(0.0, 1.5, 10.0);
    for (const ParentCase& parentCase : ParentCases()) {
        SCOPED_TRACE(parentCase.name);
        Character c(parentCase.parentWorld);
        LayerPostureModel advanced;
        advanced.Build(*c.layer, false);
        advanced.RefreshFromSkeleton();
        EXPECT_FALSE(advanced.AdvancesLikeTheSkeleton()) << "the head's orient has a translation";
        c.tree.Find("head")->GetAnatomicalJoint()->SetOrientMatrix(Orient(-15, 0, 30));
        c.tree.skel->UpdateWorldTransforms();
        advanced.Build(*c.layer, false);
        advanced.RefreshFromSkeleton();
        EXPECT_TRUE(advanced.AdvancesLikeTheSkeleton());
        for (const Math::MatMxN& posture : RandomPostures(c)) {
            advanced.AdvanceTo(posture);
            c.tree.skel->SetDOFVectorForJointMap(posture, c.layer->GetJointMap());
            c.tree.skel->UpdateWorldTransforms();
            LayerPostureModel fresh;
            fresh.Build(*c.layer, false);
            fresh.RefreshFromSkeleton();
            EXPECT_NEAR(advanced.NearestPositionEffector(eye), fresh.NearestPositionEffector(eye), 1e-12);
            EXPECT_TRUE(SameBits(PositionToleranceAt(fresh.NearestPositionEffector(eye)), PositionTolerance(*c.layer, eye)));
            for (const Math::MatMxN& next : {posture, RandomPostures(c)[3]}) {
                std::vector<Math::Mat4x4> worlds, freshWorlds;
                LayerErrors parts, freshParts;
                EXPECT_NEAR(advanced.Error(next, worlds, &parts), fresh.Error(next, freshWorlds, &freshParts), 1e-12);
                EXPECT_NEAR(parts.position, freshParts.position, 1e-12);
                EXPECT_NEAR(parts.orientation, freshParts.orientation, 1e-12);
                advanced.Worlds(next, worlds);
                fresh.Worlds(next, freshWorlds);
                for (size_t slot = 0; slot < worlds.size(); ++slot)
                    EXPECT_TRUE(Near(worlds[slot], freshWorlds[slot])) << advanced.Joints()[slot]->GetName();
            }
        }
    }
}

// The Jacobian columns and task rows the model writes for its base posture are those the
// effectors write from the live skeleton in that posture (up to the float rounding of the
// rotation vectors the skeleton keeps in double): position and orientation effectors, an
// offset, a six-DOF root, rotated orients and axes, an orient with a translation, scales.
TEST(LayerPostureModel, EffectorRowsEqualThoseOfTheLiveSkeleton)
{
    for (const ParentCase& parentCase : ParentCases()) {
        SCOPED_TRACE(parentCase.name);
        Character c(parentCase.parentWorld);
        for (const Math::MatMxN& posture : RandomPostures(c)) {
            c.tree.skel->SetDOFVectorForJointMap(posture, c.layer->GetJointMap());
            c.tree.skel->UpdateWorldTransforms();
            LayerPostureModel model = RefreshedModel(c);
            ASSERT_TRUE(model.PrepareEffectorRows());
            const Math::MatMxN base = c.tree.skel->GetDOFVectorForJointMap(c.layer->GetJointMap());
            for (const auto& priority : c.layer->GetPriorityLayers()) {
                priority->ComputeJacobianAndTask();
                const Math::MatMxN liveJacobian = priority->GetJacobian();
                const Math::MatMxN liveTask = priority->GetTask();
                std::vector<double> liveNorms;
                for (const auto& e : priority->GetEffectors())
                    liveNorms.push_back(e->GetErrorNorm());
                priority->GetJacobian().SetZero();
                priority->GetTask().SetZero();
                size_t k = 0;
                priority->ComputeJacobianAndTaskWith([&](Effector& e, Math::MatMxN& jacobian, Math::MatMxN& task, const EffectorGoal& goal) {
                    double norm = -1.0;
                    EXPECT_TRUE(model.WriteEffectorRows(e, goal, base, jacobian, task, norm));
                    EXPECT_NEAR(norm, liveNorms[k++], 1e-9);
                    return norm;
                });
                const Math::MatMxN& jacobian = priority->GetJacobian();
                ASSERT_EQ(jacobian.ElementCount(), liveJacobian.ElementCount());
                for (uint64_t i = 0; i < jacobian.ElementCount(); ++i)
                    EXPECT_NEAR(jacobian.data[i], liveJacobian.data[i], 2e-5 * (1.0 + std::abs(liveJacobian.data[i]))) << "element " << i;
                for (uint64_t i = 0; i < liveTask.ElementCount(); ++i)
                    EXPECT_NEAR(priority->GetTask().data[i], liveTask.data[i], 1e-6 * (1.0 + std::abs(liveTask.data[i]))) << "row " << i;
            }
        }
    }
}

// Only the effectors of the model's own layer are served: another layer's effector is refused,
// its columns and rows left to the caller.
TEST(LayerPostureModel, EffectorRowsServeOnlyTheLayersOwnEffectors)
{
    Character c{Math::Mat4x4()};
    const auto tasks = c.layer->GetEffectors();
    const auto reachOnly = std::make_shared<SolutionLayer>(c.tree.skel, std::vector<std::shared_ptr<Effector>>{tasks.back()}, 0.0);
    LayerPostureModel model;
    model.Build(*reachOnly, false);
    model.RefreshFromSkeleton();
    EXPECT_TRUE(model.PrepareEffectorRows());
    Math::MatMxN jacobian(c.layer->GetDofCount(), 6), task(6, 1);
    double norm = 0.0;
    EXPECT_FALSE(model.WriteEffectorRows(*tasks.front(), {}, Math::MatMxN(reachOnly->GetDofCount(), 1), jacobian, task, norm));
    EXPECT_TRUE(model.WriteEffectorRows(*tasks.back(), {}, Math::MatMxN(reachOnly->GetDofCount(), 1), jacobian, task, norm));
}

// For every parent case, start posture (Postures) and mask of the DOFs that vary (nothing, the
// moving joint's first dofs, every other DOF, all): the model, the row of the start's values,
// and perRow candidates with random values where the mask varies, handed to check together.
void ForEachRow(const char* moving, int dofsMoving, int perRow, unsigned seed,
                const std::function<void(const Character&, const LayerPostureModel&, const LayerPostureModel::SharedRow&,
                                         const std::vector<Math::MatMxN>&)>& check)
{
    for (const ParentCase& parentCase : ParentCases()) {
        SCOPED_TRACE(parentCase.name);
        Character c(parentCase.parentWorld);
        LayerPostureModel model = RefreshedModel(c);
        const std::vector<Math::MatMxN> starts = Postures(c);
        const uint32_t dofs = starts.front().rows;
        const int first = c.tree.Find(moving)->GetChainDOFIndex();
        std::vector<std::vector<char>> masks(4, std::vector<char>(dofs, 0));
        for (uint32_t d = 0; d < dofs; ++d) {
            masks[1][d] = static_cast<int>(d) >= first && static_cast<int>(d) < first + dofsMoving;
            masks[2][d] = d % 2;
            masks[3][d] = 1;
        }
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> step(-0.5f, 0.5f);
        for (size_t s = 0; s < starts.size(); ++s) {
            Math::MatMxN shared = starts[s];
            for (uint32_t d = 0; d < dofs; ++d)
                shared.Row(d)[0] += 0.0f;
            for (size_t m = 0; m < masks.size(); ++m) {
                SCOPED_TRACE("start " + std::to_string(s) + ", mask " + std::to_string(m));
                LayerPostureModel::SharedRow row;
                model.ShareRow(shared, masks[m], row);
                std::vector<Math::MatMxN> candidates;
                for (int k = 0; k < perRow; ++k) {
                    Math::MatMxN candidate = shared;
                    for (uint32_t d = 0; d < dofs; ++d)
                        if (masks[m][d])
                            candidate.Row(d)[0] = starts[(s + static_cast<size_t>(k)) % starts.size()].Row(d)[0] + step(random);
                    candidates.push_back(candidate);
                }
                check(c, model, row, candidates);
            }
        }
    }
}

// The same, each candidate handed to check alone.
void ForEachRowCandidate(const char* moving, int dofsMoving, int perRow, unsigned seed,
                         const std::function<void(const Character&, const LayerPostureModel&, const LayerPostureModel::SharedRow&,
                                                  const Math::MatMxN&)>& check)
{
    ForEachRow(moving, dofsMoving, perRow, seed, [&](const Character& c, const LayerPostureModel& model, const LayerPostureModel::SharedRow& row,
                                                      const std::vector<Math::MatMxN>& candidates) {
        for (const Math::MatMxN& candidate : candidates)
            check(c, model, row, candidate);
    });
}

// Bounds relative to a plain error e, as the searches set them.
std::vector<std::pair<const char*, std::function<double(double)>>> BoundsAround()
{
    const double inf = std::numeric_limits<double>::infinity();
    return {
        {"none", [inf](double) { return inf; }},
        {"e", [](double e) { return e; }},
        {"just below e", [inf](double e) { return std::nextafter(e, -inf); }},
        {"just above e", [inf](double e) { return std::nextafter(e, inf); }},
        {"e / 2", [](double e) { return e / 2; }},
        {"2 e", [](double e) { return 2 * e; }},
        {"zero", [](double) { return 0.0; }},
        {"NaN", [](double) { return std::numeric_limits<double>::quiet_NaN(); }},
    };
}

// error measured against bound for a candidate whose plain error and parts are plain and
// plainParts: below the bound the very bits, else not below it. Counts the results that
// differ from the plain error (measures stopped early) into stopped.
void ExpectBoundedResult(double error, const LayerErrors& parts, double plain, const LayerErrors& plainParts, double bound, int& stopped)
{
    if (plain < bound) {
        EXPECT_TRUE(SameBits(error, plain));
        EXPECT_TRUE(SameBits(parts.position, plainParts.position));
        EXPECT_TRUE(SameBits(parts.orientation, plainParts.orientation));
    } else {
        EXPECT_FALSE(error < bound) << error << " against " << bound;
        stopped += !SameBits(error, plain);
    }
}

// A row of candidates that share the values of some DOFs: the error of each, taken with what
// the row shares, has the very bits of its plain error, whatever varies (nothing, the root,
// every other DOF, all), also when the shared or the varying values are not finite.
TEST(LayerPostureModel, ACandidateOfASharedRowHasTheBitsOfItsPlainError)
{
    ForEachRowCandidate("root", 6, 4, 5, [](const Character& c, const LayerPostureModel& model, const LayerPostureModel::SharedRow& row,
                                            const Math::MatMxN& candidate) {
        std::vector<Math::Mat4x4> worlds, plainWorlds;
        LayerErrors parts, plainParts;
        EXPECT_TRUE(SameBits(model.Error(candidate, row, worlds, &parts), model.Error(candidate, plainWorlds, &plainParts)));
        EXPECT_TRUE(SameBits(parts.position, plainParts.position));
        EXPECT_TRUE(SameBits(parts.orientation, plainParts.orientation));
        for (const auto& e : c.layer->GetEffectors()) {
            const size_t slot = std::find(model.Joints().begin(), model.Joints().end(), e->GetJoint()) - model.Joints().begin();
            EXPECT_TRUE(SameBits(worlds[slot], plainWorlds[slot])) << model.Joints()[slot]->GetName();
        }
    });
}

// A candidate measured against a bound (as a search measures one that must beat the best so
// far): below the bound its error and parts keep the bits of its plain error; at or above it
// (or NaN) the result is never below the bound, and some of those stop before the last goal.
TEST(LayerPostureModel, ACandidateMeasuredAgainstABoundIsExactBelowItAndNeverBelowItOtherwise)
{
    int stopped = 0;
    ForEachRowCandidate("hand", 3, 3, 9, [&](const Character&, const LayerPostureModel& model, const LayerPostureModel::SharedRow& row,
                                             const Math::MatMxN& candidate) {
        std::vector<Math::Mat4x4> plainWorlds;
        LayerErrors plainParts;
        const double plain = model.Error(candidate, plainWorlds, &plainParts);
        for (const auto& [name, boundOf] : BoundsAround()) {
            SCOPED_TRACE(std::string("bound ") + name);
            const double bound = boundOf(plain);
            std::vector<Math::Mat4x4> worlds;
            LayerErrors parts;
            ExpectBoundedResult(model.Error(candidate, row, worlds, &parts, bound), parts, plain, plainParts, bound, stopped);
        }
    });
    EXPECT_GT(stopped, 0) << "no measure stopped early";
}

// One to four candidates of a row measured together, some of them non-finite: each result as
// the candidate's own measure against the same bound (exact below it, never below it else).
TEST(LayerPostureModel, CandidatesMeasuredTogetherKeepTheBitsOfEachAlone)
{
    int stopped = 0;
    ForEachRow("hand", 3, 4, 13, [&](const Character&, const LayerPostureModel& model, const LayerPostureModel::SharedRow& row,
                                     const std::vector<Math::MatMxN>& candidates) {
        std::vector<Math::Mat4x4> plainWorlds;
        std::vector<double> plain;
        std::vector<LayerErrors> plainParts(candidates.size());
        for (size_t k = 0; k < candidates.size(); ++k)
            plain.push_back(model.Error(candidates[k], plainWorlds, &plainParts[k]));
        for (const auto& [name, boundOf] : BoundsAround()) {
            // The batch's bound from its first candidate's error.
            const double bound = boundOf(plain.front());
            for (int count = 1; count <= LayerPostureModel::kLanes; ++count) {
                SCOPED_TRACE(std::string("bound ") + name + ", " + std::to_string(count) + " together");
                const Math::MatMxN* postures[LayerPostureModel::kLanes];
                LayerErrors parts[LayerPostureModel::kLanes];
                LayerErrors* partsOf[LayerPostureModel::kLanes];
                for (int l = 0; l < count; ++l) {
                    postures[l] = &candidates[static_cast<size_t>(l)];
                    partsOf[l] = &parts[l];
                }
                double errors[LayerPostureModel::kLanes];
                LayerPostureModel::LaneScratch scratch;
                model.Errors(postures, count, row, bound, scratch, errors, partsOf);
                for (int l = 0; l < count; ++l)
                    ExpectBoundedResult(errors[l], parts[l], plain[static_cast<size_t>(l)], plainParts[static_cast<size_t>(l)], bound, stopped);
            }
        }
    });
    EXPECT_GT(stopped, 0) << "no measure stopped early";
}

// Worlds whose translation rows are finite but so large that their sum overflows (a parent far
// out on two axes): a shared row's candidates keep the bits of their plain errors and worlds,
// which the plain evaluation reaches by the full products.
TEST(LayerPostureModel, ACandidateFarOutHasTheBitsOfItsPlainError)
{
    Math::Mat4x4 farOut;
    farOut.Row(3)[0] = 1.0e308;
    farOut.Row(3)[1] = 1.0e308;
    Character c(farOut);
    LayerPostureModel model = RefreshedModel(c);
    const std::vector<Math::MatMxN> postures = RandomPostures(c);
    const std::vector<char> all(postures.front().rows, 1);
    LayerPostureModel::SharedRow row;
    model.ShareRow(postures.front(), all, row);
    for (size_t k = 0; k < postures.size(); ++k) {
        SCOPED_TRACE("posture " + std::to_string(k));
        std::vector<Math::Mat4x4> worlds, plainWorlds;
        LayerErrors parts, plainParts;
        EXPECT_TRUE(SameBits(model.Error(postures[k], row, worlds, &parts), model.Error(postures[k], plainWorlds, &plainParts)));
        EXPECT_TRUE(SameBits(parts.position, plainParts.position));
        EXPECT_TRUE(SameBits(parts.orientation, plainParts.orientation));
        for (const auto& e : c.layer->GetEffectors()) {
            const size_t slot = std::find(model.Joints().begin(), model.Joints().end(), e->GetJoint()) - model.Joints().begin();
            EXPECT_TRUE(std::isfinite(worlds[slot].m[12]) && std::isfinite(worlds[slot].m[13]));
            EXPECT_TRUE(SameBits(worlds[slot], plainWorlds[slot])) << model.Joints()[slot]->GetName();
        }
    }
}

// The model keeps the base worlds of the goals' joints and their ancestors only. A joint no goal
// reads (the leg) whose world overflows must change nothing of what the model gives: worlds,
// errors, a shared row's candidates and effector rows keep the bits of a plain recompute.
TEST(LayerPostureModel, AJointNoGoalReadsChangesNothingWhateverItsWorld)
{
    for (const ParentCase& parentCase : ParentCases()) {
        SCOPED_TRACE(parentCase.name);
        Character c(parentCase.parentWorld);
        const auto leg = c.tree.Find("leg");
        leg->SetTranslation(Math::Vec3(1.7e308, 1.7e308, 1.7e308));
        leg->RebuildLocal();
        c.tree.skel->UpdateWorldTransforms();
        LayerPostureModel model = RefreshedModel(c);
        ASSERT_TRUE(model.PrepareEffectorRows());
        const auto& joints = model.Joints();
        const size_t legSlot = std::find(joints.begin(), joints.end(), leg) - joints.begin();
        const std::vector<char> all(c.layer->GetDofCount(), 1);
        const auto overflows = [](const Math::Mat4x4& world) {
            return !(std::isfinite(world.m[12]) && std::isfinite(world.m[13]) && std::isfinite(world.m[14]));
        };
        ASSERT_TRUE(overflows(leg->GetWorldTransform())) << "the leg's base world overflows";
        for (const Math::MatMxN& posture : Postures(c)) {
            const std::vector<Math::Mat4x4> plain = PlainWorlds(model, c.tree.skel->GetParentWorldTransform(), posture);
            std::vector<Math::Mat4x4> worlds;
            model.Worlds(posture, worlds);
            for (size_t slot = 0; slot < joints.size(); ++slot)
                EXPECT_TRUE(SameBits(worlds[slot], plain[slot])) << joints[slot]->GetName();
            const PlainErrors expected = ErrorsOf(*c.layer, joints, plain);
            LayerErrors parts;
            EXPECT_TRUE(SameBits(model.Error(posture, worlds, &parts), expected.total));
            EXPECT_TRUE(SameBits(parts.position, expected.position));
            EXPECT_TRUE(SameBits(parts.orientation, expected.orientation));
            LayerPostureModel::SharedRow row;
            model.ShareRow(posture, all, row);
            EXPECT_TRUE(SameBits(model.Error(posture, row, worlds, &parts), expected.total));
        }
        // The rows of a model whose unread world is an ordinary one.
        leg->SetTranslation(Math::Vec3(-0.3, -1.0, 0.0));
        leg->RebuildLocal();
        c.tree.skel->UpdateWorldTransforms();
        LayerPostureModel ordinary = RefreshedModel(c);
        ASSERT_TRUE(ordinary.PrepareEffectorRows());
        const Math::MatMxN base = c.tree.skel->GetDOFVectorForJointMap(c.layer->GetJointMap());
        for (const auto& priority : c.layer->GetPriorityLayers()) {
            for (const auto& e : priority->GetEffectors()) {
                Math::MatMxN jacobian(base.rows, 6), task(6, 1), ordinaryJacobian(base.rows, 6), ordinaryTask(6, 1);
                double norm = 0.0, ordinaryNorm = 0.0;
                ASSERT_TRUE(model.WriteEffectorRows(*e, {}, base, jacobian, task, norm));
                ASSERT_TRUE(ordinary.WriteEffectorRows(*e, {}, base, ordinaryJacobian, ordinaryTask, ordinaryNorm));
                EXPECT_TRUE(SameBits(norm, ordinaryNorm));
                EXPECT_EQ(std::memcmp(jacobian.data, ordinaryJacobian.data, sizeof(float) * jacobian.ElementCount()), 0);
                EXPECT_EQ(std::memcmp(task.data, ordinaryTask.data, sizeof(float) * task.ElementCount()), 0);
            }
        }
    }
}

// Effectors whose chains share joints (the head's and the hand's share the root and the spine)
// share those joints' frames: the rows each writes have the bits of rows written by a model
// that served no effector before, on the same base and after the base moved (a refresh), also
// for values other than the base's.
TEST(LayerPostureModel, EffectorRowsOfSharedChainJointsHaveTheBitsOfRowsWrittenAlone)
{
    for (const ParentCase& parentCase : ParentCases()) {
        SCOPED_TRACE(parentCase.name);
        Character c(parentCase.parentWorld);
        const std::vector<Math::MatMxN> postures = RandomPostures(c);
        LayerPostureModel shared = RefreshedModel(c);
        ASSERT_TRUE(shared.PrepareEffectorRows());
        const auto effectors = c.layer->GetEffectors();
        ASSERT_EQ(effectors.size(), 3u);
        for (size_t k = 0; k + 1 < postures.size(); ++k) {
            SCOPED_TRACE("posture " + std::to_string(k));
            // Each model advanced to posture k; the rows for its values and for the next one's.
            shared.AdvanceTo(postures[k]);
            for (const Math::MatMxN* values : {&postures[k], &postures[k + 1], &postures[k]}) {
                for (const auto& e : effectors) {
                    LayerPostureModel alone = RefreshedModel(c);
                    ASSERT_TRUE(alone.PrepareEffectorRows());
                    alone.AdvanceTo(postures[k]);
                    Math::MatMxN jacobian(values->rows, 9), task(9, 1), aloneJacobian(values->rows, 9), aloneTask(9, 1);
                    double norm = 0.0, aloneNorm = 0.0;
                    ASSERT_TRUE(shared.WriteEffectorRows(*e, {}, *values, jacobian, task, norm));
                    ASSERT_TRUE(alone.WriteEffectorRows(*e, {}, *values, aloneJacobian, aloneTask, aloneNorm));
                    EXPECT_TRUE(SameBits(norm, aloneNorm));
                    EXPECT_EQ(std::memcmp(jacobian.data, aloneJacobian.data, sizeof(float) * jacobian.ElementCount()), 0);
                    EXPECT_EQ(std::memcmp(task.data, aloneTask.data, sizeof(float) * task.ElementCount()), 0);
                }
            }
        }
    }
}

} // namespace
} // namespace TAVO::IKSolver

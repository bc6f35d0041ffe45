#include "ik/solvers/LayerPostureModel.h"

#include "core/objectmodel/ik/Effector.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "ik/postures/JointChainMatrices.h"
#include "ik/solvers/AffineProduct.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <ranges>
#include <span>
#include <unordered_map>

namespace TAVO::IKSolver {

namespace {

const Math::Vec3 kUnitScale(1.0, 1.0, 1.0);

bool IsFinite(const Math::Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFinite(const Math::Mat3x3& m)
{
    return std::all_of(std::begin(m.m), std::end(m.m), [](double e) { return std::isfinite(e); });
}

// Bit for bit, so that -0 and +0 or two NaNs of other payloads count as different inputs. Word
// by word: a call of memcmp costs more than the compare for these few doubles.
template <class T>
bool SameBits(const T& a, const T& b)
{
    static_assert(sizeof(T) % sizeof(uint64_t) == 0);
    constexpr size_t words = sizeof(T) / sizeof(uint64_t);
    uint64_t x[words], y[words];
    std::memcpy(x, &a, sizeof(T));
    std::memcpy(y, &b, sizeof(T));
    uint64_t differ = 0;
    for (size_t k = 0; k < words; ++k)
        differ |= x[k] ^ y[k];
    return differ == 0;
}

// Per slot, the value map holds for its joint, else fallback: the map walked side by side with
// slotsByJoint when it holds exactly those joints (a frame's table usually does), else looked up.
template <class Value>
void ValuesBySlot(const std::map<JointPtr, Value>* map, const std::vector<JointPtr>& joints, const std::vector<int>& slotsByJoint,
                  const Value& fallback, std::vector<Value>& out)
{
    out.resize(joints.size());
    if (map && map->size() == slotsByJoint.size()) {
        auto entry = map->begin();
        size_t k = 0;
        for (; k < slotsByJoint.size() && entry->first == joints[slotsByJoint[k]]; ++k, ++entry)
            out[slotsByJoint[k]] = entry->second;
        if (k == slotsByJoint.size())
            return;
    }
    for (size_t i = 0; i < joints.size(); ++i)
        out[i] = LookupOr(map, joints[i], fallback);
}

// a x b for 3 x 3 matrices given by their elements a(row, col) and b(row, col) (so that a
// transpose is only an index order), with Mat3x3::Multiply's operations: each element summed
// from +0.0 in k order.
template <class A, class B>
Math::Mat3x3 Product3(A&& a, B&& b)
{
    Math::Mat3x3 product;
#pragma GCC unroll 3
    for (int row = 0; row < 3; ++row)
#pragma GCC unroll 3
        for (int col = 0; col < 3; ++col) {
            double sum = 0.0;
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k)
                sum += a(row, k) * b(k, col);
            product.m[3 * row + col] = sum;
        }
    return product;
}

bool IsIdentity(const Math::Mat3x3& m)
{
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            if (m.Row(row)[col] != (row == col ? 1.0 : 0.0))
                return false;
    return true;
}

} // namespace

void LayerPostureModel::ReadAxes(MappedJoint& m)
{
    m.axes = m.constraint->GetLocalAxisOfRotation();
    m.axesRead = true;
    m.identityAxes = IsIdentity(m.axes);
    m.finiteFrames = IsFinite(m.orient) && IsFinite(m.axes);
}

void LayerPostureModel::AddJoint(const JointPtr& joint, int parentSlot)
{
    const int slot = static_cast<int>(joints.size());
    joints.push_back(joint);
    parents.push_back(parentSlot);
    for (const auto& child : joint->GetChildren())
        if (auto childJoint = std::dynamic_pointer_cast<Skeleton::Joint>(child))
            AddJoint(childJoint, slot);
}

void LayerPostureModel::Build(const SolutionLayer& layer, bool goalsAtFrame)
{
    source = &layer;
    effectorRows.clear();
    chainFrames.clear();
    servesEffectorRows = false;
    const auto skel = layer.GetSkeleton();
    skeleton = skel.get();
    joints.clear();
    parents.clear();
    mapped.clear();
    if (skel && skel->GetRoot())
        AddJoint(skel->GetRoot(), -1);
    baseLocals.assign(joints.size(), Math::Mat4x4());
    // Unknown until a refresh computes them: the plain products meanwhile.
    localAffine.assign(joints.size(), 0);
    worldAffine.assign(joints.size(), 0);
    composedValid = false;
    slotsByJoint.resize(joints.size());
    for (size_t i = 0; i < joints.size(); ++i)
        slotsByJoint[i] = static_cast<int>(i);
    std::sort(slotsByJoint.begin(), slotsByJoint.end(), [&](int a, int b) { return joints[a] < joints[b]; });

    std::unordered_map<const Skeleton::Joint*, int> slotOf;
    for (size_t i = 0; i < joints.size(); ++i)
        slotOf.emplace(joints[i].get(), static_cast<int>(i));
    mappedIndex.assign(joints.size(), -1);
    for (const auto& joint : layer.GetJointMap()) {
        const auto it = slotOf.find(joint.get());
        const auto constraint = joint->GetAnatomicalJoint();
        if (it == slotOf.end() || !constraint)
            continue;
        MappedJoint m;
        m.chainIndex = joint->GetChainDOFIndex();
        m.constraint = constraint.get();
        m.sixDOF = constraint->GetAnatomicalType() == static_cast<int>(Skeleton::AnatomicalType::SixDOF);
        const Math::Mat4x4& o = constraint->GetOrientMatrix();
        m.pureOrient = o.Row(0)[3] == 0.0 && o.Row(1)[3] == 0.0 && o.Row(2)[3] == 0.0 && o.Row(3)[0] == 0.0
                       && o.Row(3)[1] == 0.0 && o.Row(3)[2] == 0.0 && o.Row(3)[3] == 1.0;
        m.orient = o.ToMat3x3();
        m.identityOrient = IsIdentity(m.orient);
        ReadAxes(m);
        mappedIndex[it->second] = static_cast<int>(mapped.size());
        mapped.push_back(m);
    }
    TakeGoals(layer, goalsAtFrame, [&](const Skeleton::Joint* joint) {
        const auto it = slotOf.find(joint);
        return it == slotOf.end() ? -1 : it->second;
    });
}

bool LayerPostureModel::SharesLayoutWith(const SolutionLayer& layer) const
{
    return source && skeleton && skeleton == layer.GetSkeleton().get() && source->GetJointMap() == layer.GetJointMap();
}

void LayerPostureModel::BuildLike(const LayerPostureModel& model, const SolutionLayer& layer, bool goalsAtFrame)
{
    source = &layer;
    effectorRows.clear();
    chainFrames.clear();
    servesEffectorRows = false;
    skeleton = model.skeleton;
    joints = model.joints;
    parents = model.parents;
    mappedIndex = model.mappedIndex;
    mapped = model.mapped;
    slotsByJoint = model.slotsByJoint;
    baseLocals.assign(joints.size(), Math::Mat4x4());
    // Unknown until a refresh computes them: the plain products meanwhile.
    localAffine.assign(joints.size(), 0);
    worldAffine.assign(joints.size(), 0);
    composedValid = false;
    // A few effectors: a scan of the slots costs less than a table of them.
    TakeGoals(layer, goalsAtFrame, [&](const Skeleton::Joint* joint) {
        const auto it = std::find_if(joints.begin(), joints.end(), [joint](const JointPtr& j) { return j.get() == joint; });
        return it == joints.end() ? -1 : static_cast<int>(it - joints.begin());
    });
}

template <class SlotOf>
void LayerPostureModel::TakeGoals(const SolutionLayer& layer, bool goalsAtFrame, SlotOf&& slotOf)
{
    frameRows = goalsAtFrame;
    goals.clear();
    for (const auto& e : layer.GetEffectors()) {
        Goal goal;
        goal.effector = e.get();
        goal.weight = e->GetWeight();
        if (e->GetJoint())
            goal.slot = slotOf(e->GetJoint().get());
        if (const auto* p = dynamic_cast<const PositionEffector*>(e.get())) {
            goal.offset = p->GetOffset();
            goal.point = layer.GoalOf(*p, goalsAtFrame).position;
        } else if (dynamic_cast<const OrientationEffector*>(e.get())) {
            goal.position = false;
            goal.rotation = layer.GoalOf(*e, goalsAtFrame).rotation;
        } else {
            continue;
        }
        goals.push_back(goal);
    }
    FindMovedSlots();
}

void LayerPostureModel::FindMovedSlots()
{
    std::vector<char>& needed = worldRead;
    needed.assign(joints.size(), 0);
    for (const Goal& goal : goals)
        for (int slot = goal.slot; slot >= 0 && !needed[slot]; slot = parents[slot])
            needed[slot] = 1;
    moved.assign(joints.size(), 0);
    movedSlots.clear();
    for (size_t i = 0; i < joints.size(); ++i) {
        const bool posed = mappedIndex[i] >= 0 || (parents[i] >= 0 && moved[parents[i]]);
        if (needed[i] && posed) {
            moved[i] = 1;
            movedSlots.push_back(static_cast<int>(i));
        }
    }
}

void LayerPostureModel::FinishRefresh()
{
    baseWorlds.resize(joints.size());
    changed.assign(joints.size(), 1);
    FinishChangedRefresh();
}

void LayerPostureModel::FinishChangedRefresh()
{
    // Slots come parents first: a world is recomputed when its local or its parent's world
    // changed, and only where it is read (a goal's joint or an ancestor of one: the base worlds
    // of the other joints are never read). Where both factors are finite and affine, the affine
    // product gives Multiply's bits for a third of its products (AffineProduct.h).
    const size_t count = joints.size();
    localAffine.resize(count, 0);
    worldAffine.resize(count, 0);
    const bool parentAffine = IsFiniteAffine(parentWorld);
    for (size_t i = 0; i < count; ++i) {
        const int parent = parents[i];
        if (parent >= 0 && changed[parent])
            changed[i] = 1;
        if (!changed[i])
            continue;
        localAffine[i] = IsFiniteAffine(baseLocals[i]);
        if (!worldRead[i]) {
            worldAffine[i] = 1;
            continue;
        }
        const Math::Mat4x4& parentOf = parent < 0 ? parentWorld : baseWorlds[parent];
        if (localAffine[i] && (parent < 0 ? parentAffine : worldAffine[parent]))
            AffineProduct(baseLocals[i].m, parentOf.m, baseWorlds[i].m);
        else
            baseWorlds[i] = baseLocals[i].Multiply(parentOf);
        worldAffine[i] = IsFiniteAffine(baseWorlds[i]);
    }
    CheckAffine(parentAffine);
    // A new base: the chain frames made on the old one are dropped (0 marks none).
    if (++baseGeneration == 0)
        baseGeneration = 1;
}

void LayerPostureModel::RefreshMappedFromSkeleton()
{
    if (baseWorlds.size() != joints.size()) {
        RefreshFromSkeleton();
        return;
    }
    RenewMappedLocals([this](size_t slot) { ReadJoint(slot); });
}

template <class Renew>
void LayerPostureModel::RenewMappedLocals(Renew&& renew)
{
    composedValid = false;
    changed.assign(joints.size(), 0);
    for (size_t i = 0; i < joints.size(); ++i) {
        if (mappedIndex[i] < 0)
            continue;
        renew(i);
        changed[i] = 1;
    }
    FinishChangedRefresh();
}

void LayerPostureModel::CheckAffine(bool parentAffine)
{
    affine = parentAffine;
    for (size_t i = 0; i < joints.size(); ++i)
        affine = affine && localAffine[i] && worldAffine[i];
    for (MappedJoint& m : mapped) {
        // Axes as they were read last keep what was found of them.
        if (!m.axesRead || !SameBits(m.axes, m.constraint->GetLocalAxisOfRotation()))
            ReadAxes(m);
        affine = affine && m.finiteFrames && IsFinite(m.scale) && IsFinite(m.translation)
                 && (m.pureOrient || IsFiniteAffine(m.constraint->GetOrientMatrix()));
    }
}

void LayerPostureModel::ReadStaticGoals()
{
    for (auto& goal : goals) {
        goal.weight = goal.effector->GetWeight();
        const EffectorGoal given = source->GoalOf(*goal.effector, false);
        if (goal.position) {
            goal.offset = static_cast<const PositionEffector*>(goal.effector)->GetOffset();
            goal.point = given.position;
        } else {
            goal.rotation = given.rotation;
        }
    }
}

void LayerPostureModel::RefreshFromSkeleton()
{
    parentWorld = skeleton ? skeleton->GetParentWorldTransform() : Math::Mat4x4();
    composedValid = false;
    for (size_t i = 0; i < joints.size(); ++i)
        ReadJoint(i);
    ReadStaticGoals();
    FinishRefresh();
}

void LayerPostureModel::ReadJoint(size_t slot)
{
    baseLocals[slot] = joints[slot]->GetLocalTransform();
    if (mappedIndex[slot] >= 0) {
        MappedJoint& m = mapped[mappedIndex[slot]];
        m.scale = joints[slot]->GetScale();
        m.translation = joints[slot]->GetTranslation();
    }
}

template <class ValuesAt>
void LayerPostureModel::RefreshComposed(const Math::Mat4x4& parentWorld_, ValuesAt&& valuesAt)
{
    const size_t count = joints.size();
    // A slot whose values are those its base local was last composed from keeps that local, and
    // its world too when its parent's stands: the same products of the same inputs.
    const bool keep = composedValid && baseWorlds.size() == count && SameBits(parentWorld_, parentWorld);
    parentWorld = parentWorld_;
    composedRotations.resize(count);
    composedTranslations.resize(count);
    composedScales.resize(count);
    changed.assign(count, keep ? 0 : 1);
    for (size_t i = 0; i < count; ++i) {
        Math::Quaternion q;
        Math::Vec3 t, s;
        valuesAt(i, q, t, s);
        if (keep && SameBits(q, composedRotations[i]) && SameBits(t, composedTranslations[i]) && SameBits(s, composedScales[i]))
            continue;
        changed[i] = 1;
        composedRotations[i] = q;
        composedTranslations[i] = t;
        composedScales[i] = s;
        baseLocals[i] = Math::Mat4x4::ComposeSRT(s, q.ToMat4x4(), t);
        if (mappedIndex[i] >= 0) {
            MappedJoint& m = mapped[mappedIndex[i]];
            m.scale = s;
            m.translation = t;
        }
    }
    composedValid = true;
    if (keep) {
        FinishChangedRefresh();
    } else {
        FinishRefresh();
    }
}

void LayerPostureModel::RefreshFromTables(const SolutionLayer& layer)
{
    // The frame's maps are found once, then read in their own key order (or looked up per joint).
    const double frame = layer.GetFrame();
    const JointRotationMap* rotations = MapsAtFrame(layer.GetFrameRotations(), frame);
    const JointVectorMap* translations = MapsAtFrame(layer.GetFrameTranslations(), frame);
    const JointVectorMap* scales = MapsAtFrame(layer.GetFrameScales(), frame);
    ValuesBySlot(rotations, joints, slotsByJoint, Math::Quaternion(), tableRotations);
    ValuesBySlot(translations, joints, slotsByJoint, Math::Vec3(), tableTranslations);
    ValuesBySlot(scales, joints, slotsByJoint, kUnitScale, tableScales);
    RefreshFromValues(layer.GetParentWorld(), tableRotations, tableTranslations, tableScales);
}

void LayerPostureModel::RefreshFromValues(const Math::Mat4x4& parentWorld_, const std::vector<Math::Quaternion>& rotations,
                                          const std::vector<Math::Vec3>& translations, const std::vector<Math::Vec3>& scales)
{
    RefreshComposed(parentWorld_, [&](size_t i, Math::Quaternion& q, Math::Vec3& t, Math::Vec3& s) {
        q = rotations[i];
        t = translations[i];
        s = scales[i];
    });
}

[[gnu::always_inline]] inline LayerPostureModel::LocalStart LayerPostureModel::StartLocal(size_t slot, const Math::MatMxN& posture, Math::Mat4x4& out) const
{
    const int index = mappedIndex[slot];
    const MappedJoint* m = index < 0 ? nullptr : &mapped[index];
    const int c = m ? m->chainIndex : -1;
    if (!m || c < 0 || posture.cols < 1 || c + (m->sixDOF ? 6 : 3) > static_cast<int>(posture.rows)) {
        out = baseLocals[slot];
        return {nullptr, 0.0};
    }
    const double x = posture.Row(c)[0], y = posture.Row(c + 1)[0], z = posture.Row(c + 2)[0];
    Math::Vec3 t = m->translation;
    if (m->sixDOF) {
        // Vec3::MultiplyMat3x3 by the axes.
        const double* axes = m->axes.m;
        const double u = posture.Row(c + 3)[0], v = posture.Row(c + 4)[0], w = posture.Row(c + 5)[0];
        // A non-finite translation shows in the world's translation row.
        t = Math::Vec3(u * axes[0] + v * axes[3] + w * axes[6], u * axes[1] + v * axes[4] + w * axes[7],
                       u * axes[2] + v * axes[5] + w * axes[8]);
    }
    if (!m->pureOrient) {
        // A NaN rotation reaches the translation row through the orient's translation, and
        // so the world's translation row.
        out = Math::Mat4x4::ComposeSRT(m->scale, ConstraintRotationMatrix(*m->constraint, Math::Vec3(x, y, z)), t);
        return {nullptr, 0.0};
    }

    // Vec3::ToQuaternion (the identity at or below 1e-6 rad), operation for operation.
    const double angle = std::sqrt(x * x + y * y + z * z);
    double qx = 0.0, qy = 0.0, qz = 0.0, qw = 1.0;
    if (angle > 1e-6) {
        // Vec3::Normalize: zero below 1e-5, else times 1 / length.
        double ax = 0.0, ay = 0.0, az = 0.0;
        if (angle > 1e-5) {
            const double inv = 1.0 / angle;
            ax = x * inv;
            ay = y * inv;
            az = z * inv;
        }
        const double s = std::sin(angle * 0.5);
        qw = std::cos(angle * 0.5);
        qx = ax * s;
        qy = ay * s;
        qz = az * s;
    }
    // Quaternion::TransformAxis by the DOF axes. With identity axes the product only
    // changes the sign of a zero component, which changes at most the sign of zero elements
    // of the rotation; the orient product in FinishLocal (or its 0.0 + for an identity
    // orient) turns every zero into +0.0 either way.
    if (!(m->identityAxes && m->finiteFrames)) {
        const double* axes = m->axes.m;
        const double ax = qx * axes[0] + qy * axes[3] + qz * axes[6];
        const double ay = qx * axes[1] + qy * axes[4] + qz * axes[7];
        const double az = qx * axes[2] + qy * axes[5] + qz * axes[8];
        qx = ax;
        qy = ay;
        qz = az;
    }
    out.m[0] = qx;
    out.m[1] = qy;
    out.m[2] = qz;
    out.m[3] = qw;
    out.m[12] = t.x;
    out.m[13] = t.y;
    out.m[14] = t.z;
    // Infinite for an infinite value (a NaN one gives the identity rotation): a non-finite
    // rotation block would make the full product's last column NaN.
    return {m, angle};
}

[[gnu::always_inline]] inline void LayerPostureModel::FinishLocal(const MappedJoint& m, Math::Mat4x4& out)
{
    // ComposeSRT (scale, O x rot(q), t) for an O without translation, on 3 x 3 blocks, with
    // the operations of Quaternion::ToMat3x3 and Mat3x3::Multiply in their order. Named
    // scalars and straight-line rows rather than arrays and loops: the compiler then keeps
    // them in registers.
    const double qx = out.m[0], qy = out.m[1], qz = out.m[2], qw = out.m[3];
    const double x2 = 2.0 * qx, y2 = 2.0 * qy, z2 = 2.0 * qz;
    const double r00 = 1.0 - y2 * qy - z2 * qz, r01 = x2 * qy + z2 * qw, r02 = x2 * qz - y2 * qw;
    const double r10 = x2 * qy - z2 * qw, r11 = 1.0 - x2 * qx - z2 * qz, r12 = y2 * qz + x2 * qw;
    const double r20 = x2 * qz + y2 * qw, r21 = y2 * qz - x2 * qw, r22 = 1.0 - x2 * qx - y2 * qy;
    using Pair = DoublePair;
    // Row of the scaled product s x (o x rot) into e.
    const auto put = [](double* e, double s, const Pair& pair, double last) {
        e[0] = s * pair[0];
        e[1] = s * pair[1];
        e[2] = s * last;
        e[3] = 0.0;
    };
    if (m.identityOrient && m.finiteFrames) {
        // Mat3x3::Multiply by the identity: the products by 0 are zeros (a finite rotation,
        // or all NaN), so each element is 0.0 + the rotation's.
        put(out.m, m.scale.x, Pair{0.0, 0.0} + Pair{r00, r01}, 0.0 + r02);
        put(out.m + 4, m.scale.y, Pair{0.0, 0.0} + Pair{r10, r11}, 0.0 + r12);
        put(out.m + 8, m.scale.z, Pair{0.0, 0.0} + Pair{r20, r21}, 0.0 + r22);
    } else {
        // Columns 0 and 1 in a pair.
        const double* o = m.orient.m;
        const Pair rotation0{r00, r01}, rotation1{r10, r11}, rotation2{r20, r21};
        const auto row = [&](double* e, double s, const double* orient) {
            const double o0 = orient[0], o1 = orient[1], o2 = orient[2];
            put(e, s, ((Pair{0.0, 0.0} + o0 * rotation0) + o1 * rotation1) + o2 * rotation2, ((0.0 + o0 * r02) + o1 * r12) + o2 * r22);
        };
        row(out.m, m.scale.x, o);
        row(out.m + 4, m.scale.y, o + 3);
        row(out.m + 8, m.scale.z, o + 6);
    }
    out.m[15] = 1.0;
}

Math::Mat4x4 LayerPostureModel::Local(size_t slot, const Math::MatMxN& posture) const
{
    Math::Mat4x4 local;
    if (const MappedJoint* m = StartLocal(slot, posture, local).pending)
        FinishLocal(*m, local);
    return local;
}

void LayerPostureModel::FullWorlds(const Math::MatMxN& posture, std::vector<Math::Mat4x4>& worlds, bool movedOnly) const
{
    if (!movedOnly) {
        for (size_t i = 0; i < joints.size(); ++i)
            worlds[i] = Local(i, posture).Multiply(parents[i] < 0 ? parentWorld : worlds[parents[i]]);
        return;
    }
    for (const int slot : movedSlots) {
        const int parent = parents[slot];
        worlds[slot] = Local(slot, posture).Multiply(parent < 0 ? parentWorld : WorldOf(parent, worlds));
    }
}

template <class Slots, class ParentWorld>
bool LayerPostureModel::AffineWorlds(const Math::MatMxN& posture, std::vector<Math::Mat4x4>& worlds, const Slots& slots,
                                     ParentWorld&& parentWorldOf) const
{
    // In stages over all slots, so that the long chains of independent joints (square
    // root, division, sine and cosine) overlap: the quaternions (a local still to finish
    // keeps 0 in its last element), the locals, then the products in place.
    double guard = 0.0;
    for (const auto slot : slots) {
        const LocalStart start = StartLocal(static_cast<size_t>(slot), posture, worlds[slot]);
        guard += start.guard;
        if (start.pending)
            worlds[slot].m[15] = 0.0;
    }
    for (const auto slot : slots)
        if (worlds[slot].m[15] == 0.0)
            FinishLocal(mapped[mappedIndex[slot]], worlds[slot]);
    for (const auto slot : slots) {
        double* world = worlds[slot].m;
        AffineProduct(world, parentWorldOf(slot), world);
        guard += world[12] + world[13] + world[14];
    }
    // A non-finite local or translation breaks the affine products' exactness.
    return std::isfinite(guard);
}

void LayerPostureModel::Worlds(const Math::MatMxN& posture, std::vector<Math::Mat4x4>& worlds) const
{
    if (worlds.size() != joints.size())
        worlds.resize(joints.size());
    const auto allSlots = std::views::iota(size_t{0}, joints.size());
    const auto parentOf = [&](size_t i) { return parents[i] < 0 ? parentWorld.m : worlds[parents[i]].m; };
    if (!affine || !AffineWorlds(posture, worlds, allSlots, parentOf))
        FullWorlds(posture, worlds, false);
}

double LayerPostureModel::Locals(const Math::MatMxN& posture, std::vector<Math::Mat4x4>& locals) const
{
    locals.resize(joints.size());
    double guard = 0.0;
    for (size_t slot = 0; slot < joints.size(); ++slot) {
        // As AffineWorlds computes a local, guard included.
        const LocalStart start = StartLocal(slot, posture, locals[slot]);
        guard += start.guard;
        if (start.pending)
            FinishLocal(*start.pending, locals[slot]);
    }
    return guard;
}

bool LayerPostureModel::WorldsFromLocals(const std::vector<Math::Mat4x4>& locals, double guard, const std::vector<char>& recompute,
                                         std::vector<Math::Mat4x4>& worlds) const
{
    const size_t count = joints.size();
    if (!affine || !std::isfinite(guard) || locals.size() != count || recompute.size() != count)
        return false;
    worlds.resize(count);
    // AffineWorlds' products, parents first; a kept world passed its guard when it was made.
    for (size_t slot = 0; slot < count; ++slot) {
        if (!recompute[slot])
            continue;
        double* world = worlds[slot].m;
        AffineProduct(locals[slot].m, parents[slot] < 0 ? parentWorld.m : worlds[static_cast<size_t>(parents[slot])].m, world);
        guard += world[12] + world[13] + world[14];
    }
    return std::isfinite(guard);
}

double LayerPostureModel::Error(const Math::MatMxN& posture, std::vector<Math::Mat4x4>& worlds, LayerErrors* parts) const
{
    if (worlds.size() != joints.size())
        worlds.resize(joints.size());
    const auto parentOf = [&](int slot) { return parents[slot] < 0 ? parentWorld.m : WorldOf(parents[slot], worlds).m; };
    if (!affine || !AffineWorlds(posture, worlds, movedSlots, parentOf))
        FullWorlds(posture, worlds, true);
    return GoalErrors(worlds, parts);
}

void LayerPostureModel::ShareRow(const Math::MatMxN& posture, const std::vector<char>& varies, SharedRow& row) const
{
    const size_t count = joints.size();
    row.localShared.assign(count, 0);
    row.worldShared.assign(count, 0);
    row.locals.resize(count);
    row.worlds.resize(count);
    row.ownSlots.clear();
    row.ownLocalSlots.clear();
    row.usable = affine && varies.size() == posture.rows;
    if (!row.usable)
        return;
    double guard = 0.0;
    for (const int slot : movedSlots) {
        const int index = mappedIndex[static_cast<size_t>(slot)];
        bool shared = true;
        if (index >= 0) {
            const MappedJoint& m = mapped[static_cast<size_t>(index)];
            const int first = std::max(m.chainIndex, 0);
            const int end = std::min(m.chainIndex + (m.sixDOF ? 6 : 3), static_cast<int>(posture.rows));
            for (int d = first; d < end; ++d)
                shared = shared && !varies[static_cast<size_t>(d)];
        }
        const int parent = parents[static_cast<size_t>(slot)];
        const bool parentShared = parent < 0 || !moved[static_cast<size_t>(parent)] || row.worldShared[static_cast<size_t>(parent)];
        if (shared) {
            // As AffineWorlds computes a local, guard included.
            Math::Mat4x4& local = row.locals[static_cast<size_t>(slot)];
            const LocalStart start = StartLocal(static_cast<size_t>(slot), posture, local);
            guard += start.guard;
            if (start.pending)
                FinishLocal(*start.pending, local);
            row.localShared[static_cast<size_t>(slot)] = 1;
        }
        if (shared && parentShared) {
            const double* parentWorld_ = parent < 0 ? parentWorld.m
                                                    : (moved[static_cast<size_t>(parent)] ? row.worlds[static_cast<size_t>(parent)] : baseWorlds[static_cast<size_t>(parent)]).m;
            double* world = row.worlds[static_cast<size_t>(slot)].m;
            AffineProduct(row.locals[static_cast<size_t>(slot)].m, parentWorld_, world);
            guard += world[12] + world[13] + world[14];
            row.worldShared[static_cast<size_t>(slot)] = 1;
        } else {
            row.ownSlots.push_back(slot);
            if (!shared)
                row.ownLocalSlots.push_back(slot);
        }
    }
    // The shared worlds a candidate reads: its own slots' parents and the goals' joints.
    row.readSlots.clear();
    const auto read = [&](int slot) {
        if (slot >= 0 && moved[static_cast<size_t>(slot)] && row.worldShared[static_cast<size_t>(slot)]
            && std::find(row.readSlots.begin(), row.readSlots.end(), slot) == row.readSlots.end())
            row.readSlots.push_back(slot);
    };
    for (const int slot : row.ownSlots)
        read(parents[static_cast<size_t>(slot)]);
    for (const Goal& goal : goals)
        read(goal.slot);
    // A non-finite shared value leaves every candidate to Error's own checks.
    row.usable = std::isfinite(guard);
    GroupByGoal(row);
}

void LayerPostureModel::GroupByGoal(SharedRow& row) const
{
    // A goal is the candidates' own when its joint's world is; its own slots are those on the
    // way up from its joint that no goal before it reached (own slots have own or no moved
    // parents above them up to the first shared or unmoved one).
    static const Math::Mat4x4 identity;
    const size_t count = joints.size();
    row.cuttable = true;
    row.goalOwn.assign(goals.size(), 0);
    row.goalTerms.assign(goals.size(), 0.0);
    row.ownGoals.clear();
    row.groupSlots.clear();
    row.groupEnds.clear();
    row.groupLocalSlots.clear();
    row.groupLocalEnds.clear();
    row.grouped.assign(count, 0);
    const auto own = [&](int slot) { return slot >= 0 && moved[static_cast<size_t>(slot)] && !row.worldShared[static_cast<size_t>(slot)]; };
    for (size_t g = 0; g < goals.size(); ++g) {
        const Goal& goal = goals[g];
        // A negative (or NaN) weight could make a later term lower the sums.
        row.cuttable = row.cuttable && goal.weight >= 0.0;
        if (!own(goal.slot)) {
            const Math::Mat4x4& world = goal.slot < 0 ? identity
                                        : moved[static_cast<size_t>(goal.slot)] ? row.worlds[static_cast<size_t>(goal.slot)]
                                                                                : baseWorlds[static_cast<size_t>(goal.slot)];
            row.goalTerms[g] = GoalTerm(goal, world);
            continue;
        }
        row.goalOwn[g] = 1;
        row.ownGoals.push_back(static_cast<int>(g));
        const size_t start = row.groupSlots.size();
        for (int slot = goal.slot; own(slot) && !row.grouped[static_cast<size_t>(slot)]; slot = parents[static_cast<size_t>(slot)]) {
            row.grouped[static_cast<size_t>(slot)] = 1;
            row.groupSlots.push_back(slot);
        }
        std::reverse(row.groupSlots.begin() + static_cast<std::ptrdiff_t>(start), row.groupSlots.end());
        for (size_t k = start; k < row.groupSlots.size(); ++k)
            if (!row.localShared[static_cast<size_t>(row.groupSlots[k])])
                row.groupLocalSlots.push_back(row.groupSlots[k]);
        row.groupEnds.push_back(static_cast<int>(row.groupSlots.size()));
        row.groupLocalEnds.push_back(static_cast<int>(row.groupLocalSlots.size()));
    }
    // Every own slot leads to an own goal; anything else leaves the candidates whole.
    row.cuttable = row.cuttable && row.groupSlots.size() == row.ownSlots.size();
}

// What the row Error checks of a candidate's own locals and worlds: the guard of the locals and
// the translation rows tested as x - x (0 when finite, NaN otherwise) rather than summed into
// guard: one addition per product instead of three chained ones, and no overflow. Only finite
// rows that a sum would overflow are let through where AffineWorlds would take the full
// products, which give the same bits then.
struct LayerPostureModel::RowCheck {
    DoublePair rows{0.0, 0.0};
    double third = 0.0;
    double guard = 0.0;
    bool Finite() const { return std::isfinite(rows[0] + rows[1] + third + guard); }
};

[[gnu::always_inline]] inline void LayerPostureModel::RowWorlds(const Math::MatMxN& posture, const SharedRow& row, std::span<const int> localSlots,
                                                                 std::span<const int> slots, std::vector<Math::Mat4x4>& worlds, RowCheck& check) const
{
    // AffineWorlds over the candidate's own slots, the shared locals read where the row keeps them.
    for (const int slot : localSlots) {
        Math::Mat4x4& local = worlds[static_cast<size_t>(slot)];
        const LocalStart start = StartLocal(static_cast<size_t>(slot), posture, local);
        check.guard += start.guard;
        if (start.pending)
            local.m[15] = 0.0;
    }
    for (const int slot : localSlots)
        if (worlds[static_cast<size_t>(slot)].m[15] == 0.0)
            FinishLocal(mapped[static_cast<size_t>(mappedIndex[static_cast<size_t>(slot)])], worlds[static_cast<size_t>(slot)]);
    for (const int slot : slots) {
        const int parent = parents[static_cast<size_t>(slot)];
        double* world = worlds[static_cast<size_t>(slot)].m;
        const double* local = row.localShared[static_cast<size_t>(slot)] ? row.locals[static_cast<size_t>(slot)].m : world;
        AffineProduct(local, parent < 0 ? parentWorld.m : WorldOf(parent, worlds).m, world);
        DoublePair translation;
        std::memcpy(&translation, world + 12, sizeof translation);
        check.rows += translation - translation;
        check.third += world[14] - world[14];
    }
}

double LayerPostureModel::Error(const Math::MatMxN& posture, const SharedRow& row, std::vector<Math::Mat4x4>& worlds, LayerErrors* parts,
                                double bound) const
{
    if (!row.usable || row.localShared.size() != joints.size())
        return Error(posture, worlds, parts);
    // Stopping early pays only with a bound and a goal to leave out.
    if (bound < std::numeric_limits<double>::infinity() && row.cuttable && row.ownGoals.size() > 1 && goals.size() <= kMaxBoundedGoals)
        return BoundedError(posture, row, worlds, parts, bound);
    if (worlds.size() != joints.size())
        worlds.resize(joints.size());
    for (const int slot : row.readSlots)
        worlds[static_cast<size_t>(slot)] = row.worlds[static_cast<size_t>(slot)];
    RowCheck check;
    RowWorlds(posture, row, row.ownLocalSlots, row.ownSlots, worlds, check);
    if (!check.Finite())
        return Error(posture, worlds, parts);
    return GoalErrors(worlds, parts);
}

void LayerPostureModel::KnownSums(const double* terms, const char* known, double& position, double& orientation) const
{
    position = 0.0;
    orientation = 0.0;
    for (size_t g = 0; g < goals.size(); ++g)
        if (known[g])
            (goals[g].position ? position : orientation) += terms[g];
}

double LayerPostureModel::BoundedError(const Math::MatMxN& posture, const SharedRow& row, std::vector<Math::Mat4x4>& worlds,
                                       LayerErrors* parts, double bound) const
{
    if (worlds.size() != joints.size())
        worlds.resize(joints.size());
    for (const int slot : row.readSlots)
        worlds[static_cast<size_t>(slot)] = row.worlds[static_cast<size_t>(slot)];
    double terms[kMaxBoundedGoals];
    std::copy(row.goalTerms.begin(), row.goalTerms.end(), terms);
    char known[kMaxBoundedGoals];
    for (size_t g = 0; g < goals.size(); ++g)
        known[g] = !row.goalOwn[g];
    // The row Error's stages and checks, goal after goal.
    RowCheck check;
    const std::span<const int> groupSlots(row.groupSlots), groupLocalSlots(row.groupLocalSlots);
    int slotBegin = 0, localBegin = 0;
    for (size_t j = 0; j < row.ownGoals.size(); ++j) {
        const int slotEnd = row.groupEnds[j], localEnd = row.groupLocalEnds[j];
        RowWorlds(posture, row, groupLocalSlots.subspan(static_cast<size_t>(localBegin), static_cast<size_t>(localEnd - localBegin)),
                  groupSlots.subspan(static_cast<size_t>(slotBegin), static_cast<size_t>(slotEnd - slotBegin)), worlds, check);
        slotBegin = slotEnd;
        localBegin = localEnd;
        // What Error would find non-finite it measures in full (its worlds for the goals
        // measured so far are these very bits, so a stop here would have been right too).
        if (!check.Finite())
            return Error(posture, worlds, parts);
        const size_t g = static_cast<size_t>(row.ownGoals[j]);
        terms[g] = GoalTerm(goals[g], worlds[static_cast<size_t>(goals[g].slot)]);
        known[g] = 1;
        if (j + 1 < row.ownGoals.size()) {
            double position, orientation;
            KnownSums(terms, known, position, orientation);
            const double atLeast = std::sqrt(position + orientation);
            if (atLeast >= bound)
                return atLeast;
        }
    }
    double position, orientation;
    KnownSums(terms, known, position, orientation);
    if (parts)
        *parts = {std::sqrt(position), std::sqrt(orientation)};
    return std::sqrt(position + orientation);
}

namespace {

using Lanes = LayerPostureModel::Lanes;
using LaneMatrix = LayerPostureModel::LaneMatrix;
constexpr int kLanes = LayerPostureModel::kLanes;

[[gnu::always_inline]] inline void BroadcastMatrix(const double* m, LaneMatrix& out)
{
    for (int i = 0; i < 16; ++i)
        out.m[i] = Lanes{m[i], m[i], m[i], m[i]};
}

// AffineProduct's operations, element by element in each lane: a (row r, column c) summed
// from +0.0 over k < 3, plus b's translation row for r = 3.
[[gnu::always_inline]] inline void AffineProductLanes(const LaneMatrix& a, const LaneMatrix& b, LaneMatrix& out)
{
    LaneMatrix product;
#pragma GCC unroll 4
    for (int row = 0; row < 4; ++row) {
#pragma GCC unroll 3
        for (int col = 0; col < 3; ++col) {
            Lanes sum = ((0.0 + a.m[4 * row] * b.m[col]) + a.m[4 * row + 1] * b.m[4 + col]) + a.m[4 * row + 2] * b.m[8 + col];
            if (row == 3)
                sum += b.m[12 + col];
            product.m[4 * row + col] = sum;
        }
        const double last = row == 3 ? 1.0 : 0.0;
        product.m[4 * row + 3] = Lanes{last, last, last, last};
    }
    out = product;
}

} // namespace

// FinishLocal in lanes: the same operations per element (FinishLocal's pairs are two elements
// each computed as alone).
[[gnu::always_inline]] inline void LayerPostureModel::FinishLocalLanes(const MappedJoint& m, const Lanes* q, LaneMatrix& out)
{
    const Lanes qx = q[0], qy = q[1], qz = q[2], qw = q[3];
    const Lanes x2 = 2.0 * qx, y2 = 2.0 * qy, z2 = 2.0 * qz;
    const Lanes r[9] = {1.0 - y2 * qy - z2 * qz, x2 * qy + z2 * qw, x2 * qz - y2 * qw,
                        x2 * qy - z2 * qw, 1.0 - x2 * qx - z2 * qz, y2 * qz + x2 * qw,
                        x2 * qz + y2 * qw, y2 * qz - x2 * qw, 1.0 - x2 * qx - y2 * qy};
    const double scale[3] = {m.scale.x, m.scale.y, m.scale.z};
    const bool identity = m.identityOrient && m.finiteFrames;
    const double* o = m.orient.m;
#pragma GCC unroll 3
    for (int row = 0; row < 3; ++row) {
#pragma GCC unroll 3
        for (int col = 0; col < 3; ++col) {
            const Lanes element = identity ? 0.0 + r[3 * row + col]
                                           : ((0.0 + o[3 * row] * r[col]) + o[3 * row + 1] * r[3 + col]) + o[3 * row + 2] * r[6 + col];
            out.m[4 * row + col] = scale[row] * element;
        }
        out.m[4 * row + 3] = Lanes{0.0, 0.0, 0.0, 0.0};
    }
    out.m[15] = Lanes{1.0, 1.0, 1.0, 1.0};
}

// Built twice, for processors with AVX2 and for the baseline, and chosen at the first call: not
// through target clones, whose resolver runs while the program is loaded, before the runtime of
// a sanitizer is ready.
void LayerPostureModel::Errors(const Math::MatMxN* const* postures, int count, const SharedRow& row, double bound,
                               LaneScratch& scratch, double* errors, LayerErrors* const* parts) const
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        ErrorsWithAvx2(postures, count, row, bound, scratch, errors, parts);
    else
        ErrorsOnBaseline(postures, count, row, bound, scratch, errors, parts);
}

[[gnu::target("avx2")]] void LayerPostureModel::ErrorsWithAvx2(const Math::MatMxN* const* postures, int count, const SharedRow& row,
                                                                double bound, LaneScratch& scratch, double* errors,
                                                                LayerErrors* const* parts) const
{
    ErrorsInLanes(postures, count, row, bound, scratch, errors, parts);
}

void LayerPostureModel::ErrorsOnBaseline(const Math::MatMxN* const* postures, int count, const SharedRow& row, double bound,
                                         LaneScratch& scratch, double* errors, LayerErrors* const* parts) const
{
    ErrorsInLanes(postures, count, row, bound, scratch, errors, parts);
}

[[gnu::always_inline]] inline void LayerPostureModel::ErrorsInLanes(const Math::MatMxN* const* postures, int count, const SharedRow& row,
                                                                     double bound, LaneScratch& scratch, double* errors,
                                                                     LayerErrors* const* parts) const
{
    count = std::clamp(count, 0, kLanes);
    const auto alone = [&](int l, double laneBound) {
        errors[l] = Error(*postures[l], row, scratch.single, parts[l], laneBound);
    };
    // Lanes pay only for rows whose candidates the goal groups describe.
    if (count < 2 || !row.usable || !row.cuttable || row.localShared.size() != joints.size() || goals.size() > kMaxBoundedGoals) {
        for (int l = 0; l < count; ++l)
            alone(l, bound);
        return;
    }
    scratch.worlds.resize(joints.size());
    // The lanes past count measure the first candidate again, unread.
    const Math::MatMxN* lanePostures[kLanes];
    for (int l = 0; l < kLanes; ++l)
        lanePostures[l] = postures[l < count ? l : 0];
    double terms[kLanes][kMaxBoundedGoals];
    char known[kMaxBoundedGoals];
    for (size_t g = 0; g < goals.size(); ++g)
        known[g] = !row.goalOwn[g];
    for (int l = 0; l < kLanes; ++l)
        std::copy(row.goalTerms.begin(), row.goalTerms.end(), terms[l]);
    // Per lane: stopped at or above the bound (its value in errors), or to be measured alone.
    bool stopped[kLanes] = {}, broken[kLanes] = {};
    double guard[kLanes] = {};
    Lanes rowsCheck{0.0, 0.0, 0.0, 0.0};
    int slotBegin = 0, localBegin = 0;
    const auto worldOf = [&](int slot, LaneMatrix& broadcast) -> const LaneMatrix& {
        if (slot >= 0 && moved[static_cast<size_t>(slot)] && !row.worldShared[static_cast<size_t>(slot)])
            return scratch.worlds[static_cast<size_t>(slot)];
        BroadcastMatrix(slot < 0 ? parentWorld.m : WorldOf(slot, row.worlds).m, broadcast);
        return broadcast;
    };
    // Made once: a matrix starts as the identity.
    Math::Mat4x4 start[kLanes];
    Math::Mat4x4 world;
    for (size_t j = 0; j < row.ownGoals.size(); ++j) {
        const int slotEnd = row.groupEnds[j], localEnd = row.groupLocalEnds[j];
        // The group's own locals: quaternions per lane (sines and cosines alone), then the
        // rotation blocks in lanes.
        for (int k = localBegin; k < localEnd; ++k) {
            const size_t slot = static_cast<size_t>(row.groupLocalSlots[static_cast<size_t>(k)]);
            const MappedJoint* pending[kLanes];
            for (int l = 0; l < kLanes; ++l) {
                const LocalStart started = StartLocal(slot, *lanePostures[l], start[l]);
                guard[l] += started.guard;
                pending[l] = started.pending;
            }
            LaneMatrix& local = scratch.worlds[slot];
            const bool allPending = pending[0] && pending[1] && pending[2] && pending[3];
            if (allPending) {
                Lanes q[4];
                for (int e = 0; e < 4; ++e)
                    q[e] = Lanes{start[0].m[e], start[1].m[e], start[2].m[e], start[3].m[e]};
                FinishLocalLanes(*pending[0], q, local);
                for (int e = 12; e < 15; ++e)
                    local.m[e] = Lanes{start[0].m[e], start[1].m[e], start[2].m[e], start[3].m[e]};
            } else {
                for (int l = 0; l < kLanes; ++l)
                    if (pending[l])
                        FinishLocal(*pending[l], start[l]);
                for (int e = 0; e < 16; ++e)
                    local.m[e] = Lanes{start[0].m[e], start[1].m[e], start[2].m[e], start[3].m[e]};
            }
        }
        for (int k = slotBegin; k < slotEnd; ++k) {
            const int slot = row.groupSlots[static_cast<size_t>(k)];
            LaneMatrix& world = scratch.worlds[static_cast<size_t>(slot)];
            LaneMatrix sharedLocal, sharedParent;
            if (row.localShared[static_cast<size_t>(slot)])
                BroadcastMatrix(row.locals[static_cast<size_t>(slot)].m, sharedLocal);
            const LaneMatrix& local = row.localShared[static_cast<size_t>(slot)] ? sharedLocal : world;
            AffineProductLanes(local, worldOf(parents[static_cast<size_t>(slot)], sharedParent), world);
            rowsCheck += (world.m[12] - world.m[12]) + (world.m[13] - world.m[13]) + (world.m[14] - world.m[14]);
        }
        slotBegin = slotEnd;
        localBegin = localEnd;
        const size_t g = static_cast<size_t>(row.ownGoals[j]);
        const LaneMatrix& goalWorld = scratch.worlds[static_cast<size_t>(goals[g].slot)];
        known[g] = 1;
        bool allDone = true;
        for (int l = 0; l < kLanes; ++l) {
            // A non-finite value in a lane: that candidate is measured alone (as Error would).
            if (!broken[l] && !std::isfinite(rowsCheck[l] + guard[l]))
                broken[l] = true;
            if (broken[l] || stopped[l])
                continue;
            for (int e = 0; e < 16; ++e)
                world.m[e] = goalWorld.m[e][l];
            terms[l][g] = GoalTerm(goals[g], world);
            if (j + 1 < row.ownGoals.size()) {
                double position, orientation;
                KnownSums(terms[l], known, position, orientation);
                const double atLeast = std::sqrt(position + orientation);
                if (atLeast >= bound) {
                    stopped[l] = true;
                    if (l < count) // the lanes past count are unread
                        errors[l] = atLeast;
                    continue;
                }
            }
            allDone = false;
        }
        if (allDone)
            break;
    }
    for (int l = 0; l < count; ++l) {
        if (broken[l]) {
            alone(l, bound);
            continue;
        }
        if (stopped[l])
            continue;
        double position, orientation;
        KnownSums(terms[l], known, position, orientation);
        if (parts[l])
            *parts[l] = {std::sqrt(position), std::sqrt(orientation)};
        errors[l] = std::sqrt(position + orientation);
    }
}

double LayerPostureModel::GoalTerm(const Goal& goal, const Math::Mat4x4& world)
{
    if (goal.position)
        return goal.weight * goal.point.Subtract(goal.offset.MultiplyMat4x4(world)).LengthSquared();
    const double angle = OrientationEffector::RotationError(world.ToMat3x3(), goal.rotation).Length();
    return goal.weight * angle * angle;
}

double LayerPostureModel::GoalErrors(const std::vector<Math::Mat4x4>& worlds, LayerErrors* parts) const
{
    static const Math::Mat4x4 identity;
    double position = 0.0;
    double orientation = 0.0;
    for (const Goal& goal : goals)
        (goal.position ? position : orientation) += GoalTerm(goal, goal.slot >= 0 ? WorldOf(goal.slot, worlds) : identity);
    if (parts)
        *parts = {std::sqrt(position), std::sqrt(orientation)};
    return std::sqrt(position + orientation);
}

void LayerPostureModel::AdvanceTo(const Math::MatMxN& posture)
{
    if (baseWorlds.size() != joints.size())
        return;
    RenewMappedLocals([&](size_t slot) { baseLocals[slot] = Local(slot, posture); });
}

bool LayerPostureModel::AdvancesLikeTheSkeleton() const
{
    return std::all_of(mapped.begin(), mapped.end(), [](const MappedJoint& m) { return m.pureOrient && m.finiteFrames; });
}

bool LayerPostureModel::PrepareEffectorRows()
{
    effectorRows.clear();
    servesEffectorRows = false;
    if (!source)
        return false;
    const auto slotOf = [this](const Skeleton::Joint* joint) {
        const auto it = std::find_if(joints.begin(), joints.end(), [joint](const JointPtr& j) { return j.get() == joint; });
        return it == joints.end() ? -1 : static_cast<int>(it - joints.begin());
    };
    for (const auto& e : source->GetEffectors()) {
        EffectorRows rows;
        rows.effector = e.get();
        rows.position = dynamic_cast<const PositionEffector*>(e.get()) != nullptr;
        if (!rows.position && !dynamic_cast<const OrientationEffector*>(e.get()))
            return false;
        // Only the base worlds of goals' joints and their ancestors are kept.
        rows.slot = e->GetJoint() ? slotOf(e->GetJoint().get()) : -1;
        if (rows.slot < 0 || !worldRead[static_cast<size_t>(rows.slot)])
            return false;
        for (const JointPtr& joint : e->GetJointChain()) {
            if (!joint || !joint->GetAnatomicalJoint())
                continue;
            const int slot = slotOf(joint.get());
            if (slot < 0 || mappedIndex[slot] < 0 || mapped[mappedIndex[slot]].constraint != joint->GetAnatomicalJoint().get()
                || !worldRead[static_cast<size_t>(slot)])
                return false;
            rows.chainSlots.push_back(slot);
        }
        effectorRows.push_back(std::move(rows));
    }
    servesEffectorRows = true;
    return true;
}

void LayerPostureModel::MakeChainFrame(size_t slot, const Math::Vec3& rotation, ChainFrame& frame) const
{
    const MappedJoint& m = mapped[static_cast<size_t>(mappedIndex[slot])];
    // The constraint axes in world coordinates before the joint's own rotation, on the 3 x 3
    // blocks (the joint's frame matrix without its zero fourth row and column).
    const double* world = baseWorlds[slot].m;
    const auto worldAt = [world](int row, int col) { return world[4 * row + col]; };
    const double* axes = m.axes.m;
    const auto axesAt = [axes](int row, int col) { return axes[3 * row + col]; };
    // A frame's rows rebuild the joint's local rotation from its values, without its scale.
    const Math::Mat4x4 frameLocal = frameRows ? ConstraintRotationMatrix(*m.constraint, rotation) : Math::Mat4x4();
    const double* local = frameRows ? frameLocal.m : baseLocals[slot].m;
    // axes x localᵀ x world.
    const Math::Mat3x3 axesLocal = Product3(axesAt, [local](int row, int col) { return local[4 * col + row]; });
    frame.axes = Product3([&](int row, int col) { return axesLocal.m[3 * row + col]; }, worldAt);
    // A point taken back into the constraint frame: worldᵀ x orient x axesᵀ; an orient matrix
    // without a translation needs only its 3 x 3 block.
    if (m.pureOrient && m.finiteFrames) {
        const double* orient = m.orient.m;
        const Math::Mat3x3 worldOrient = Product3([world](int row, int col) { return world[4 * col + row]; },
                                                  [orient](int row, int col) { return orient[3 * row + col]; });
        frame.toConstraint = Product3([&](int row, int col) { return worldOrient.m[3 * row + col]; },
                                      [axes](int row, int col) { return axes[3 * col + row]; });
    }
    frame.rotation = rotation;
    frame.generation = baseGeneration;
}

bool LayerPostureModel::WriteEffectorRows(const Effector& e, const EffectorGoal& goal, const Math::MatMxN& posture,
                                          Math::MatMxN& jacobian, Math::MatMxN& task, double& errorNorm)
{
    const auto found = std::find_if(effectorRows.begin(), effectorRows.end(), [&e](const EffectorRows& r) { return r.effector == &e; });
    if (found == effectorRows.end() || baseWorlds.size() != joints.size())
        return false;
    const EffectorRows& rows = *found;
    const Math::Mat4x4& world = baseWorlds[static_cast<size_t>(rows.slot)];
    chainFrames.resize(joints.size());
    const int offset = e.GetRowOffset();
    const int size = e.GetRows();
    const auto fits = [&](uint32_t count) { return offset >= 0 && offset + size <= static_cast<int>(count); };
    const Math::Vec3 point = rows.position ? static_cast<const PositionEffector&>(e).GetOffset().MultiplyMat4x4(world) : Math::Vec3();
    // The effector's chain blocks, as it writes them from a skeleton in this posture: the frame
    // of each chain joint from its local and world matrices, its rotation vector the posture's.
    if (fits(jacobian.cols)) {
        ClearColumns(jacobian, offset, size);
        for (const int slot : rows.chainSlots) {
            const MappedJoint& m = mapped[static_cast<size_t>(mappedIndex[static_cast<size_t>(slot)])];
            const int d = m.chainIndex;
            const int dofs = m.constraint->GetDOFCount();
            if (d < 0 || d + dofs > static_cast<int>(jacobian.rows) || d + dofs > static_cast<int>(posture.rows) || posture.cols < 1)
                continue;
            const Math::Mat4x4& jointWorld = baseWorlds[static_cast<size_t>(slot)];
            const Math::Vec3 rotation(posture.Row(d)[0], posture.Row(d + 1)[0], posture.Row(d + 2)[0]);
            // The frame an earlier effector's chain made for this joint on this base and with
            // these values, else made here and kept for the next.
            ChainFrame& frame = chainFrames[static_cast<size_t>(slot)];
            if (frame.generation != baseGeneration || !SameBits(frame.rotation, rotation))
                MakeChainFrame(static_cast<size_t>(slot), rotation, frame);
            const Math::Mat3x3& axes = frame.axes;
            if (rows.position) {
                const Math::Vec3 p = m.pureOrient && m.finiteFrames ? point.Subtract(jointWorld.GetTranslation()).MultiplyMat3x3(frame.toConstraint)
                                                                    : PosedPointInConstraintFrame(*m.constraint, jointWorld, point);
                WriteJacobianBlock(jacobian, d, offset, RotatedPointJacobianOfRotationVector(rotation, p), axes);
                if (m.sixDOF)
                    WriteTranslationBlock(jacobian, d + 3, offset, axes);
            } else {
                WriteJacobianBlock(jacobian, d, offset, AngularVelocityOfRotationVector(rotation), axes);
            }
        }
    }
    const Math::Vec3 error = rows.position ? goal.position.Subtract(point) : OrientationEffector::RotationError(world.ToMat3x3(), goal.rotation);
    if (fits(task.rows) && task.cols >= 1)
        for (int c = 0; c < 3; ++c)
            task.Row(offset + c)[0] = static_cast<float>(error.At(c));
    errorNorm = error.Length();
    return true;
}

double LayerPostureModel::NearestPositionEffector(const Math::Vec3& point) const
{
    double nearest = UnsetError;
    for (const Goal& goal : goals) {
        if (!goal.position)
            continue;
        const Math::Vec3 at = goal.slot >= 0 && static_cast<size_t>(goal.slot) < baseWorlds.size()
                                  ? goal.offset.MultiplyMat4x4(baseWorlds[static_cast<size_t>(goal.slot)])
                                  : goal.offset;
        nearest = std::min(nearest, at.Subtract(point).Length());
    }
    return nearest;
}

} // namespace TAVO::IKSolver

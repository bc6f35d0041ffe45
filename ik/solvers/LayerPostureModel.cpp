#include "ik/solvers/LayerPostureModel.h"

#include "core/objectmodel/ik/Effector.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "ik/postures/JointChainMatrices.h"

#include <cmath>
#include <unordered_map>

namespace TAVO::IKSolver {

namespace {

const Math::Vec3 kUnitScale(1.0, 1.0, 1.0);

} // namespace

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
    const auto skel = layer.GetSkeleton();
    skeleton = skel.get();
    joints.clear();
    parents.clear();
    mapped.clear();
    goals.clear();
    if (skel && skel->GetRoot())
        AddJoint(skel->GetRoot(), -1);
    baseLocals.assign(joints.size(), Math::Mat4x4());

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
        mappedIndex[it->second] = static_cast<int>(mapped.size());
        mapped.push_back(m);
    }

    const double frame = layer.GetFrame();
    for (const auto& e : layer.GetEffectors()) {
        Goal goal;
        goal.effector = e.get();
        goal.weight = e->GetWeight();
        if (const auto it = slotOf.find(e->GetJoint().get()); e->GetJoint() && it != slotOf.end())
            goal.slot = it->second;
        if (const auto* p = dynamic_cast<const PositionEffector*>(e.get())) {
            goal.offset = p->GetOffset();
            goal.point = goalsAtFrame ? p->GetGoalAtFrame(frame) : p->GetGoal();
        } else if (const auto* o = dynamic_cast<const OrientationEffector*>(e.get())) {
            goal.position = false;
            goal.rotation = goalsAtFrame ? o->GetGoalAtFrame(frame) : o->GetGoal();
        } else {
            continue;
        }
        goals.push_back(goal);
    }
    FindMovedSlots();
}

void LayerPostureModel::FindMovedSlots()
{
    std::vector<char> needed(joints.size(), 0);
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

void LayerPostureModel::UpdateBaseWorlds()
{
    baseWorlds.resize(joints.size());
    for (size_t i = 0; i < joints.size(); ++i)
        baseWorlds[i] = baseLocals[i].Multiply(parents[i] < 0 ? parentWorld : baseWorlds[parents[i]]);
}

void LayerPostureModel::ReadStaticGoals()
{
    for (auto& goal : goals) {
        goal.weight = goal.effector->GetWeight();
        if (goal.position) {
            const auto* p = static_cast<const PositionEffector*>(goal.effector);
            goal.offset = p->GetOffset();
            goal.point = p->GetGoal();
        } else {
            goal.rotation = static_cast<const OrientationEffector*>(goal.effector)->GetGoal();
        }
    }
}

void LayerPostureModel::RefreshFromSkeleton()
{
    parentWorld = skeleton ? skeleton->GetParentWorldTransform() : Math::Mat4x4();
    for (size_t i = 0; i < joints.size(); ++i) {
        baseLocals[i] = joints[i]->GetLocalTransform();
        if (mappedIndex[i] >= 0) {
            MappedJoint& m = mapped[mappedIndex[i]];
            m.scale = joints[i]->GetScale();
            m.translation = joints[i]->GetTranslation();
        }
    }
    ReadStaticGoals();
    UpdateBaseWorlds();
}

void LayerPostureModel::RefreshFromTables(const SolutionLayer& layer)
{
    parentWorld = layer.GetParentWorld();
    const double frame = layer.GetFrame();
    for (size_t i = 0; i < joints.size(); ++i) {
        const JointPtr& joint = joints[i];
        const Math::Quaternion q = LookupAtFrame(layer.GetFrameRotations(), frame, joint, Math::Quaternion());
        const Math::Vec3 t = LookupAtFrame(layer.GetFrameTranslations(), frame, joint, Math::Vec3());
        const Math::Vec3 s = LookupAtFrame(layer.GetFrameScales(), frame, joint, kUnitScale);
        baseLocals[i] = Math::Mat4x4::ComposeSRT(s, q.ToMat4x4(), t);
        if (mappedIndex[i] >= 0) {
            MappedJoint& m = mapped[mappedIndex[i]];
            m.scale = s;
            m.translation = t;
        }
    }
    UpdateBaseWorlds();
}

Math::Mat4x4 LayerPostureModel::Local(size_t slot, const Math::MatMxN& posture) const
{
    const int index = mappedIndex[slot];
    if (index < 0)
        return baseLocals[slot];
    const MappedJoint& m = mapped[index];
    const int c = m.chainIndex;
    const int n = m.sixDOF ? 6 : 3;
    if (c < 0 || posture.cols < 1 || c + n > static_cast<int>(posture.rows))
        return baseLocals[slot];
    const Math::Vec3 v(posture.Row(c)[0], posture.Row(c + 1)[0], posture.Row(c + 2)[0]);
    const Math::Vec3 t = m.sixDOF ? Math::Vec3(posture.Row(c + 3)[0], posture.Row(c + 4)[0], posture.Row(c + 5)[0])
                                        .MultiplyMat3x3(m.constraint->GetLocalAxisOfRotation())
                                  : m.translation;
    if (!m.pureOrient)
        return Math::Mat4x4::ComposeSRT(m.scale, ConstraintRotationMatrix(*m.constraint, v), t);
    // ComposeSRT (scale, O x rot(exp(v) through A), t) for an O without translation, on 3 x 3 blocks.
    const Math::Mat3x3 r = m.orient.Multiply(v.ToQuaternion().TransformAxis(m.constraint->GetLocalAxisOfRotation()).ToMat3x3());
    Math::Mat4x4 local;
    const double scale[3] = {m.scale.x, m.scale.y, m.scale.z};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            local.Row(row)[col] = scale[row] * r.Row(row)[col];
    local.Row(3)[0] = t.x;
    local.Row(3)[1] = t.y;
    local.Row(3)[2] = t.z;
    return local;
}

void LayerPostureModel::Worlds(const Math::MatMxN& posture, std::vector<Math::Mat4x4>& worlds) const
{
    if (worlds.size() != joints.size())
        worlds.resize(joints.size());
    for (size_t i = 0; i < joints.size(); ++i)
        worlds[i] = Local(i, posture).Multiply(parents[i] < 0 ? parentWorld : worlds[parents[i]]);
}

double LayerPostureModel::Error(const Math::MatMxN& posture, std::vector<Math::Mat4x4>& worlds, LayerErrors* parts) const
{
    if (worlds.size() != joints.size())
        worlds.resize(joints.size());
    for (const int slot : movedSlots) {
        const int parent = parents[slot];
        worlds[slot] = Local(slot, posture).Multiply(parent < 0 ? parentWorld : WorldOf(parent, worlds));
    }
    static const Math::Mat4x4 identity;
    double position = 0.0;
    double orientation = 0.0;
    for (const Goal& goal : goals) {
        const Math::Mat4x4& world = goal.slot >= 0 ? WorldOf(goal.slot, worlds) : identity;
        if (goal.position) {
            position += goal.weight * goal.point.Subtract(goal.offset.MultiplyMat4x4(world)).LengthSquared();
        } else {
            const double angle = OrientationEffector::RotationError(world.ToMat3x3(), goal.rotation).Length();
            orientation += goal.weight * angle * angle;
        }
    }
    if (parts)
        *parts = {std::sqrt(position), std::sqrt(orientation)};
    return std::sqrt(position + orientation);
}

} // namespace TAVO::IKSolver

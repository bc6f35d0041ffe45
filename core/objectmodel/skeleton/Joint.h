#pragma once
// A transform that belongs to a skeleton and carries what inverse kinematics needs: its
// constraint (the DOFs), their place in the skeleton's and the IK joint set's DOF
// vectors, the IK weights and the recruitment level. The skeleton link does not own:
// the skeleton owns its joints, so dropping a skeleton frees them.
#include "core/archive/ArchiveAccess.h"
#include "core/objectmodel/base/Transform.h"
#include "core/objectmodel/skeleton/AnatomicalJoint.h"

#include <cstdint>
#include <memory>

namespace TAVO::Skeleton {

class Skel;

class Joint : public Base::Transform {
public:
    explicit Joint(std::string name);
    Joint(); // archive loading only: a blank object that the load fills
    friend struct TAVO::Persist::Access; // archive bodies (core/archive)
    ~Joint() override;

    int GetRecruitmentLevel() const { return RecruitmentLevel; }
    void SetRecruitmentLevel(int level) { SetCounted(RecruitmentLevel, level); }
    int GetChainDOFIndex() const { return ChainDOFIndex; }
    void SetChainDOFIndex(int index) { ChainDOFIndex = index; }
    int GetSkelDOFIndex() const { return SkelDOFIndex; }
    void SetSkelDOFIndex(int index) { SkelDOFIndex = index; }
    double GetIKRotWeight() const { return IKRotWeight; }
    void SetIKRotWeight(double weight) { SetCounted(IKRotWeight, weight); }
    double GetIKTransWeight() const { return IKTransWeight; }
    void SetIKTransWeight(double weight) { SetCounted(IKTransWeight, weight); }
    // The joint's own selection flag (not the inherited transform flag).
    bool GetSelected() const { return JointSelected; }
    void SetSelected(bool selected) { SetCounted(JointSelected, selected); }

    std::shared_ptr<AnatomicalJoint> GetAnatomicalJoint() const { return Constraint; }
    // The same without a copy; valid until the constraint is next replaced (SetAnatomicalType).
    const std::shared_ptr<AnatomicalJoint>& GetAnatomicalJointRef() const { return Constraint; }
    int GetAnatomicalType() const { return AnatomicalTypeValue; }
    // 0 releases the constraint; 1 or 2 replace it by a fresh one of that kind (the DOF
    // values start at rest) and rebuild the owning skeleton's DOF layout. The recruitment level,
    // the IK weights, the selection flag and the constraint link count as local state (see
    // Transform::GetLocalRevision); the constraint's own values do not.
    void SetAnatomicalType(int type);
    // Number of DOF values the joint contributes: 0 without a constraint.
    int GetDOFCount() const { return Constraint ? Constraint->GetDOFCount() : 0; }

    std::shared_ptr<Skel> GetSkel() const { return Skeleton.lock(); }
    void SetSkel(const std::shared_ptr<Skel>& skel) { Skeleton = skel; }
    // Whether the skeleton link holds this object, compared by owner as BaseNode::HasParent does.
    bool HasSkel(const std::shared_ptr<Base::BaseNode>& skel) const
    {
        return !Skeleton.owner_before(skel) && !skel.owner_before(Skeleton);
    }

    Math::Vec3 GetConstraintRotationVector() const;
    Math::Mat4x4 GetConstraintFrameMatrix() const;
    Math::Vec3 WorldPointToConstraintFrame(const Math::Vec3& worldPoint) const;

    // Rebuilds the local matrix from the joint's scale, the constraint rotation and the
    // translation, then reads rotation, scale and translation back from it. The
    // translation is the joint's own for a ball-and-socket joint and the constraint's
    // translation DOFs turned into the parent frame for a six-DOF joint, so repeating
    // the call leaves scale and translation where they are. World matrices are not touched.
    void UpdateLocalTransformFromConstraint();

private:
    // Stores a setting, counting it as a change when it differs.
    template <class T>
    void SetCounted(T& member, T value)
    {
        if (!(member == value)) {
            member = value;
            NoteLocalChange();
        }
    }

    // The two links that every evaluation of the joint's node compares, side by side.
    std::weak_ptr<Skel> Skeleton;
    std::shared_ptr<AnatomicalJoint> Constraint;
    int32_t RecruitmentLevel = 0;
    int64_t AuxiliaryValue = 0;
    int32_t ChainDOFIndex = -1;
    int32_t SkelDOFIndex = 0;
    double IKRotWeight = 1.0;
    double IKTransWeight = 1.0;
    int32_t AnatomicalTypeValue = 0;
    bool JointSelected = false;
};

} // namespace TAVO::Skeleton

#pragma once
// A joint constraint: the DOFs of one joint, kept in the constraint's own frame.
// LocalAxisOfRotation gives the axes in which the rotation and translation DOFs are
// expressed; OrientMatrix is placed in front of the constraint rotation in the joint's
// local matrix. Rotations are stored with w >= 0.
#include "core/archive/ArchiveAccess.h"
#include "core/math/Mat3x3.h"
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/base/Revision.h"

#include <cstdint>

namespace TAVO::Skeleton {

class AnatomicalJoint {
public:
    virtual ~AnatomicalJoint();

    // Sets the DOF state directly, in the constraint frame.
    virtual void SetState(const Math::Quaternion& rotation, const Math::Vec3& scale, const Math::Vec3& translation) = 0;
    // Writes GetDOFCount() values: the rotation vector (radians), then the translation for six DOFs.
    virtual void GetDOFValues(double* out) const = 0;
    virtual Math::Quaternion GetRotation() const = 0;
    // Sets the state from a rotation (and translation) given in the joint's local frame.
    virtual void SetFromLocalRotation(const Math::Quaternion& rotation, const Math::Vec3& scale, const Math::Vec3& translation) = 0;
    // OrientMatrix x rotation matrix of the constraint rotation expressed in LocalAxisOfRotation.
    virtual void GetLocalRotationMatrix(Math::Mat4x4& out) const = 0;

    int GetAnatomicalType() const { return AnatomicalType; }
    int GetDOFCount() const { return DOFCount; }
    // The axes and the orient matrix change only through their setters (and the archive), which
    // count every change in the frame revision (see Base::Revision.h).
    const Math::Mat3x3& GetLocalAxisOfRotation() const { return LocalAxisOfRotation; }
    void SetLocalAxisOfRotation(const Math::Mat3x3& axes)
    {
        LocalAxisOfRotation = axes;
        ++FrameRevision;
    }
    const Math::Mat4x4& GetOrientMatrix() const { return OrientMatrix; }
    void SetOrientMatrix(const Math::Mat4x4& orient)
    {
        OrientMatrix = orient;
        ++FrameRevision;
    }
    std::uint64_t GetFrameRevision() const { return FrameRevision; }

protected:
    AnatomicalJoint(int32_t anatomicalType, int32_t dofCount);
    friend struct TAVO::Persist::Access; // archive bodies (core/archive)

    // The stored form of a rotation: negated as a whole when w < 0.
    static Math::Quaternion WithNonNegativeW(Math::Quaternion q);
    // The constraint rotation that gives the local rotation q (inverse of LocalRotationMatrixOf).
    Math::Quaternion ConstraintRotationFromLocal(const Math::Quaternion& q) const;
    Math::Mat4x4 LocalRotationMatrixOf(const Math::Quaternion& constraintRotation) const;

    Math::Mat3x3 LocalAxisOfRotation;
    Math::Mat4x4 OrientMatrix;
    int32_t AnatomicalType;
    int32_t DOFCount;

private:
    std::uint64_t FrameRevision = Base::FirstRevisionOfNewObject();
};

// Three DOFs: a rotation.
class BallAndSocket : public AnatomicalJoint {
public:
    BallAndSocket();
    friend struct TAVO::Persist::Access; // archive bodies (core/archive)

    void SetState(const Math::Quaternion& rotation, const Math::Vec3& scale, const Math::Vec3& translation) override;
    void GetDOFValues(double* out) const override;
    Math::Quaternion GetRotation() const override { return Rotation; }
    void SetFromLocalRotation(const Math::Quaternion& rotation, const Math::Vec3& scale, const Math::Vec3& translation) override;
    void GetLocalRotationMatrix(Math::Mat4x4& out) const override;

private:
    Math::Quaternion Rotation;
    Math::Vec3 Scale; // stored by SetState, read by nothing
};

// Six DOFs: a rotation, then a translation expressed in LocalAxisOfRotation.
class SixDOF : public AnatomicalJoint {
public:
    SixDOF();
    friend struct TAVO::Persist::Access; // archive bodies (core/archive)

    void SetState(const Math::Quaternion& rotation, const Math::Vec3& scale, const Math::Vec3& translation) override;
    void GetDOFValues(double* out) const override;
    Math::Quaternion GetRotation() const override { return Rotation; }
    void SetFromLocalRotation(const Math::Quaternion& rotation, const Math::Vec3& scale, const Math::Vec3& translation) override;
    void GetLocalRotationMatrix(Math::Mat4x4& out) const override;

    // The translation DOFs, in the constraint axes.
    Math::Vec3 GetTranslation() const { return Translation; }

private:
    Math::Quaternion Rotation;
    Math::Vec3 Scale; // stored by SetState, read by nothing
    Math::Vec3 Translation;
};

} // namespace TAVO::Skeleton

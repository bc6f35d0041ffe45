/*
 * Ties a joint's constraint to its local matrix and expresses frames and points in the
 * constraint's axes. A new joint starts as ball-and-socket; a switch to the other kind replaces
 * the constraint object and makes the owning skeleton lay out its DOF indices again. After DOF
 * values are written into the constraint, UpdateLocalTransformFromConstraint has to run for the
 * local matrix to follow.
 */
#include "core/objectmodel/skeleton/Joint.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/objectmodel/skeleton/Skel.h"

namespace TAVO::Skeleton {

Joint::Joint(std::string name)
    : Transform(std::move(name), ToInt(NodeType::Joint))
{
    SetAnatomicalType(static_cast<int>(AnatomicalType::BallAndSocket));
}

Joint::~Joint() = default;

void Joint::SetAnatomicalType(int type)
{
    if (type == static_cast<int>(AnatomicalType::None)) {
        if (Constraint) {
            Constraint.reset();
            NoteLocalChange();
        }
        return;
    }
    if (type == AnatomicalTypeValue)
        return;
    AnatomicalTypeValue = type;
    NoteLocalChange();
    // The new object starts with identity axes; axes and orient matrix set on the previous
    // constraint are not carried over.
    if (type == static_cast<int>(AnatomicalType::BallAndSocket))
        Constraint = std::make_shared<BallAndSocket>();
    else if (type == static_cast<int>(AnatomicalType::SixDOF))
        Constraint = std::make_shared<SixDOF>();
    // Going from 3 to 6 DOFs moves the index of every joint listed after this one up by 3. During
    // construction the skeleton link is still empty, so nothing is laid out.
    if (auto skel = GetSkel())
        skel->SetJointsFromRoot(skel->GetRoot());
}

Math::Vec3 Joint::GetConstraintRotationVector() const
{
    if (!Constraint)
        return {};
    return Constraint->GetRotation().ToRotationVector();
}

Math::Mat4x4 Joint::GetConstraintFrameMatrix() const
{
    Math::Mat3x3 axes;
    axes.SetIdentity();
    if (Constraint)
        axes = Constraint->GetLocalAxisOfRotation();
    // For pure rotations with world = local x parent world, the transposed local part cancels and
    // leaves axes x the parent's rotation, so the joint's own rotation does not turn this frame.
    return axes.ToMat4x4()
        .Multiply(LocalTransform.ToMat3x3().Transpose().ToMat4x4())
        .Multiply(WorldTransform.ToMat3x3().ToMat4x4());
}

Math::Vec3 Joint::WorldPointToConstraintFrame(const Math::Vec3& worldPoint) const
{
    Math::Mat4x4 toFrame = WorldTransform.ToMat3x3().Transpose().ToMat4x4();
    if (Constraint)
        toFrame = Constraint->GetLocalAxisOfRotation().Transpose().ToMat4x4()
                      .Multiply(Constraint->GetOrientMatrix())
                      .Multiply(toFrame);
    // toFrame takes only the 3x3 part of the world matrix, so the joint's world position has to be
    // subtracted first.
    Math::Vec3 d = worldPoint.Subtract(WorldTransform.GetTranslation());
    d.MultiplyMat4x4InPlace(toFrame);
    return d;
}

void Joint::UpdateLocalTransformFromConstraint()
{
    if (!Constraint)
        return;
    Math::Mat4x4 rotation;
    Constraint->GetLocalRotationMatrix(rotation);
    Math::Vec3 translation = Translation;
    // Only a SixDOF is built with that type (see SetAnatomicalType).
    if (Constraint->GetAnatomicalType() == static_cast<int>(AnatomicalType::SixDOF))
        translation = static_cast<const SixDOF&>(*Constraint).GetTranslation().MultiplyMat3x3(Constraint->GetLocalAxisOfRotation());
    LocalTransform = Math::Mat4x4::ComposeSRT(Scale, rotation, translation);
    DecomposeLocal();
}

} // namespace TAVO::Skeleton

/*
 * Orients one target joint after its source joint in two separate steps, each writing the target's
 * local rotation. The first carries the source's turn since rest over to the target's rest
 * orientation. The second picks two child joints on each side by their rest positions, reads where
 * those children are now, and fits a world rotation between the two pairs of directions. Both
 * steps carry a world turn into the frame of the target's parent before applying it, so world
 * matrices have to be current on entry.
 */
#include "retarget/transfer/EndJointOrientation.h"

#include "retarget/core/RestPose.h"

#include "core/math/Mat3x3.h"

#include <cmath>

namespace TAVO::Retarget {

using Math::Mat3x3;
using Math::Quaternion;
using Math::Vec3;

namespace {

Vec3 Normalized(Vec3 v)
{
    v.Normalize();
    return v;
}

} // namespace

WidestChildPair FindWidestChildPair(const RetargetJoints& joints, const IKSolver::RefPostures& rest,
                                    const std::string& joint, bool useRest)
{
    const auto position = [&](const std::string& uuid) {
        return useRest ? GetRestWorldMatrix(joints, rest, uuid).GetTranslation() : joints.World(uuid).GetTranslation();
    };
    std::vector<std::string> children;
    for (const std::string& child : joints.Children(joint))
        if (joints.IsJoint(child))
            children.push_back(child);
    WidestChildPair widest;
    if (children.size() < 2)
        return widest;
    const Vec3 origin = position(joint);
    std::vector<Vec3> directions;
    for (const std::string& child : children)
        directions.push_back(position(child).Subtract(origin));
    // These directions remain only when every angle is NaN, as when all children sit on the joint
    // and 0/0 is taken; the child names then stay empty.
    widest.First = directions.front();
    widest.Second = directions.back();
    // Both orders of a pair give the same angle and the test is strict, so the order met first
    // stays: for children 0 and 2, First belongs to 0.
    for (std::size_t a = 0; a < children.size(); ++a) {
        for (std::size_t b = 0; b < children.size(); ++b) {
            const Vec3& va = directions[a];
            const Vec3& vb = directions[b];
            const double angle = std::abs(std::acos(va.Dot(vb) / (va.Length() * vb.Length())));
            if (angle > widest.Angle) { // a NaN never wins
                widest.Angle = angle;
                widest.First = va;
                widest.Second = vb;
                widest.FirstChild = children[a];
                widest.SecondChild = children[b];
            }
        }
    }
    return widest;
}

// Starts at the identity and adds a tenth of a pseudo-inverse correction for one pair after the
// other. Only x, y and z change while w stays 1, so the turn is twice the arctangent of their
// length: length 1 means 90 degrees, and 180 is never reached.
Quaternion AlignDirectionPairs(const std::vector<Vec3>& source, const std::vector<Vec3>& target)
{
    Quaternion q(0.0, 0.0, 0.0, 1.0);
    double previous = 1000000.0;
    for (int pass = 0; pass < 100; ++pass) {
        double sum = 0.0;
        for (std::size_t j = 0; j < source.size() && j < target.size(); ++j) {
            Quaternion unit = q;
            unit.Normalize();
            const Vec3 o = target[j].MultiplyMat3x3(unit.ToMat3x3());
            const Vec3 e = o.Subtract(source[j]);
            sum += e.Length();
            Mat3x3 s;
            s.m[1] = -o.z;
            s.m[2] = o.y;
            s.m[3] = o.z;
            s.m[5] = -o.x;
            s.m[6] = -o.y;
            s.m[7] = o.x;
            const Mat3x3 inverse = s.Transpose().Scale(2.0).PseudoInverse();
            const Vec3 p = e.MultiplyMat3x3(inverse);
            q = q.Add(Quaternion(p.x, p.y, p.z, 0.0).Scale(0.1));
        }
        // The change of the error is tested, not the error itself: directions keep their bone
        // lengths, so a source of length 2 against a target of length 3 leaves at least 1 even
        // when aligned.
        if (std::abs(sum - previous) < 1e-4)
            break;
        previous = sum;
    }
    return q;
}

void TransferEndJointOrientation(RetargetJoints& joints, const IKSolver::RefPostures& rest, const std::string& source,
                                 const std::string& target)
{
    const Mat3x3 restSource = GetRestWorldMatrix(joints, rest, source).ToMat3x3();
    const Mat3x3 restTarget = GetRestWorldMatrix(joints, rest, target).ToMat3x3();
    const Mat3x3 worldSource = WorldRotationBlock(joints, source);
    const Mat3x3 worldTarget = WorldRotationBlock(joints, target);
    const Mat3x3 parentWorld = WorldRotationBlock(joints, joints.Parent(target));
    // Undoes the target's world turn since rest, then applies the source's, all seen in the
    // parent's frame. With the source 30 degrees from rest and the target 10 about the same axis,
    // the change is 20.
    const Mat3x3 change = parentWorld.Multiply(restTarget.Transpose().Multiply(worldTarget).Transpose())
                              .Multiply(restSource.Transpose().Multiply(worldSource))
                              .Multiply(parentWorld.Transpose());
    Quaternion rotation = change.ToQuaternion().Multiply(joints.Rotation(target));
    rotation.Normalize();
    // A quaternion and its negative are the same rotation; keeping w from being negative avoids
    // sign jumps in the stored values.
    if (rotation.w < 0.0)
        rotation.Negate();
    joints.SetRotation(target, rotation);
    joints.Refresh(target);
}

Quaternion AlignEndJointToChildren(RetargetJoints& joints, const IKSolver::RefPostures& rest, const std::string& source,
                                   const std::string& target)
{
    // Chosen at rest, so the choice of children does not depend on the current posture.
    WidestChildPair s = FindWidestChildPair(joints, rest, source, true);
    const WidestChildPair t = FindWidestChildPair(joints, rest, target, true);
    if (s.FirstChild.empty() || s.SecondChild.empty() || t.FirstChild.empty() || t.SecondChild.empty())
        return Quaternion();
    const Vec3 nT = Normalized(t.First.Cross(t.Second));
    const Vec3 nS = Normalized(s.First.Cross(s.Second));
    const Vec3 nSReversed = Normalized(s.Second.Cross(s.First));
    // Opposite normals mean the pairs run in opposite senses: (0,1,0) against (0,-1,0) gives -1 <
    // 1, and the source names swap.
    if (nT.Dot(nS) < nT.Dot(nSReversed))
        std::swap(s.FirstChild, s.SecondChild);
    const Vec3 sourceAt = joints.World(source).GetTranslation();
    const Vec3 targetAt = joints.World(target).GetTranslation();
    const Vec3 b = joints.World(s.FirstChild).GetTranslation().Subtract(sourceAt);
    const Vec3 c = joints.World(s.SecondChild).GetTranslation().Subtract(sourceAt);
    const Vec3 d = joints.World(t.FirstChild).GetTranslation().Subtract(targetAt);
    const Vec3 e = joints.World(t.SecondChild).GetTranslation().Subtract(targetAt);
    const Quaternion q = AlignDirectionPairs({b, c}, {d, e});
    const Quaternion parent = WorldRotationBlock(joints, joints.Parent(target)).ToQuaternion();
    Quaternion rotation = parent.Conjugate().Multiply(q).Multiply(parent).Multiply(joints.Rotation(target));
    rotation.Normalize();
    if (rotation.w < 0.0)
        rotation.Negate();
    joints.SetRotation(target, rotation);
    return q;
}

} // namespace TAVO::Retarget

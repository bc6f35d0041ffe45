/*
 * Poses a target joint chain after the shape of its source chain. BuildSourceCurves turns the
 * source joints into a position curve and a twist curve running from the top of the chain to its
 * end; PoseTarget samples both, scales the positions to the target's length and turns the target
 * joints one by one towards them. Joint lists are stored end joint first, so back() is the top and
 * the loops run in reverse. Both chain lengths must be measured beforehand, and
 * CaptureTargetTwists must run before PoseTarget if twists are to be set.
 */
#include "retarget/transfer/ChainPosing.h"

#include "retarget/transfer/EndJointOrientation.h"

#include "core/curves/KnotSpanSampling.h"
#include "core/utils/Geometry.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace TAVO::Retarget {

using Math::Mat3x3;
using Math::Quaternion;
using Math::Vec3;

namespace {

// Overloads for numbers and vectors, so that SetNeighbourHandles can serve both curves with one
// body.
double Plus(double a, double b) { return a + b; }
Vec3 Plus(const Vec3& a, const Vec3& b) { return a.Add(b); }
double Minus(double a, double b) { return a - b; }
Vec3 Minus(const Vec3& a, const Vec3& b) { return a.Subtract(b); }

// Handles a tenth of the way between the neighbours; the ends point at their one neighbour.
template <class T, class Delta>
void SetNeighbourHandles(std::vector<Math::ControlPoint<T>>& keys, Delta delta)
{
    const std::size_t m = keys.size();
    if (m < 2)
        return;
    keys.front().tanOut = keys[1].value;
    keys.back().tanIn = keys[m - 2].value;
    for (std::size_t i = 1; i + 1 < m; ++i) {
        // Both handles lie at the same distance on either side of the key, which keeps the curve
        // smooth there. For a twist of 4 between neighbours 0 and 10, d is 1 and the handles are 3
        // and 5.
        const T d = delta(keys[i - 1].value, keys[i + 1].value);
        keys[i].tanIn = Minus(keys[i].value, d);
        keys[i].tanOut = Plus(keys[i].value, d);
    }
}

// A key whose handles coincide with it, in value and in knot. SetNeighbourHandles later moves only
// the values, so the knots of the handles stay on the key.
template <class T>
Math::ControlPoint<T> KeyAt(const T& value, double knot)
{
    Math::ControlPoint<T> key;
    key.value = key.tanIn = key.tanOut = value;
    key.knot = key.knotTanIn = key.knotTanOut = knot;
    return key;
}

} // namespace

// Rotation that takes the direction from a to b, seen in a's own frame, onto the z axis. In this
// basis a turn about the bone is a turn about z, which is the part the swing and twist split
// isolates. It depends on the current pose and must be computed afresh after a joint has been
// turned.
Mat3x3 ComputeTwistBasis(const RetargetJoints& joints, const std::string& a, const std::string& b)
{
    Vec3 d = WorldPosition(joints, b).Subtract(WorldPosition(joints, a));
    d.MultiplyMat3x3InPlace(WorldRotationBlock(joints, a).Transpose());
    d.Normalize();
    return d.RotationTo(Vec3(0.0, 0.0, 1.0)).ToMat3x3();
}

// Twist of the joint's local rotation about the axis from the joint towards its parent. PoseTarget
// has to allow for that direction.
double ComputeJointTwist(const RetargetJoints& joints, const std::string& parent, const std::string& joint)
{
    const Quaternion local = joints.Local(joint).ToQuaternion();
    Quaternion q = local.TransformAxis(ComputeTwistBasis(joints, joint, parent));
    // q and -q are the same rotation; taking the one with w not negative gives one rotation one
    // twist value.
    if (q.w < 0.0)
        q.Negate();
    return q.ToSwingTwist().z;
}

// Keeps the swing of the rotation and sets its twist about the basis z axis to the angle: into the
// basis, split, replace z, join, and back. The transpose undoes the basis because it is a pure
// rotation.
Quaternion ReplaceTwist(const Quaternion& rotation, const Mat3x3& basis, double angle)
{
    Quaternion q = rotation.TransformAxis(basis);
    if (q.w < 0.0)
        q.Negate();
    Vec3 swingTwist = q.ToSwingTwist();
    swingTwist.z = angle;
    q = Quaternion::FromSwingTwist(swingTwist);
    q.TransformAxisInPlace(basis.Transpose());
    return q;
}

double InterpolateAtFraction(const std::vector<double>& values, double x)
{
    const std::size_t n = values.size();
    if (n == 0)
        return 0.0;
    if (x <= 0.0 || n == 1)
        return values.front();
    if (x >= 1.0)
        return values.back();
    const auto place = [n](std::size_t i) { return i + 1 == n ? 1.0 : static_cast<double>(i) / static_cast<double>(n); };
    std::size_t next = 1;
    while (next < n - 1 && place(next) <= x)
        ++next;
    const std::size_t j = next - 1;
    return values[j] + (x - place(j)) * (values[j + 1] - values[j]) / (place(j + 1) - place(j));
}

// Records each target joint's twist against the next joint up. The top joint gets no entry, so
// PoseTarget leaves its twist alone. Returns false, with the old entries cleared, for a chain of
// fewer than two joints.
bool CaptureTargetTwists(RetargetChain& chain, const RetargetJoints& joints)
{
    chain.TargetTwists.clear();
    const std::vector<std::string>& target = chain.TargetJoints;
    if (target.size() <= 1)
        return false;
    for (std::size_t i = 0; i + 1 < target.size(); ++i) {
        const double twist = ComputeJointTwist(joints, target[i + 1], target[i]);
        spdlog::warn("Setting Target Twist for {} -> {} : {}", joints.Name(target[i]), joints.Name(target[i + 1]), twist);
        chain.TargetTwists[target[i]] = twist;
    }
    return true;
}

// Sets one key per source joint at knots 0, 1, 2 and so on, from the top down. With fewer than two
// joints the curves keep their former keys.
void BuildSourceCurves(RetargetChain& chain, const RetargetJoints& joints)
{
    const std::size_t m = chain.SourceJoints.size();
    if (m < 2)
        return;
    std::vector<Math::ControlPoint<Vec3>> positions;
    std::vector<Math::ControlPoint<double>> twists;
    for (std::size_t k = 0; k < m; ++k) {
        const std::string& joint = chain.SourceJoints[m - 1 - k];
        const std::string parent = joints.Parent(joint);
        // A joint whose parent is not a joint has no bone to twist about, so its key is 0.
        const double twist = joints.IsJoint(parent) ? ComputeJointTwist(joints, parent, joint) : 0.0;
        positions.push_back(KeyAt(WorldPosition(joints, joint), static_cast<double>(k)));
        twists.push_back(KeyAt(twist, static_cast<double>(k)));
    }
    SetNeighbourHandles(positions, [](const Vec3& before, const Vec3& after) {
        Vec3 d = after.Subtract(before);
        const double length = d.Length();
        // Neighbours at almost the same place give no usable direction, so the handles stay on the
        // key. Written as a negation, the test also catches a length that is not a number.
        // Otherwise, neighbours 20 apart put each handle 2 away.
        if (!(length > 1e-5))
            return Vec3();
        d.Normalize();
        return d.Scale(length / 10.0);
    });
    SetNeighbourHandles(twists, [](double before, double after) { return 0.1 * (after - before); });
    chain.SourceChainCurve.Keys.cps = std::move(positions);
    // The old samples belong to the former keys; PoseTarget samples again.
    chain.SourceChainCurve.Samples.clear();
    chain.SourceChainParamCurve.Keys.cps = std::move(twists);
    chain.SourceChainParamCurve.Samples.clear();
}

// Returns the goal points, also kept in TargetChainPoints, or an empty list, before any joint is
// turned, when a curve has no samples. The source length must not be 0.
std::vector<Vec3> PoseTarget(RetargetChain& chain, RetargetJoints& joints, const IKSolver::RefPostures& rest,
                             bool preserveTwists)
{
    const double scale = chain.TargetLength / chain.SourceLength;
    chain.SourceChainCurve.Samples = Math::SampleKnotSpans(chain.SourceChainCurve.Keys, chain.SourceChainCurve.Step);
    chain.SourceChainParamCurve.Samples =
        Math::SampleKnotSpans(chain.SourceChainParamCurve.Keys, chain.SourceChainParamCurve.Step);
    const std::vector<Math::pts<Vec3>> positions = chain.SourceChainCurve.Samples;
    const std::vector<Math::pts<double>> twistSamples = chain.SourceChainParamCurve.Samples;
    if (positions.empty())
        return {};
    if (twistSamples.empty()) {
        spdlog::critical("No Twist points, {}", chain.SourceChainParamCurve.Keys.cps.size());
        return {};
    }
    // Read live, while the curve holds the positions from BuildSourceCurves. If the source moved
    // between the two calls, all goals would be shifted.
    const Vec3 sourceTop = WorldPosition(joints, chain.SourceJoints.back());
    const Vec3 targetTop = WorldPosition(joints, chain.TargetJoints.back());
    std::vector<Vec3> goals;
    for (const Math::pts<Vec3>& sample : positions)
        goals.push_back(sample.value.Subtract(sourceTop).Scale(scale).Add(targetTop));
    chain.TargetChainPoints = goals;
    std::vector<double> twists;
    for (const Math::pts<double>& sample : twistSamples)
        twists.push_back(sample.value);

    // From the top joint to the end joint. Each rotation carries everything below it along, so the
    // upper joints must be settled before the lower ones are measured.
    const std::vector<std::string> upward(chain.TargetJoints.rbegin(), chain.TargetJoints.rend());
    const std::size_t n = upward.size();
    const double total = chain.TargetLength;
    double walked = 0.0;
    for (std::size_t i = 1; i < n; ++i) {
        const std::string& joint = upward[i];
        const std::string parent = joints.Parent(joint);
        if (!joints.IsJoint(parent))
            continue;
        // Positions are read inside the loop because the rotations set in earlier rounds have
        // already moved this joint.
        const Vec3 parentAt = WorldPosition(joints, parent);
        const Vec3 current = WorldPosition(joints, joint).Subtract(parentAt);
        const double reach = walked + current.Length();
        // The joint aims at the point as far along the goals as it lies along its own chain, while
        // the twist is taken at the parent, the joint being turned. With a total of 40, 10 walked
        // and a bone of 10, the goal is at 0.5 and the twist at 0.25.
        const Vec3 goal = Common::PolylinePointAtFraction(goals, reach / total);
        const double twist = InterpolateAtFraction(twists, walked / total);
        const Vec3 desired = goal.Subtract(parentAt);
        const std::string grandParent = joints.Parent(parent);
        Mat3x3 frame;
        // Identity stands in when the parent has no joint above it, so the turn is then applied in
        // world axes.
        frame.SetIdentity();
        if (joints.IsJoint(grandParent))
            frame = WorldRotationBlock(joints, grandParent);
        const Quaternion toLocal = frame.Transpose().ToQuaternion();
        const Quaternion turn = Quaternion::FromTwoVectors(current, desired);
        // The turn is found in world axes, but the parent's rotation is relative to the joint
        // above it. Conjugating with toLocal brings the turn into that frame before it is put on
        // top of the present rotation.
        Quaternion rotation = toLocal.Multiply(turn).Multiply(toLocal.Conjugate()).Multiply(joints.Rotation(parent));
        rotation.Normalize();
        if (rotation.w < 0.0)
            rotation.Negate();
        // An entry in TargetTwists only decides whether the twist is set; the angle comes from the
        // source curve. It was measured about the axis towards a joint's parent and is applied
        // here about the axis towards the child, hence the minus sign.
        if (preserveTwists && chain.TargetTwists.count(parent))
            rotation = ReplaceTwist(rotation, ComputeTwistBasis(joints, parent, joint), -twist);
        joints.SetRotation(parent, rotation);
        // The end joint comes last, when the rotations above it, which carry it along, have been
        // written.
        if (i == n - 1) {
            TransferEndJointOrientation(joints, rest, chain.SourceJoints.front(), chain.TargetJoints.front());
            (void)AlignEndJointToChildren(joints, rest, chain.SourceJoints.front(), chain.TargetJoints.front());
        }
        walked = reach;
    }
    return goals;
}

} // namespace TAVO::Retarget

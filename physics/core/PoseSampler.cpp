/*
 * Turns the record's keyframes into world matrices for a given time, and those into targets for
 * the bodies. SamplePose starts from the stored local matrices, replaces those of animated joints
 * through SampleLocal and multiplies down the hierarchy; TargetsOf then drops the scale. Nothing
 * is kept between calls, so times may be sampled in any order.
 */
#include "physics/core/PoseSampler.h"

#include "core/curves/InterpBezierAC.h"

#include <algorithm>

namespace TAVO::Physics {

using Math::Mat4x4;
using Math::Quaternion;
using Math::Vec3;

namespace {

Quaternion RotationOf(const RagdollKeyframe& key)
{
    return {key.rotation[0], key.rotation[1], key.rotation[2], key.rotation[3]};
}

Vec3 TranslationOf(const RagdollKeyframe& key)
{
    return {key.translation[0], key.translation[1], key.translation[2]};
}

Mat4x4 SampleLocal(const RagdollJoint& joint, const std::vector<RagdollKeyframe>& keys, float time)
{
    Quaternion rotation;
    Vec3 translation;
    // Finds the first key later than time. The keys must be sorted by time and there must be at
    // least one, as front or back is read below.
    const auto after = std::upper_bound(keys.begin(), keys.end(), time,
                                        [](float t, const RagdollKeyframe& key) { return t < key.time; });
    if (after == keys.begin() || after == keys.end()) {
        const RagdollKeyframe& held = after == keys.begin() ? keys.front() : keys.back();
        rotation = RotationOf(held);
        translation = TranslationOf(held);
    } else {
        const RagdollKeyframe& a = *(after - 1);
        const RagdollKeyframe& b = *after;
        const double span = static_cast<double>(b.time) - a.time;
        // Here a.time <= time < b.time, so f runs from 0 up to 1: keys at 0 and 0.5 sampled at
        // 0.125 give 0.25. A time exactly on a key gives that key.
        const double f = span > 0.0 ? (time - a.time) / span : 1.0;
        rotation = Animation::InterpBezierAC<Quaternion>::Slerp(RotationOf(a), RotationOf(b), f);
        translation = TranslationOf(a).Add(TranslationOf(b).Subtract(TranslationOf(a)).Scale(f));
    }
    rotation.Normalize();
    return Mat4x4::ComposeSRT(joint.scale, rotation.ToMat4x4(), translation);
}

} // namespace

std::vector<Mat4x4> SamplePose(const RagdollRecord& record, float time)
{
    std::vector<Mat4x4> locals;
    locals.reserve(record.joints.size());
    for (const RagdollJoint& joint : record.joints)
        locals.push_back(joint.local);
    for (const AnimatedJoint& animated : record.animation) {
        const auto index = static_cast<std::size_t>(animated.joint);
        locals[index] = SampleLocal(record.joints[index], animated.keyframes, time);
    }
    std::vector<Mat4x4> worlds(record.joints.size());
    for (std::size_t i = 0; i < record.joints.size(); ++i) {
        const int parent = record.joints[i].parent;
        // Parents must come before their children in the joint list, since a parent's world matrix
        // is read in the same pass that fills it.
        const Mat4x4& above = parent < 0 ? record.joints[i].parentWorld : worlds[static_cast<std::size_t>(parent)];
        worlds[i] = locals[i].Multiply(above);
    }
    return worlds;
}

std::vector<BodyTarget> TargetsOf(const std::vector<Mat4x4>& pose)
{
    std::vector<BodyTarget> targets;
    targets.reserve(pose.size());
    for (const Mat4x4& world : pose) {
        Quaternion rotation = world.RotationWithoutScale();
        // AngularVelocityBetween uses the conjugate as the inverse, which holds only for unit
        // quaternions.
        rotation.Normalize();
        targets.push_back({world.GetTranslation(), rotation});
    }
    return targets;
}

} // namespace TAVO::Physics

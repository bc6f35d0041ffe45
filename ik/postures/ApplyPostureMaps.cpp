/*
 * Pushes a stored posture into the skeleton through the joints' anatomical constraints, then reads
 * the result back as one DOF vector.
 */
#include "ik/postures/ApplyPostureMaps.h"

namespace TAVO::IKSolver {

Math::MatMxN& ApplyPostureMapsToSkel(const posture& stored, Math::MatMxN& out, Skeleton::Skel& skel, const JointUUIDLookup& uuidOf)
{
    for (const auto& joint : skel.GetJoints()) {
        const auto constraint = joint->GetAnatomicalJoint();
        if (!constraint)
            continue;
        // The rotation entry decides: without one the joint is skipped, even if a translation is
        // stored under its UUID.
        const std::string uuid = uuidOf(joint);
        const auto rotation = stored.rotations.find(uuid);
        if (rotation == stored.rotations.end())
            continue;
        const auto translation = stored.translations.find(uuid);
        const auto scale = stored.scales.find(uuid);
        constraint->SetFromLocalRotation(rotation->second, scale != stored.scales.end() ? scale->second : Math::Vec3(1.0, 1.0, 1.0),
                                         translation != stored.translations.end() ? translation->second : joint->GetTranslation());
    }
    // Must follow the loop, since the vector is read from the joints just set.
    out = skel.GetDOFVector();
    return out;
}

} // namespace TAVO::IKSolver

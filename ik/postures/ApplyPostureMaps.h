#pragma once
// Turning a stored posture (joint UUID -> local rotation, translation, scale) into a
// skeleton's joint values. The joint constraints are left in the stored posture; a caller
// that needs the current pose back sets the joints from their attributes again.
#include "core/math/MatMxN.h"
#include "core/objectmodel/skeleton/Skel.h"
#include "core/values/ik/SkelRefPos.h"

#include <functional>
#include <string>

namespace TAVO::IKSolver {

using JointUUIDLookup = std::function<std::string(const std::shared_ptr<Skeleton::Joint>&)>;

// Sets every joint of skel that has a rotation entry under uuidOf(joint) from the maps (a
// six-DOF joint also takes its translation; a missing translation keeps the joint's own;
// scales are not used), then writes skel's whole DOF vector into out and returns it.
// Joints without an entry keep their values.
Math::MatMxN& ApplyPostureMapsToSkel(const posture& stored, Math::MatMxN& out, Skeleton::Skel& skel, const JointUUIDLookup& uuidOf);

} // namespace TAVO::IKSolver

#pragma once
// Stored postures applied to the skeleton of a scene-graph node, its joints found through their
// nodes. The caller holds GlobalSceneMutex.
#include "core/math/MatMxN.h"
#include "core/values/ik/SkelRefPos.h"

#include <string>

namespace TAVO::IKSolver {

// ApplyPostureMapsToSkel for the skeleton of the node skelUUID. A UUID that names no skeleton
// node leaves out unchanged (logged).
Math::MatMxN& ApplyPostureMapsToSkeleton(const posture& stored, Math::MatMxN& out, const std::string& skelUUID);

} // namespace TAVO::IKSolver

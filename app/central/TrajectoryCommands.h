#pragma once
// Joint trajectories built from the ghost frames, and the rewrite of the keys of the joints they move
// after the full-body IK pass has solved the ghost frames along the edited paths.
#include "core/values/ik/Ghosts.h"

#include <string>

namespace TAVO::Central::Trajectories {

// Fills trajectory T with one position and one orientation sample per ghost frame of joint J's
// skeleton (world space, or local to J's recruitment chain for "TrajectoryType" 1), then lets T
// choose and fit its control points and raises "PointsChanged". A missing joint, skeleton or
// trajectory leaves empty samples. Runs as a pool task while the caller holds GlobalSceneMutex;
// writes only T. Returns true.
bool ComputeTrajectoryTask(const std::string& jointUUID, const std::string& trajectoryUUID);

// Keys joint J at the knots of its rotation (and, for a six-degrees-of-freedom joint, translation)
// curves inside the ghost range and at the control-point times of trajectory T (may be empty), with
// the solved rotations (slerp) and translations (linear) of the ghost frames, then refits the
// translation keys' handles to the solved translations. A joint in no ghost frame is left alone.
// The caller holds GlobalSceneMutex.
void ModifyJointKeys(const IKSolver::ghosts& ghosts, const std::string& jointUUID, const std::string& trajectoryUUID);

// The checks of one rewrite task, then ModifyJointKeys.
void ModifyJointKeysTF(const IKSolver::ghosts& ghosts, const std::string& jointUUID, const std::string& trajectoryUUID);

// Rewrites the keys of every joint a trajectory moves (its joint and the ancestors its recruitment
// level reaches), each joint once, one task per joint. The caller holds GlobalSceneMutex.
void ModifyKeysForPFIKLocked();

// Fills the key-rewrite hook of CommandHooks.h (start-up, and tests that cleared it).
void RegisterTrajectoryHooks();

} // namespace TAVO::Central::Trajectories

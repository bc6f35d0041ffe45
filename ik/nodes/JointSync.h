#pragma once
// Moving joint values between joint objects and their scene-graph nodes, for the IK handler and
// its node. Callers hold GlobalSceneMutex; the refresh of different joints may run in parallel
// tasks (each writes only its own joint and reads attributes through their own mutexes).
#include "core/objectmodel/skeleton/Joint.h"
#include "core/objectmodel/skeleton/Skel.h"

#include <cstdint>
#include <memory>

namespace TAVO::IKSolver {

// The number of joints UpdateJointFromSGTF has set from their nodes since the program started
// (tests and benchmarks count the reads of one run with it).
uint64_t JointReadsSoFar();

// Sets the joint's constraint and translation from its node's "Rotation", "TransX/Y/Z" and
// "ScaleX/Y/Z" (lazy reads) and recomputes its local matrix. A joint without a node or without a
// constraint is left alone (false).
bool UpdateJointFromSGTF(const std::shared_ptr<Skeleton::Joint>& joint);

// UpdateJointFromSGTF for every joint of the skeleton, in task batches of HardwareThreadCount.
void RefreshSkeletonJointsInBatches(const Skeleton::Skel& skel);

// Writes the joint's rotation (and, for a six-DOF joint, its translation) into its node where
// they differ from the stored values (1e-6 per component; a NaN on either side differs). The
// local matrix is first recomputed from the constraint.
void WriteJointToNode(const std::shared_ptr<Skeleton::Joint>& joint);

} // namespace TAVO::IKSolver

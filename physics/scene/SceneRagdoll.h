#pragma once
// Where the ragdoll meets the scene graph: the one read of a skeleton and its animation into a
// record when a run starts, and the writes of the simulated matrices into the joints'
// "WorldPhysicsTransform". The caller holds GlobalSceneMutex for every call. The writes look every
// joint up again by its UUID and skip the ones that are gone (deleted, or a new scene).
#include "physics/core/RagdollRecord.h"

#include <string>
#include <vector>

namespace TAVO::SG {
class SceneGraph;
}

namespace TAVO::Physics {

enum class SkeletonRead {
    Read,
    NoSkeleton,    // no such skeleton node, or its "Root" names no joint
    TooManyJoints, // more than MaxRagdollJoints; the record is left empty
};

// The skeleton's joints from its "Root" down, depth-first pre-order through SceneGraph::GetChildren;
// a child that is not a joint is left out with everything below it. Then the animation: for each
// joint with curves, a keyframe at every key time of its translation and rotation curves (their
// union), each component the curve's layered value there (a component without a curve keeps the
// joint's current value); key times are frames over the default timeline's "FPS" (24 when it is not
// above 0). The record is replaced whatever the answer.
SkeletonRead ReadSkeleton(SG::SceneGraph& graph, const std::string& skeletonUUID, RagdollRecord& record);

// The frame rate key times are divided by: the default timeline's "FPS", or 24 when that is not above 0.
double KeyFramesPerSecond(SG::SceneGraph& graph);

// "WorldPhysicsTransform" := "WorldTransform" for every joint of the record.
void CopyWorldToPhysics(SG::SceneGraph& graph, const RagdollRecord& record);

// "WorldPhysicsTransform" := matrices[i] for joint i of the record.
void WritePhysicsMatrices(SG::SceneGraph& graph, const RagdollRecord& record, const std::vector<Math::Mat4x4>& matrices);

} // namespace TAVO::Physics

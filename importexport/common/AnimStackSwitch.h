#pragma once
// Switching the curves that drive joints, Euler nodes and effectors to the scene's current animation
// stack, as the exporters do for every stack they write, and the per-frame solve of their IK bake.
// The caller holds GlobalSceneMutex.

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace TAVO::ImportExport {

// Every curve whose "OutVal" drives a joint, an Euler-to-quaternion node or an effector remembers that
// target in its "OutAttribUUID" and is disconnected; then every curve of a stack that is its scene's
// current stack is connected back to its remembered target.
void ReconnectCurvesToCurrentStacksLocked();

// The scenes of the list that have a current animation stack, in list order.
std::vector<std::string> ScenesWithCurrentStackLocked(const std::vector<std::string>& scenes);

// Makes each animation stack of the scene its current stack in turn (curves reconnected, the scene
// evaluated) and calls write with the stack's name; then the stack that was current is current again.
void ForEachStackOfSceneLocked(const std::string& sceneUUID, const std::function<void(const std::string& name)>& write);

// The joints that IK effectors drive, and for each the ancestors its "RecruitmentLevel" recruits.
std::set<std::string> RecruitedJointsLocked();

// Moves the timeline to frame and runs the default IK handler's solve there, so the joints that
// effectors recruit hold their solved values for that frame.
void SolveFrameLocked(double frame);

} // namespace TAVO::ImportExport

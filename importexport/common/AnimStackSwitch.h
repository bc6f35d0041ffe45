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

// Calls write once for every animation stack an export writes. With two or more scenes that have a
// current stack (merged files), only the current animation is written, under singleName, and
// mergedMessage goes to the interface's log. Otherwise, with allStacks, each stack of the scene that
// has a current stack (else of the first scene) is made current in turn (curves reconnected, the
// scene evaluated) and written under its own name, and the stack that was current is current again;
// without allStacks the current animation is written under singleName.
void ForEachStackToExportLocked(bool allStacks, const std::string& singleName, const std::string& mergedMessage,
                                const std::function<void(const std::string& name)>& write);

// The joints that IK effectors drive, and for each the ancestors its "RecruitmentLevel" recruits.
std::set<std::string> RecruitedJointsLocked();

// Moves the timeline to frame and runs the default IK handler's solve there, so the joints that
// effectors recruit hold their solved values for that frame.
void SolveFrameLocked(double frame);

} // namespace TAVO::ImportExport

#pragma once
// Switching the curves that drive joints, Euler nodes and effectors to the scene's current animation
// stack, as the exporters do for every stack they write, and the per-frame solve of their IK bake.
// The caller holds GlobalSceneMutex.

namespace TAVO::ImportExport {

// Every curve whose "OutVal" drives a joint, an Euler-to-quaternion node or an effector remembers that
// target in its "OutAttribUUID" and is disconnected; then every curve of a stack that is its scene's
// current stack is connected back to its remembered target.
void ReconnectCurvesToCurrentStacksLocked();

// Moves the timeline to frame and runs the default IK handler's solve there, so the joints that
// effectors recruit hold their solved values for that frame.
void SolveFrameLocked(double frame);

} // namespace TAVO::ImportExport

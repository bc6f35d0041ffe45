#pragma once
// The controller's calls into command subsystems that are not built yet: the key editor and keying
// (animation editing), the rest poses (posing commands) and the retargeter's mapping. Each is a named
// hook (core/hooks/Hook.h) that start-up registers once its subsystem exists; until then a call does
// nothing and answers false, so the commands that call them run their other steps unchanged.
//
// Locking: a hook whose name ends in "Locked" expects its caller to hold GlobalSceneMutex and never
// takes it itself; the others are called without it (and may take it).
#include "core/hooks/Hook.h"

#include <string>
#include <vector>

namespace TAVO::SG {
class SGBaseNode;
}

namespace TAVO::Central::CommandHooks {

// --- Key editor (the curves it lists) ---
// Removes the selected keys of the listed curves (a curve left without keys is deleted with them)
// and takes a store point unless playback runs.
constinit inline Hooks::Hook<void()> DeleteSelectedKeysLocked{"DeleteSelectedKeysLocked"};
// Clears the three selection flags of every key of the listed curves and takes those curves out of
// the selection queue (a store point when it took any out).
constinit inline Hooks::Hook<void()> ClearKeySelectionLocked{"ClearKeySelectionLocked"};
// Applies an interpolation choice (0-4) to the listed curves. GUI code, no lock.
constinit inline Hooks::Hook<void(int code)> SetKeyInterpolation{"SetKeyInterpolation"};

// --- Keying ---
// Keys the selected objects at the current frame (createKeyForSelected).
constinit inline Hooks::Hook<void()> CreateKeyForSelected{"CreateKeyForSelected"};
// Keys the nodes at the current frame, waiting for the scene mutex and updating the ghosts after
// (CreateKeyFor with both flags set).
constinit inline Hooks::Hook<void(const std::vector<std::string>& uuids)> CreateKeyFor{"CreateKeyFor"};
// The same for a caller that holds the scene mutex (CreateKeyFor without the wait, ghosts updated
// after).
constinit inline Hooks::Hook<void(const std::vector<std::string>& uuids)> CreateKeyForLocked{"CreateKeyForLocked"};

// Rewrites the keys of the joints that trajectories drive, after their keys changed
// (modifyKeysForPFIK).
constinit inline Hooks::Hook<void()> ModifyKeysForPFIKLocked{"ModifyKeysForPFIKLocked"};

// --- Rest poses (the settings node's "RestPostures") ---
// saveRestPoses in its automatic form: records the current pose of every skeleton that has no rest
// pose yet (no question, no message).
constinit inline Hooks::Hook<void()> SaveMissingRestPosesLocked{"SaveMissingRestPosesLocked"};
// resetRestPoses: puts the selected (or all) skeletons back into their rest poses.
constinit inline Hooks::Hook<void()> ResetRestPosesLocked{"ResetRestPosesLocked"};

// --- Retargeting ---
// Removes the retargeter node's mapping entries flagged on either side; true when it removed any.
constinit inline Hooks::Hook<bool(SG::SGBaseNode& retargeter)> RemoveFlaggedMappingsLocked{
    "RemoveFlaggedMappingsLocked"};

} // namespace TAVO::Central::CommandHooks

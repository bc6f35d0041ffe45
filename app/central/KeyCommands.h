#pragma once
// Keying the present pose at the timeline's current frame: one curve per channel in the first layer
// of the object's current animation stack, rotations as three Euler angles on the object's
// Euler-to-quaternion node (unwrapped against the previous key), translations and scales (a goal
// position for an effector) as they stand. The controller's createKeyForSelected and CreateKeyFor
// and the keying hooks (CommandHooks.h) all come here.
#include <string>
#include <vector>

namespace TAVO::Central::Keying {

// Keys the listed nodes, in order (an empty list: every visible object of the scene); transforms,
// joints and effectors other than temporary ones are keyed, everything else and the orientation cube
// never. Puts one line in the interface; with updateGhosts the ghosts are recomputed after. Takes no
// store point. The caller holds GlobalSceneMutex.
void CreateKeyForLocked(std::vector<std::string> uuids, bool updateGhosts);

// What createKeyForSelected keys: the selected transforms, effectors and joints (a joint with the
// chain it recruits), a selected mesh's parent, and with auto-key the nodes modified since the last
// store point; ascending. The caller holds GlobalSceneMutex.
std::vector<std::string> KeyableSelectionLocked(bool withModified);

// createKeyForSelected: keys KeyableSelectionLocked (with auto-key on and nothing in it, nothing at
// all), holding GlobalSceneMutex for the whole keying (the caller must not hold it); a store point
// unless auto-key or playback is on; then the curves and the scene tree are refreshed.
void CreateKeyForSelected();

// Registers the keying hooks of CommandHooks.h.
void RegisterKeyHooks();

} // namespace TAVO::Central::Keying

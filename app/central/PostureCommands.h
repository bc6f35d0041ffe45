#pragma once
// The preferred-posture and rest-pose steps that other commands and the hooks share. The caller holds
// GlobalSceneMutex for each "Locked" function.
#include <string>
#include <vector>

namespace TAVO::Central {

// Two knot values name the same frame when they differ by less than 0.000001.
bool SameFrame(double a, double b);

// CreateRefPos without the lock: the first posture at the current frame, or a new one there, gets the
// current pose; no posture stays always active. Answers its UUID (empty when none could be made).
std::string CreateRefPosLocked();

// Records the pose of each listed skeleton into the settings node's "RestPostures": with replace the
// skeletons' old records go first; without it only skeletons without a record get one. Listed nodes
// that are no skeleton are skipped.
void SaveRestPosesLocked(const std::vector<std::string>& skeletons, bool replace);

// Puts the skeletons of the selected joints (all skeletons when none is selected) back into their
// recorded rotations and translations, posts the outcome, and asks for an IK run and a pose refresh.
void ResetRestPosesLocked();

// Registers the rest-pose hooks of CommandHooks.h.
void RegisterPostureHooks();

} // namespace TAVO::Central

#pragma once
// The trajectory solve's posture tables: per frame and joint the world matrix, and the rotation,
// translation and scale of the local matrix, filled from ghost postures. They are kept from one
// trajectory solve to the next: a frame whose maps already hold exactly the joints of its posture
// has its values overwritten in place, so that a repeated ghost update neither allocates nor frees
// their entries. Whatever they held before, Fill leaves the tables as filling empty ones would.
// The caller holds GlobalSceneMutex (the joints' own translations may be read).
#include "core/objectmodel/ik/PostureTables.h"
#include "core/values/ik/SkelRefPos.h"
#include "ik/handler/GhostProblem.h"

#include <utility>
#include <vector>

namespace TAVO::IKSolver {

struct TrajectoryTables {
    FrameWorldTransforms worlds;
    FrameRotations rotations;
    FrameTranslations translations;
    FrameScales scales;

    // Exactly the given frames, each once, in all four tables (frames not given are removed). Each
    // frame holds the joints its posture's matrices name (through problem; a UUID that names no
    // joint is left out): the matrix as world, the posture's rotation (else the identity),
    // translation (else the joint's own) and scale (else 1) under the same UUID. Frames are filled
    // as tasks on the process's pool, each writing its own frame's maps.
    void Fill(const GhostProblem& problem, const std::vector<std::pair<double, const posture*>>& frames);
    // Empties all four.
    void Clear();
};

} // namespace TAVO::IKSolver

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

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace TAVO::Tasks {
class TaskPool;
}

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
    // as tasks on pool (the process's pool when null), each writing its own frame's maps.
    void Fill(const GhostProblem& problem, const std::vector<std::pair<double, const posture*>>& frames, Tasks::TaskPool* pool = nullptr);
    // Empties all four.
    void Clear();

    // The solved entries of the frame at position filled of the last Fill, in the key order of
    // pose, resolved when Fill walked it: per key the frame's world, rotation and translation
    // entries. Null unless pose is the posture Fill read there, still holds as many keys in its
    // matrices, rotations and translations, held exactly the keys of the first frame's posture
    // in all three (each naming a joint whose UUID it is) and the frame's world table holds
    // exactly those joints. The solvers write the entries in place and never erase one, so
    // they stay where Fill put them until the next Fill or Clear.
    struct SolvedEntries {
        std::vector<const Math::Mat4x4*> worlds;
        std::vector<const Math::Quaternion*> rotations;
        std::vector<const Math::Vec3*> translations;
    };
    const SolvedEntries* SolvedInKeyOrder(size_t filled, const posture& pose) const;

    // The joints behind one posture's matrix keys, in key (node UUID) order, and the places of
    // those that have a joint sorted by joint: the key order of a table's maps. Sampled ghost
    // postures hold the same keys at every frame, so one order serves them all.
    struct JointOrder {
        std::vector<std::string> uuids;
        std::vector<JointPtr> joints; // per key; null where the UUID names no joint
        std::vector<size_t> byJoint;
        bool unique = true;        // no joint behind two keys
        bool namedBothWays = true; // every key names a joint whose UUID it is

        JointOrder() = default;
        JointOrder(const GhostProblem& problem, const posture& pose);
        // Whether pose's matrices hold exactly these keys (and no joint is behind two).
        bool Fits(const posture& pose) const;
    };

private:
    // What Fill resolved per frame (in the order given) for SolvedInKeyOrder.
    struct FilledFrame {
        const posture* pose = nullptr;
        size_t matrixCount = 0, rotationCount = 0, translationCount = 0;
        const JointMatrixMap* worlds = nullptr;
        bool inKeyOrder = false; // entries resolved
        SolvedEntries entries;
    };

    JointOrder order; // of the last Fill's first frame
    std::vector<FilledFrame> filled;
};

} // namespace TAVO::IKSolver

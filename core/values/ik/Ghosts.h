#pragma once
// The ghost poses of one skeleton: its pose sampled at a run of frames (in time order), and the
// meshes drawn as ghost copies with the matrix that binds each to its joint. The skeleton node
// fills the record; the trajectory solve reads and rewrites its postures.
#include "core/math/Mat4x4.h"
#include "core/values/ik/SkelRefPos.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace TAVO::IKSolver {

// How a mesh hangs from a skeleton: the product of the transforms between the mesh and its joint,
// and that joint's node UUID (empty when the mesh belongs to the skeleton through its bind matrices).
struct MeshBinding {
    Math::Mat4x4 bindingMatrix;
    std::string jointUUID;
};

struct ghosts {
    double start = 0.0;
    double end = 0.0;
    double step = 1.0;
    int mode = 0; // 0 frames at regular steps, 1 frames at the key times
    int jointCount = 0;
    std::vector<std::pair<double, posture>> postures; // (time, pose), in time order
    std::map<std::string, MeshBinding> meshes;        // mesh node UUID -> binding
    // Per posture position, the scale map a trajectory solve took out of the solved posture (a
    // solved posture holds none): the next sampling fills it again in place of a new one, so
    // that neither side allocates or frees its entries. Holds no values anyone reads.
    std::vector<std::map<std::string, Math::Vec3>> emptiedScales;
};

} // namespace TAVO::IKSolver

#pragma once
// Stored poses of skeletons: one `posture` is a pose of one skeleton, keyed by joint
// scene-graph node UUID; SkelRefPos holds them per skeleton node UUID.
#include "core/math/Mat4x4.h"
#include "core/math/MatMxN.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"

#include <map>
#include <string>
#include <vector>

namespace TAVO::IKSolver {

struct posture {
    std::map<std::string, Math::Quaternion> rotations;
    std::map<std::string, Math::Vec3> scales;
    std::map<std::string, Math::Vec3> translations;
    std::map<std::string, Math::Mat4x4> matrices;
    Math::MatMxN dofVector;
    std::string name;
    Math::Mat4x4 transform;
};

// The four joint maps have the same keys and values equal within the math tolerances.
// The other fields are not compared: a reference posture leaves them at their defaults.
bool PostureMapsEqual(const posture& a, const posture& b);

struct SkelRefPos {
    std::map<std::string, std::vector<posture>> postures;

    // Same keys, the same number of postures per key, and equal maps posture by posture.
    friend bool operator==(const SkelRefPos& a, const SkelRefPos& b);
};

} // namespace TAVO::IKSolver

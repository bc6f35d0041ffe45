#pragma once
// The skin binding of a mesh. The position of an entry is the joint index that vertex
// records store; it selects the bind matrix and the joint's current world matrix.
#include "core/math/Mat4x4.h"
#include "core/math/Vec3.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace TAVO::SceneObj {

struct BindMatrixEntry {
    std::string jointUUID;
    Math::Mat4x4 matrix;
};

// Per-joint bind-pose data of the importers and exporters: two matrices, then six vectors.
struct BindPoseEntry {
    std::array<Math::Mat4x4, 2> matrices;
    std::array<Math::Vec3, 6> vectors;
};

struct bindMatrices {
    std::vector<BindMatrixEntry> entries;
    std::map<std::string, BindPoseEntry> poses;
};

// Names exact, matrices and vectors within the math tolerances; the pose map is
// compared too, so an edit of a bind pose is a change.
bool operator==(const BindMatrixEntry& a, const BindMatrixEntry& b);
bool operator==(const BindPoseEntry& a, const BindPoseEntry& b);
bool operator==(const bindMatrices& a, const bindMatrices& b);

// The bind matrix the skinning uses for the entry: its matrix × the first interim matrix of the same
// joint UUID (the interim bind-pose edit), or its matrix alone.
Math::Mat4x4 AdjustedBindMatrix(const BindMatrixEntry& entry, const bindMatrices& interim);

} // namespace TAVO::SceneObj

#pragma once
// The posture list kept with a skeleton node ("BindPoses"). The object model neither
// reads nor writes it; attributes copy, compare and encode it.
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"

#include <map>
#include <string>
#include <vector>

namespace TAVO::Skeleton {

// One named posture: five maps keyed by joint text. The three vector maps carry what
// their writer puts there; only their order is fixed.
struct PostureRecord {
    std::string Name;
    std::map<std::string, Math::Quaternion> Rotations;
    std::map<std::string, Math::Vec3> FirstVectors;
    std::map<std::string, Math::Vec3> SecondVectors;
    std::map<std::string, Math::Vec3> ThirdVectors;
    std::map<std::string, Math::Mat4x4> Matrices;
};

// Equal names, and every map with the same keys and values equal within the math
// tolerances (so an edit of one joint value is a change).
bool operator==(const PostureRecord& a, const PostureRecord& b);

using Postures = std::vector<PostureRecord>;

} // namespace TAVO::Skeleton

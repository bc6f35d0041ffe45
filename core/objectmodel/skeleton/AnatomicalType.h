#pragma once
// Kind of a joint constraint; also the value of the joint attribute "AnatomicalType".
#include <cstdint>

namespace TAVO::Skeleton {

enum class AnatomicalType : int32_t {
    None = 0,          // a joint without a constraint
    BallAndSocket = 1, // 3 DOFs: a rotation
    SixDOF = 2,        // 6 DOFs: a rotation and a translation
};

} // namespace TAVO::Skeleton

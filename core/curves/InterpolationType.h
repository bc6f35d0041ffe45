#pragma once
// How a curve interpolates between two keys. Values are stored in scene files and attributes.
#include <cstdint>

namespace TAVO::Math {

enum class InterpolationType : int32_t {
    Linear = 1,       // straight interpolation of the values
    Bezier = 2,       // cubic Bezier through A.value, A.tanOut, B.tanIn, B.value
    Slerp = 3,        // spherical interpolation of A.value and B.value
    Squad = 4,        // spherical quadrangle with A.tanOut and B.tanIn as inner points
    Midpoint = 5,     // mean of A.value and B.value over the whole span
    StepPrevious = 6, // A.value
    StepNext = 7,     // B.value
};

} // namespace TAVO::Math

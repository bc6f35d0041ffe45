#pragma once
// Two single-precision floats: a (value, time) point of a key, handle or sample in key reduction.

namespace TAVO::Math {

struct Vec2f {
    float x = 0.0f;
    float y = 0.0f;
};

} // namespace TAVO::Math

#pragma once
#include <cstdint>

namespace TAVO::Animation {

// How a layer's curves combine with the layers below.
enum class AnimationLayerType : int32_t {
    Bypass = 1,
    Additive = 2,
    Replace = 3,
};

} // namespace TAVO::Animation

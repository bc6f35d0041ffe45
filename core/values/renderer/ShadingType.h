#pragma once
// The renderer's shading model of a material (a 32-bit value held by attributes).
#include <cstdint>

namespace TAVO::Renderer {

enum class ShadingType : int32_t {
    Phong = 2,
    Unlit = 8,
};

} // namespace TAVO::Renderer

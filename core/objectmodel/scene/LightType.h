/*
 * Numbers the light kinds as int32_t; a zero value means Point.
 */
#pragma once
#include <cstdint>

namespace TAVO::SceneObj {

enum class LightType : int32_t {
    Point = 0,
    Directional = 1,
};

} // namespace TAVO::SceneObj

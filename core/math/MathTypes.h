#pragma once
// All math value types; include this where the conversions between them are used.
#include "core/math/Mat3x3.h"
#include "core/math/Mat4x4.h"
#include "core/math/MatMxN.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"

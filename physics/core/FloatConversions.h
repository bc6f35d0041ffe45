#pragma once
// Our double-precision vectors and rotations to the backend's single precision and back.
#include "physics/backend/PhysicsBackend.h"

#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"

namespace TAVO::Physics {

inline Float3 ToFloat3(const Math::Vec3& v)
{
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

inline Float4 ToFloat4(const Math::Quaternion& q)
{
    return {static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z), static_cast<float>(q.w)};
}

inline Math::Vec3 ToVec3(const Float3& v)
{
    return {v.x, v.y, v.z};
}

inline Math::Quaternion ToQuaternion(const Float4& q)
{
    return {q.x, q.y, q.z, q.w};
}

} // namespace TAVO::Physics

#pragma once
// The rotations behind pose mirroring, apart from the scene so that they can be checked alone.
// Row-vector matrices, Hamilton products (Quaternion::Multiply).
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"

namespace TAVO::Central {

// The unit normal of the mirror plane: the plane's rotation applied to (0, 0, 1).
Math::Vec3 MirrorNormal(const Math::Quaternion& planeRotation);

// The mirror image n ⊗ L ⊗ n of the world orientation L of a bone's parent, given the bone's unit
// direction from the parent. Where the image would point the bone almost opposite to the mirror image
// of its old direction, a half turn about an axis normal to both (any axis normal to n when the bone
// lies along n) is added.
Math::Quaternion MirroredWorldRotation(const Math::Quaternion& parentWorld, const Math::Vec3& bone,
                                       const Math::Vec3& n);

// The local rotation that turns a node whose world orientation is `world` (under the parent world
// matrix given) to the world orientation `target`.
Math::Quaternion LocalRotationForWorld(const Math::Quaternion& currentLocal, const Math::Mat4x4& parentWorld,
                                       const Math::Quaternion& world, const Math::Quaternion& target);

} // namespace TAVO::Central

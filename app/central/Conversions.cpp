// The conversions the QML panels ask for: a matrix to Euler angles, scale and translation, a matrix
// to a quaternion, a quaternion to Euler angles. Pure functions of their arguments.
#include "app/central/TAVOCentral.h"

#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"

namespace TAVO::Central {

namespace {

// The panels send single-precision numbers: each entry is read as a float (0 when it is no number)
// and widened, so 0.1 comes back as the float nearest to it. Missing entries are 0.
Math::Mat4x4 MatrixFromList(const QVariantList& list)
{
    Math::Mat4x4 matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m[i] = i < list.size() ? static_cast<double>(list[i].toFloat()) : 0.0;
    return matrix;
}

void AppendEuler(QVariantList& out, const Math::Quaternion& rotation)
{
    const Math::Vec3 angles = rotation.ToEuler(Math::EulerRotationSequence::zyx);
    out << angles.x << angles.y << angles.z;
}

} // namespace

QVariantList TAVOCentral::GetMat4x4Decompose(QVariantList mat)
{
    Math::Quaternion rotation;
    Math::Vec3 scale;
    Math::Vec3 translation;
    MatrixFromList(mat).Decompose(rotation, scale, translation);
    QVariantList out;
    AppendEuler(out, rotation);
    out << scale.x << scale.y << scale.z << translation.x << translation.y << translation.z;
    return out;
}

QVariantList TAVOCentral::GetMatToQuat(QVariantList mat)
{
    const Math::Quaternion q = MatrixFromList(mat).ToQuaternion();
    return {q.x, q.y, q.z, q.w};
}

QVariantList TAVOCentral::GetQuatToEuler(double x, double y, double z, double w)
{
    QVariantList out;
    AppendEuler(out, Math::Quaternion(x, y, z, w));
    return out;
}

} // namespace TAVO::Central

#pragma once
// Double-precision quaternion (x, y, z, w; scalar last), identity by default. Not kept
// normalised: operations that need a unit quaternion say so. Rotation matrices built
// from it are in row-vector form (v' = v × M), the transpose of the textbook matrix.
#include "core/math/Vec3.h"

#include <iosfwd>

namespace TAVO::Math {

class Mat3x3;
class Mat4x4;

// Axis sequences of Quaternion::ToEuler. Only zyx inverts Quaternion::FromEulerDegrees.
enum class EulerRotationSequence : int {
    zyx = 0, zyz = 1, zxy = 2, zxz = 3, yxz = 4, yxy = 5,
    yzx = 6, yzy = 7, xyz = 8, xyx = 9, xzy = 10, xzx = 11,
};

class Quaternion {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 1.0;

    constexpr Quaternion() = default;
    constexpr Quaternion(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}

    // Component i (0 = x, 1 = y, 2 = z, 3 = w). Not range checked.
    double& At(int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    double At(int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    // All four components within 1e-6 (q and -q differ); a NaN is never equal.
    bool Equals(const Quaternion& o) const
    {
        return Within(x, o.x, VectorEqualityTolerance) && Within(y, o.y, VectorEqualityTolerance)
            && Within(z, o.z, VectorEqualityTolerance) && Within(w, o.w, VectorEqualityTolerance);
    }
    bool NotEquals(const Quaternion& o) const { return !Equals(o); }

    Quaternion Add(const Quaternion& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    Quaternion Subtract(const Quaternion& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    Quaternion Scale(double s) const { return {x * s, y * s, z * s, w * s}; }
    // Times 1/s with no zero test: dividing by 0 gives infinite or NaN components.
    Quaternion Divide(double s) const { return Scale(1.0 / s); }
    Quaternion& DivideInPlace(double s)
    {
        *this = Divide(s);
        return *this;
    }

    // Hamilton product this ⊗ q2: the rotation applies q2 first, then this.
    Quaternion Multiply(const Quaternion& q2) const
    {
        return {w * q2.x + x * q2.w + y * q2.z - z * q2.y,
                w * q2.y - x * q2.z + y * q2.w + z * q2.x,
                w * q2.z + x * q2.y - y * q2.x + z * q2.w,
                w * q2.w - x * q2.x - y * q2.y - z * q2.z};
    }
    Quaternion Conjugate() const { return {-x, -y, -z, w}; }
    Quaternion& Negate()
    {
        x = -x; y = -y; z = -z; w = -w;
        return *this;
    }
    // Summed in double, returned in single precision.
    float Dot(const Quaternion& o) const { return static_cast<float>(x * o.x + y * o.y + z * o.z + w * o.w); }
    // Conjugate over the squared norm (the norm rounded to float); no zero test.
    Quaternion Inverse() const;
    // In place; a norm below 1e-5 leaves the quaternion as it is.
    void Normalize();

    // Rotation matrix in row-vector form; the quaternion is not normalised first.
    Mat3x3 ToMat3x3() const;
    Mat4x4 ToMat4x4() const;
    // Vector part as a row vector times M, w unchanged: the axis in another basis.
    Quaternion TransformAxis(const Mat3x3& m) const;
    Quaternion& TransformAxisInPlace(const Mat3x3& m);

    // Logarithm map: axis times angle in radians, angle wrapped into (-pi, pi];
    // zero when the vector part is not longer than 1e-4.
    Vec3 ToRotationVector() const;
    // (swing x, swing y, twist) in radians with q = swing ⊗ twist, twist about local Z.
    Vec3 ToSwingTwist() const;

    // The same conversion as Vec3::SwingTwistToQuaternion, named from this side.
    static Quaternion FromSwingTwist(const Vec3& swingTwist) { return swingTwist.SwingTwistToQuaternion(); }

    // qz ⊗ qy ⊗ qx from angles in degrees: X applied first, then Y, then Z.
    static Quaternion FromEulerDegrees(double ax, double ay, double az);
    // Angles in degrees for the given sequence; zyx gives (about X, about Y, about Z).
    // An unknown code prints "Unknown rotation sequence" and returns (0, 0, 0).
    Vec3 ToEuler(EulerRotationSequence sequence) const;
    // Shortest arc from a onto b, normalised. Opposite vectors give a half turn about
    // an axis perpendicular to a.
    static Quaternion FromTwoVectors(const Vec3& a, const Vec3& b);

    // Writes "w x y z [wxyz]".
    std::ostream& Print(std::ostream& os) const;
};

} // namespace TAVO::Math

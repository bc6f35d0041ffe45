#pragma once
// The difference of a current value C from a snapshot value S, and its application back to a value.
// DifferenceRule<T>::Defined tells whether T has one:
// - int, unsigned int (32-bit wrapping), float, double, Color, Vec3, Quaternion, Mat3x3, Mat4x4:
//   D = C − S component-wise; applying D subtracts or adds it (no normalisation, no clamping);
// - bool: D = S; applying gives D when subtracting and !D when adding;
// - QJsonObject, RefPostures and the enumerations AnimationLayerType, EffectorType, IKSolverType,
//   AnatomicalType: D = C, and applying takes D whatever the direction.
// The difference exists exactly when the values are unequal by the type's own equality (tolerances
// for the math types, IEEE for floating point so that NaN always differs).
#include "scenegraph/json/JsonCodec.h"

#include <bit>
#include <cstdint>

namespace TAVO::SG {

template <class T>
struct DifferenceRule {
    static constexpr bool Defined = false;
};

// int and unsigned int: two's-complement arithmetic on the 32 bits.
template <class T>
struct WrappingDifference {
    static constexpr bool Defined = true;
    static bool Equal(const T& a, const T& b) { return a == b; }
    static T Minus(const T& a, const T& b) { return FromBits(Bits(a) - Bits(b)); }
    static T Plus(const T& a, const T& b) { return FromBits(Bits(a) + Bits(b)); }

private:
    static std::uint32_t Bits(const T& v) { return std::bit_cast<std::uint32_t>(v); }
    static T FromBits(std::uint32_t bits) { return std::bit_cast<T>(bits); }
};

// float and double in their own precision; IEEE equality.
template <class T>
struct FloatingDifference {
    static constexpr bool Defined = true;
    static bool Equal(const T& a, const T& b) { return a == b; }
    static T Minus(const T& a, const T& b) { return a - b; }
    static T Plus(const T& a, const T& b) { return a + b; }
};

// Vec3, Quaternion, Mat3x3, Mat4x4: tolerance equality and their own Add and Subtract.
template <class T>
struct MathDifference {
    static constexpr bool Defined = true;
    static bool Equal(const T& a, const T& b) { return a.Equals(b); }
    static T Minus(const T& a, const T& b) { return a.Subtract(b); }
    static T Plus(const T& a, const T& b) { return a.Add(b); }
};

struct ColorDifference {
    static constexpr bool Defined = true;
    static bool Equal(const Color& a, const Color& b) { return a == b; }
    static Color Minus(const Color& a, const Color& b) { return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a}; }
    static Color Plus(const Color& a, const Color& b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
};

// Types whose difference is the current value itself.
template <class T>
struct TakeCurrentDifference {
    static constexpr bool Defined = true;
    static constexpr bool TakesValue = true;
    static bool Equal(const T& a, const T& b) { return a == b; }
};

template <> struct DifferenceRule<int> : WrappingDifference<int> {};
template <> struct DifferenceRule<unsigned int> : WrappingDifference<unsigned int> {};
template <> struct DifferenceRule<float> : FloatingDifference<float> {};
template <> struct DifferenceRule<double> : FloatingDifference<double> {};
template <> struct DifferenceRule<Color> : ColorDifference {};
template <> struct DifferenceRule<Math::Vec3> : MathDifference<Math::Vec3> {};
template <> struct DifferenceRule<Math::Quaternion> : MathDifference<Math::Quaternion> {};
template <> struct DifferenceRule<Math::Mat3x3> : MathDifference<Math::Mat3x3> {};
template <> struct DifferenceRule<Math::Mat4x4> : MathDifference<Math::Mat4x4> {};
template <> struct DifferenceRule<QJsonObject> : TakeCurrentDifference<QJsonObject> {};
template <> struct DifferenceRule<IKSolver::RefPostures> : TakeCurrentDifference<IKSolver::RefPostures> {};
template <> struct DifferenceRule<Animation::AnimationLayerType> : TakeCurrentDifference<Animation::AnimationLayerType> {};
template <> struct DifferenceRule<IKSolver::EffectorType> : TakeCurrentDifference<IKSolver::EffectorType> {};
template <> struct DifferenceRule<IKSolver::IKSolverType> : TakeCurrentDifference<IKSolver::IKSolverType> {};
template <> struct DifferenceRule<Skeleton::AnatomicalType> : TakeCurrentDifference<Skeleton::AnatomicalType> {};
template <> struct DifferenceRule<bool> {
    static constexpr bool Defined = true;
    static bool Equal(bool a, bool b) { return a == b; }
};

template <class T>
concept HasValueDifference = DifferenceRule<T>::Defined;

// False when current and snapshot count as equal; otherwise writes the difference.
template <HasValueDifference T>
bool ValueDifference(const T& current, const T& snapshot, T& difference)
{
    using Rule = DifferenceRule<T>;
    if (Rule::Equal(current, snapshot))
        return false;
    if constexpr (std::is_same_v<T, bool>)
        difference = snapshot;
    else if constexpr (requires { Rule::TakesValue; })
        difference = current;
    else
        difference = Rule::Minus(current, snapshot);
    return true;
}

// Writes base − difference (subtract) or base + difference, by the rule of T. `result` may be a
// separate variable from both inputs.
template <HasValueDifference T>
void ApplyValueDifference(const T& base, const T& difference, T& result, bool subtract)
{
    using Rule = DifferenceRule<T>;
    if constexpr (std::is_same_v<T, bool>)
        result = subtract ? difference : !difference;
    else if constexpr (requires { Rule::TakesValue; })
        result = difference;
    else
        result = subtract ? Rule::Minus(base, difference) : Rule::Plus(base, difference);
}

} // namespace TAVO::SG

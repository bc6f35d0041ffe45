#pragma once
// How a curve's value combines with the value arriving from the layer below, one small trait per
// curve value type, so that the curve node and its layered evaluation are written once.
//
// Layer types: 1 bypass (the value from below), 2 additive, 3 replace; any other value bypasses.
// Additive stacks the weighted curve value on the value from below (a sum for doubles, a rotation
// applied after the one from below for quaternions); replace keeps the weighted curve value alone.
#include "core/curves/InterpBezierAC.h"
#include "core/math/Quaternion.h"

namespace TAVO::SG {

template <class T>
struct CurveLayerBlend;

template <>
struct CurveLayerBlend<double> {
    // The value type's name as files and the interface spell it.
    static constexpr const char* TemplateName = "double";
    static double Weighted(double value, double weight) { return value * weight; }
    static double Stack(double weighted, double below) { return weighted + below; }
};

template <>
struct CurveLayerBlend<Math::Quaternion> {
    static constexpr const char* TemplateName = "TAVO::Math::Quaternion";
    // The rotation scaled by the weight: the slerp from the identity toward it.
    static Math::Quaternion Weighted(const Math::Quaternion& value, double weight)
    {
        return Animation::InterpBezierAC<Math::Quaternion>::Slerp(Math::Quaternion(), value, weight);
    }
    // Hamilton product weighted × below.
    static Math::Quaternion Stack(const Math::Quaternion& weighted, const Math::Quaternion& below)
    {
        return weighted.Multiply(below);
    }
};

inline constexpr int LayerBypass = 1;
inline constexpr int LayerAdditive = 2;
inline constexpr int LayerReplace = 3;

template <class T>
T BlendLayer(int layerType, const T& curveValue, double weight, const T& below)
{
    using Blend = CurveLayerBlend<T>;
    switch (layerType) {
    case LayerAdditive:
        return Blend::Stack(Blend::Weighted(curveValue, weight), below);
    case LayerReplace:
        return Blend::Weighted(curveValue, weight);
    default:
        return below;
    }
}

} // namespace TAVO::SG

#pragma once
// An animation curve: keys of type T (double, Vec3 or Quaternion) evaluated at a time in frames.
// Every animated channel of the system is one of these. An object-model node of type 14.
#include "core/curves/CurveKeys.h"
#include "core/curves/CurveSegments.h"
#include "core/curves/CurveTimeSolver.h"
#include "core/curves/InterpolationType.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace TAVO::Animation {

template <class T>
class InterpBezierAC : public Base::BaseNode, public Math::CurveTimeSolver {
public:
    static constexpr int NodeTypeId = static_cast<int>(NodeType::InterpBezierAC);

    InterpBezierAC(); // unnamed; used when archives create curves
    explicit InterpBezierAC(std::string name);
    ~InterpBezierAC() override = default;

    // Value at time t (frames). Before the first key and after the last the end keys' values;
    // otherwise the span A..B with A.knot < t <= B.knot, interpolated by `type`. With solveTime
    // the Linear and Bezier parameter comes from the span's time curve instead of the linear
    // fraction (the fraction itself where the time handles are straight); Slerp and Squad always
    // use the linear fraction. No keys, or an unknown type:
    // 0, (0, 0, 0) or the identity quaternion. Keys must be in ascending knot order.
    T Evaluate(double t, Math::InterpolationType type, bool solveTime) const;

    // The same value as Evaluate, for times that mostly rise from one call to the next (a bake):
    // `span` keeps the key span found last and is tried, then the next one, before the keys are
    // searched again. Start it at 0; any value is safe. Keys must be in ascending knot order.
    T EvaluateInOrder(double t, Math::InterpolationType type, bool solveTime, std::size_t& span) const;

    // Empties keys and samples; secondary keys stay.
    void ClearCurve();

    // A copy of the key list / replaces the keys (and empties the samples).
    Math::CPs<T> GetCPs() const { return keys; }
    void SetCPs(const Math::CPs<T>& newKeys);

    // A copy of the sampled points, reversed on request.
    std::vector<Math::pts<T>> GetSplinePoints(bool reversed) const;

    // In-place access for the samplers, the editors and the archives.
    Math::CPs<T>& GetKeysRef() { return keys; }
    const Math::CPs<T>& GetKeysRef() const { return keys; }
    Math::CPs<T>& GetSecondaryKeysRef() { return secondaryKeys; }
    const Math::CPs<T>& GetSecondaryKeysRef() const { return secondaryKeys; }
    std::vector<Math::pts<T>>& GetSamplesRef() { return samples; }
    const std::vector<Math::pts<T>>& GetSamplesRef() const { return samples; }
    double GetSampleStep() const { return sampleStep; }
    void SetSampleStep(double step) { sampleStep = step; }

    // The samplers' memo, kept per curve: samples are current when they were built from keys
    // equal to the present ones and have not been emptied since. Not archived, not in JSON.
    bool SamplesMatchKeys() const;
    void RememberSampledKeys();

    // Span interpolation (see CurveSegments.h); static so that other code can use them alone.
    static T Slerp(const T& a, const T& b, double s) { return Math::CurveSegments::Slerp<T>(a, b, s); }
    static T SlerpNoInvert(const T& a, const T& b, double s)
        requires(!std::is_same_v<T, double>)
    {
        return Math::CurveSegments::SlerpNoInvert<T>(a, b, s);
    }
    static T Squad(const T& q0, const T& q1, const T& a, const T& b, double s, bool noInvert)
    {
        return Math::CurveSegments::Squad<T>(q0, q1, a, b, s, noInvert);
    }
    static T BezierSegment(const Math::ControlPoint<T>& A, const Math::ControlPoint<T>& B, double s)
    {
        return Math::CurveSegments::BezierSegment(A, B, s);
    }

private:
    // Evaluate, starting from the kept span when there is one (and keeping the span it used).
    T EvaluateNear(double t, Math::InterpolationType type, bool solveTime, std::size_t* kept) const;
    // The value inside the span keys[span - 1]..keys[span], at t after the first key and before the last.
    T EvaluateInSpan(std::size_t span, double t, Math::InterpolationType type, bool solveTime) const;

    Math::CPs<T> keys;          // ascending knot order
    Math::CPs<T> secondaryKeys; // carried and copied with the curve; evaluation does not read it
    std::vector<Math::pts<T>> samples;
    double sampleStep = 0.1;

    Math::CPs<T> sampledKeys; // the keys the samples were last built from
    bool hasSampledKeys = false;
};

extern template class InterpBezierAC<double>;
extern template class InterpBezierAC<Math::Vec3>;
extern template class InterpBezierAC<Math::Quaternion>;

} // namespace TAVO::Animation

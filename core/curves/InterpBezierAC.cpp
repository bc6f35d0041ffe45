/*
 * Evaluates a keyed curve at a time and keeps its sampled points in step with its keys. Both
 * public evaluators lead to EvaluateNear, which settles the empty curve and times outside the
 * keys, finds the span and hands it to EvaluateInSpan for the interpolation itself. The optional
 * span index belongs to the caller, so evaluation changes nothing in the curve. Replacing or
 * clearing keys through the methods here empties the samples, while edits through GetKeysRef do
 * not; SamplesMatchKeys detects those by comparing keys.
 */
#include "core/curves/InterpBezierAC.h"

#include <algorithm>
#include <utility>

namespace TAVO::Animation {

template <class T>
InterpBezierAC<T>::InterpBezierAC()
    : InterpBezierAC(std::string())
{
}

template <class T>
InterpBezierAC<T>::InterpBezierAC(std::string name)
    : Base::BaseNode(std::move(name), NodeTypeId)
{
}

template <class T>
T InterpBezierAC<T>::Evaluate(double t, Math::InterpolationType type, bool solveTime) const
{
    return EvaluateNear(t, type, solveTime, nullptr);
}

template <class T>
T InterpBezierAC<T>::EvaluateInOrder(double t, Math::InterpolationType type, bool solveTime, std::size_t& span) const
{
    return EvaluateNear(t, type, solveTime, &span);
}

template <class T>
T InterpBezierAC<T>::EvaluateNear(double t, Math::InterpolationType type, bool solveTime, std::size_t* kept) const
{
    const auto& k = keys.cps;
    if (k.empty())
        return Math::CurveValue<T>::Empty();
    if (t <= k.front().knot)
        return k.front().value;
    // A curve with a single key is answered by these two end tests, so the span search below has
    // at least two keys to work with.
    if (t >= k.back().knot)
        return k.back().value;

    // The span ends at the first key not before t. A kept span, or the one after it, is that span
    // exactly when its start lies before t and its end does not (keys in order).
    const auto endsAt = [&](std::size_t i) { return i >= 1 && i < k.size() && k[i - 1].knot < t && !(k[i].knot < t); };
    // With keys at 0, 10, 20 and a kept value of 0, t = 12 fails both tries and the search finds
    // span 2; a following t = 15 then reuses 2 directly. A stale or huge kept value fails the
    // bounds checks in endsAt and costs only a search.
    std::size_t span = 0;
    if (kept && endsAt(*kept)) {
        span = *kept;
    } else if (kept && endsAt(*kept + 1)) {
        span = *kept + 1;
    } else {
        // The search starts after the first key, which is known to lie before t, so a start exists.
        auto it = std::lower_bound(k.begin() + 1, k.end(), t,
                                   [](const Math::ControlPoint<T>& cp, double time) { return cp.knot < time; });
        if (it == k.end()) // only for keys out of order
            --it;
        span = static_cast<std::size_t>(it - k.begin());
    }
    if (kept)
        *kept = span;
    return EvaluateInSpan(span, t, type, solveTime);
}

template <class T>
T InterpBezierAC<T>::EvaluateInSpan(std::size_t span, double t, Math::InterpolationType type, bool solveTime) const
{
    using V = Math::CurveValue<T>;
    const Math::ControlPoint<T>& A = keys.cps[span - 1];
    const Math::ControlPoint<T>& B = keys.cps[span];

    const double length = B.knot - A.knot;
    const double f = length > 0.0 ? (t - A.knot) / length : 1.0;
    // Called only by the Linear and Bezier cases, so the other types never pay for a solve. If the
    // solve finds no parameter in [0, 1], the linear fraction f stands in.
    auto solvedParameter = [&]() {
        // Straight time handles need no solve: the fraction is the parameter.
        if (!solveTime || TimeIsLinear(A.knot, A.knotTanOut, B.knotTanIn, B.knot))
            return f;
        return SmallestParamForKnot(A.knot, A.knotTanOut, B.knotTanIn, B.knot, t, f);
    };

    switch (type) {
    case Math::InterpolationType::Linear: {
        const double g = solvedParameter();
        return V::Add(A.value, V::Scale(V::Subtract(B.value, A.value), g));
    }
    case Math::InterpolationType::Bezier:
        return Math::CurveSegments::BezierSegment(A, B, solvedParameter());
    case Math::InterpolationType::Slerp:
        return Slerp(A.value, B.value, f);
    case Math::InterpolationType::Squad:
        return Squad(A.value, B.value, A.tanOut, B.tanIn, f, false);
    case Math::InterpolationType::Midpoint:
        return V::Scale(V::Add(A.value, B.value), 0.5);
    case Math::InterpolationType::StepPrevious:
        return A.value;
    case Math::InterpolationType::StepNext:
        return B.value;
    }
    // Reached for a stored number that matches none of the enumerators.
    return V::Empty();
}

template <class T>
void InterpBezierAC<T>::ClearCurve()
{
    keys.cps.clear();
    samples.clear();
}

template <class T>
void InterpBezierAC<T>::SetCPs(const Math::CPs<T>& newKeys)
{
    // A caller may edit the list from GetKeysRef and pass it back; the copy is then skipped, but
    // the samples are still emptied.
    if (&newKeys != &keys)
        keys = newKeys;
    samples.clear();
}

template <class T>
std::vector<Math::pts<T>> InterpBezierAC<T>::GetSplinePoints(bool reversed) const
{
    if (!reversed)
        return samples;
    return std::vector<Math::pts<T>>(samples.rbegin(), samples.rend());
}

template <class T>
bool InterpBezierAC<T>::SamplesMatchKeys() const
{
    // The flag tells a curve that was never sampled from one whose remembered key list is simply
    // empty.
    return hasSampledKeys && !samples.empty() && CPsEqual(sampledKeys, keys);
}

template <class T>
void InterpBezierAC<T>::RememberSampledKeys()
{
    // Call this after sampling, because the sampler sorts the keys in place and the copy should
    // hold them as they stand afterwards.
    sampledKeys = keys;
    hasSampledKeys = true;
}

// The member bodies live in this source file, so a further value type needs a line here and a
// matching extern declaration in the header, or its users fail to link.
template class InterpBezierAC<double>;
template class InterpBezierAC<Math::Vec3>;
template class InterpBezierAC<Math::Quaternion>;

} // namespace TAVO::Animation

#pragma once
// Key records of an animation curve: one key (ControlPoint), the key list (CPs) and a sampled
// point (pts). T is double, Vec3 or Quaternion for curves; Vec2f for the key-reduction working data.
#include "core/curves/CurveValueTraits.h"

#include <cstdint>
#include <type_traits>
#include <vector>

namespace TAVO::Math {

template <class T>
struct ControlPoint {
    T value{};          // zero, or the identity for quaternions
    T tanIn{};          // incoming Bezier handle value
    T tanOut{};         // outgoing Bezier handle value
    double knot = 0.0;  // the key's time (frames)
    double knotTanIn = 0.0;
    double knotTanOut = 0.0;
    bool selected = false;
    bool tanInSelected = false;
    bool tanOutSelected = false;
    int32_t index = -1; // sample or key number attached by the editing and fitting code
    // Carried with the record (copied, archived) but read by nothing and never compared.
    // Zeroed so that copies and archives of fresh keys are deterministic.
    uint64_t auxiliary = 0;
};

template <class T>
struct pts {
    T value{};
    double knot = 0.0;
};

// Orders keys by time only.
template <class T>
bool KnotLess(const ControlPoint<T>& a, const ControlPoint<T>& b)
{
    return a.knot < b.knot;
}

// Two keys are the same key record: values and handles by the value type's equality
// (exact for double, within 1e-6 per component for Vec3 and Quaternion), times, flags and
// index exactly. The auxiliary field is not compared.
template <class T>
bool ControlPointsEqual(const ControlPoint<T>& a, const ControlPoint<T>& b)
{
    using V = CurveValue<T>;
    return a.knot == b.knot && a.knotTanIn == b.knotTanIn && a.knotTanOut == b.knotTanOut
        && a.selected == b.selected && a.tanInSelected == b.tanInSelected
        && a.tanOutSelected == b.tanOutSelected && a.index == b.index
        && V::Equals(a.value, b.value) && V::Equals(a.tanIn, b.tanIn) && V::Equals(a.tanOut, b.tanOut);
}

// The keys of one curve, in ascending knot order wherever a curve holds them.
template <class T>
class CPs {
public:
    std::vector<ControlPoint<T>> cps;

    // Sets the handles of key `keyIndex` from its neighbours (curve editor):
    // 1 linear (handle values toward the neighbours), 2 flat (handle values equal to the key);
    // both put the handle times one fifth of the span toward each neighbour.
    // Any other type, or an index outside the list, changes nothing.
    void SetTangentType(int keyIndex, int tangentType)
        requires std::is_same_v<T, double>;
};

// Same count and every key equal by ControlPointsEqual, index by index.
template <class T>
bool CPsEqual(const CPs<T>& a, const CPs<T>& b)
{
    if (a.cps.size() != b.cps.size())
        return false;
    for (size_t i = 0; i < a.cps.size(); ++i)
        if (!ControlPointsEqual(a.cps[i], b.cps[i]))
            return false;
    return true;
}

template <class T>
void CPs<T>::SetTangentType(int keyIndex, int tangentType)
    requires std::is_same_v<T, double>
{
    if (tangentType != 1 && tangentType != 2)
        return;
    if (keyIndex < 0 || static_cast<size_t>(keyIndex) >= cps.size())
        return;
    ControlPoint<double>& k = cps[static_cast<size_t>(keyIndex)];
    const bool linear = tangentType == 1;
    if (keyIndex > 0) {
        const ControlPoint<double>& p = cps[static_cast<size_t>(keyIndex) - 1];
        k.tanIn = linear ? k.value - (k.value - p.value) / 5.0 : k.value;
        k.knotTanIn = k.knot - (k.knot - p.knot) / 5.0;
    }
    if (static_cast<size_t>(keyIndex) + 1 < cps.size()) {
        const ControlPoint<double>& n = cps[static_cast<size_t>(keyIndex) + 1];
        k.tanOut = linear ? k.value + (n.value - k.value) / 5.0 : k.value;
        k.knotTanOut = k.knot + (n.knot - k.knot) / 5.0;
    }
}

} // namespace TAVO::Math

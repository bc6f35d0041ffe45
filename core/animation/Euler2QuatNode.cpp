/*
 * Computes a rotation from Euler angles in two ways: from the stored angles into Quat, or from
 * three angle curves around a time t. The curve path gathers the knots that bracket t, turns the
 * three angles at each of them into one key of QuatCurve and interpolates there. It neither reads
 * EulerAngles nor writes Quat.
 */
#include "core/animation/Euler2QuatNode.h"

#include <set>
#include <utility>

namespace TAVO::Animation {

namespace {

// Adds the knot at or after t and the knot before it (0 before the first key); when every knot
// is before t, the last knot (0 for no keys).
void CollectBracketingKnots(const InterpBezierAC<double>* curve, double t, std::set<double>& times)
{
    // Relies on keys in ascending knot order. With knots 10 and 20, t = 15 adds both, t = 10 adds
    // 10 and 0 because a key at t counts as the later one, and t = 25 adds only 20.
    double previous = 0.0;
    if (curve != nullptr) {
        for (const Math::ControlPoint<double>& key : curve->GetKeysRef().cps) {
            if (!(key.knot < t)) {
                times.insert(key.knot);
                times.insert(previous);
                return;
            }
            previous = key.knot;
        }
    }
    times.insert(previous);
}

double AngleAt(const InterpBezierAC<double>* curve, double time)
{
    return curve != nullptr ? curve->Evaluate(time, Math::InterpolationType::Bezier, true) : 0.0;
}

} // namespace

Euler2QuatNode::Euler2QuatNode(std::string name)
    : Base::BaseNode(std::move(name), NodeTypeId)
    , QuatCurve(std::make_shared<InterpBezierAC<Math::Quaternion>>("QuatCurve"))
{
}

void Euler2QuatNode::ComputeQuaternion()
{
    Quat = Math::Quaternion::FromEulerDegrees(EulerAngles.x, EulerAngles.y, EulerAngles.z);
}

Math::Quaternion Euler2QuatNode::BuildQuatCurve(std::shared_ptr<InterpBezierAC<double>> xCurve,
                                          std::shared_ptr<InterpBezierAC<double>> yCurve,
                                          std::shared_ptr<InterpBezierAC<double>> zCurve, double t)
{
    QuatCurve->ClearCurve();
    // The set merges knots that curves share and yields ascending times, so the rotation keys are
    // built in order, six at most.
    std::set<double> times;
    CollectBracketingKnots(xCurve.get(), t, times);
    CollectBracketingKnots(yCurve.get(), t, times);
    CollectBracketingKnots(zCurve.get(), t, times);

    Math::CPs<Math::Quaternion> rotationKeys;
    rotationKeys.cps.reserve(times.size());
    for (double time : times) {
        Math::ControlPoint<Math::Quaternion> key;
        key.value = Math::Quaternion::FromEulerDegrees(AngleAt(xCurve.get(), time), AngleAt(yCurve.get(), time),
                                                 AngleAt(zCurve.get(), time));
        key.knot = time;
        rotationKeys.cps.push_back(key);
    }
    QuatCurve->SetCPs(rotationKeys);

    // QuatCurve has been rebuilt for the Euler type too; only the returned value differs.
    if (E2QType == Math::E2QInterpolationType::Slerp || E2QType == Math::E2QInterpolationType::Squad)
        return QuatCurve->Evaluate(t, Math::InterpolationType::Slerp, true);
    return Math::Quaternion();
}

} // namespace TAVO::Animation

#pragma once
// One run of joints per mapped pair: from the pair's joint (index 0) up through unmapped joints on
// an unbranched path to the next mapped ancestor, on both skeletons, with the lengths along each
// run. A plain value; the transfer fills the working fields.
#include "core/curves/CurveKeys.h"
#include "core/math/Vec3.h"

#include <map>
#include <string>
#include <vector>

namespace TAVO::Retarget {

// A curve through a chain's joints: keys at knots 0, 1, 2 ... from the chain's upper end, and the
// samples taken from them at the step.
template <class T>
struct ChainCurve {
    Math::CPs<T> Keys;
    std::vector<Math::pts<T>> Samples;
    double Step = 0.1;
};

struct RetargetChain {
    std::vector<std::string> SourceJoints;
    std::vector<std::string> TargetJoints;
    // Joints from the last target entry up to the target skeleton's root, both included; 0 when the
    // last entry is not a joint.
    int Depth = 0;
    // Twist of each target joint but the upper end, measured when the chains were rebuilt.
    std::map<std::string, double> TargetTwists;
    ChainCurve<double> SourceChainParamCurve; // the source joints' twists
    ChainCurve<Math::Vec3> SourceChainCurve;  // the source joints' world positions
    std::vector<Math::Vec3> TargetChainPoints;
    double SourceLength = 0.0;
    double TargetLength = 0.0;
    Math::Vec3 SourcePreviousPosition;
    Math::Vec3 TargetGoalPosition;

    static bool DepthLess(const RetargetChain& a, const RetargetChain& b) { return a.Depth < b.Depth; }
};

} // namespace TAVO::Retarget

/*
 * Reduces a path's position and orientation samples to one small set of key times, fits curves
 * through them and tests picking rays against the position curve. RefitControlPoints is the main
 * route: both selections add indices to one set, keys are made from the samples at those indices,
 * the fits adjust them, and the results go to the key attributes. ReadInputs copies those
 * attributes into the wrapped object's two curves, which picking and evaluation read. Compute and
 * WriteOutputs deal only with the world matrix and the selection flag.
 */
#include "scenegraph/nodes/SGTrajectory.h"

#include "core/animation/Trajectory.h"
#include "core/animation/TrajectoryKeySelection.h"
#include "core/curves/BezierFit.h"
#include "core/curves/CurveSampling.h"
#include "core/curves/QuaternionFit.h"
#include "core/values/ik/IKEnums.h"
#include "scenegraph/core/SceneGraph.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace TAVO::SG {

using Math::ControlPoint;
using Math::CPs;
using Math::Mat4x4;
using Math::pts;
using Math::Quaternion;
using Math::Vec3;

namespace {

constexpr int RefitIterations = 10;

// The wrapped object is replaced, not converted: only its name carries over, and a null object
// gives the name "Trajectory".
std::shared_ptr<Animation::Trajectory> AsTrajectory(const std::shared_ptr<Base::BaseNode>& object)
{
    if (auto path = std::dynamic_pointer_cast<Animation::Trajectory>(object))
        return path;
    const std::string name = object ? object->GetName() : std::string("Trajectory");
    spdlog::error("SGTrajectory: object \"{}\" is not a trajectory; a new one is wrapped", name);
    return std::make_shared<Animation::Trajectory>(name);
}

// A key standing on one sample: value and handles the sample's value, every knot its time.
template <class T>
ControlPoint<T> KeyFromSample(const pts<T>& sample, int index)
{
    ControlPoint<T> key;
    key.value = key.tanIn = key.tanOut = sample.value;
    key.knot = key.knotTanIn = key.knotTanOut = sample.knot;
    key.index = index;
    return key;
}

} // namespace

// The base receives the checked object, so Object is certain to be a Trajectory when Path is cast
// from it without a run-time check.
SGTrajectory::SGTrajectory(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(AsTrajectory(object))
    , Path(std::static_pointer_cast<Animation::Trajectory>(Object))
{
    AddTypedAttribute<CPs<Vec3>>("ControlPoints", Input, FromInputs, true, Path->GetTCurve()->GetCPs());
    AddTypedAttribute<CPs<Quaternion>>("RotControlPoints", Input, FromInputs, true, Path->GetRCurve()->GetCPs());
    AddBoolAttribute("Visible", Input, FromInputs, true, Visible);
    AddBoolAttribute("StashLocalParams", Input, FromInputs, true, true);
    AddStringAttribute("Parent", Input, FromInputs, true, std::string());
    AddBoolAttribute("SelectedIn", Input, FromInputs, true, false);
    AddBoolAttribute("ControlPointsChanged", Input, FromInputs, false, false);
    AddTrajectoryTypeAttribute("TrajectoryType", Input, FromInputs, true, 0);
    AddEffectorTypeAttribute("TrajEffType", Input, FromInputs, true, 3);
    AddMat4x4Attribute("ParentWorldTransform", Input, FromInputs, true, Mat4x4());
    AddMat4x4Attribute("LocalTransform", Input, FromInputs, true, Mat4x4());
    AddBoolAttribute("PointsChanged", Output, NeverDirty, false, false);
    AddMat4x4Attribute("WorldTransform", Output, FromInputs, true, Mat4x4());
    AddBoolAttribute("SelectedOut", Output, FromInputs, true, false);
    AddPtsVec3VectorAttribute("TPoints", Input, FromInputs, true, {});
    AddPtsQuaternionVectorAttribute("RPoints", Input, FromInputs, true, {});
    SetIsUndoable(true);
}

SGTrajectory::~SGTrajectory() = default;

int SGTrajectory::GetType()
{
    return Animation::Trajectory::NodeTypeId;
}

void SGTrajectory::StashAttribVal()
{
    StashedLocalTransform = ValueOf<Mat4x4>("LocalTransform");
    if (auto* keys = GetAttributeAs<CPs<Vec3>>("ControlPoints"))
        StashedKeys = keys->GetValueNoUpdate();
    if (auto* keys = GetAttributeAs<CPs<Quaternion>>("RotControlPoints"))
        StashedRotKeys = keys->GetValueNoUpdate();
}

void SGTrajectory::Compute()
{
    // Row vectors: the local matrix stands on the left, and the translation sits in m[12] to
    // m[14].
    WorldMatrix = ValueOf<Mat4x4>("LocalTransform").Multiply(ValueOf<Mat4x4>("ParentWorldTransform"));
}

void SGTrajectory::ReadInputs()
{
    Path->GetRCurve()->SetCPs(ValueOf<CPs<Quaternion>>("RotControlPoints"));
    Path->GetTCurve()->SetCPs(ValueOf<CPs<Vec3>>("ControlPoints"));
    (void)ValueOf<bool>("Visible");
    if (auto* stash = GetAttributeAs<bool>("StashLocalParams")) {
        // The dirty state is taken before GetValue, since reading may clear it; a stash needs the
        // flag to be both newly set and true.
        const bool requested = stash->IsDirty();
        if (stash->GetValue() && requested)
            StashAttribVal();
    }
    Selected = ValueOf<bool>("SelectedIn");
    (void)ValueOf<std::string>("Parent");
    (void)ValueOf<bool>("ControlPointsChanged");
    (void)ValueOf<Mat4x4>("ParentWorldTransform");
    (void)ValueOf<IKSolver::TrajectoryType>("TrajectoryType");
    (void)ValueOf<IKSolver::EffectorType>("TrajEffType");
}

void SGTrajectory::WriteOutputs()
{
    SetValueOf("SelectedOut", Selected);
    SetValueOf("WorldTransform", WorldMatrix);
}

bool SGTrajectory::SampleControlPoints(double scale, const Vec3& origin, const Vec3& direction,
                                       ControlPoint<Vec3>& translationKey, ControlPoint<Quaternion>& rotationKey,
                                       double& distance)
{
    // Only the time range comes from the attribute; the positions come from the curve, which must
    // already hold the same keys.
    const CPs<Vec3> keys = ValueOf<CPs<Vec3>>("ControlPoints");
    const size_t n = keys.cps.size();
    if (n == 0 || n >= 1000000)
        return false;
    const double t0 = keys.cps.front().knot;
    const double t1 = keys.cps.back().knot;
    // Written as a negation so that a NaN knot is refused too.
    if (!(t1 > t0))
        return false;
    const double radius = scale * 0.05;
    const auto& tCurve = *Path->GetTCurve();
    // Counted in whole steps so that rounding cannot add or drop a step near the end.
    const double steps = std::ceil((t1 - t0) / 0.01);
    // Knots 0 and 0.025 give ceil(2.5) = 3 steps, at times 0, 0.01 and 0.02; the break stops a
    // time that rounding has pushed to the last knot or beyond.
    for (double step = 0.0; step < steps; step += 1.0) {
        const double t = t0 + step * 0.01;
        if (!(t < t1) && step > 0.0)
            break;
        const Vec3 centre = tCurve.Evaluate(t, Math::InterpolationType::Bezier, false);
        const Vec3 toCentre = centre.Subtract(origin);
        const double along = toCentre.Dot(direction);
        // The bracket is the squared distance from the sphere's centre to the ray's line, given a
        // unit direction. With scale 1, a ray from the origin along z and a centre at (0.03, 0,
        // 10), h is 0.0025 - 0.0009 = 0.0016, so the near side lies at 10 - 0.04 = 9.96.
        const double h = radius * radius - (toCentre.LengthSquared() - along * along);
        if (h < 0.0)
            continue;
        distance = along - std::sqrt(h);
        // The handle values and the index of both keys stay as the caller passed them.
        translationKey.value = centre;
        translationKey.knot = translationKey.knotTanIn = translationKey.knotTanOut = t;
        rotationKey.value = Path->GetRCurve()->Evaluate(t, Math::InterpolationType::Slerp, false);
        rotationKey.knot = rotationKey.knotTanIn = rotationKey.knotTanOut = t;
        return true;
    }
    return false;
}

SGTrajectory::SelectionSettings SGTrajectory::ReadSelectionSettings() const
{
    SelectionSettings settings;
    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* node = graph->GetSGNode(graph->GetDefaultAllSettingsNode());
    if (!node) {
        spdlog::warn("SGTrajectory: no settings node; key selection uses its default thresholds");
        return settings;
    }
    const auto read = [node](const char* name, double& value) {
        if (auto* attribute = node->GetAttributeAs<double>(name))
            value = attribute->GetValue();
    };
    read("FittingThres", settings.FittingThres);
    read("ThresPercent", settings.ThresPercent);
    read("Gap", settings.Gap);
    return settings;
}

void SGTrajectory::SelectTranslationKeys(std::set<int>& keys)
{
    const SelectionSettings s = ReadSelectionSettings();
    Animation::SelectKeyIndices(ValueOf<std::vector<pts<Vec3>>>("TPoints"), keys, s.FittingThres,
                                s.ThresPercent, s.Gap);
}

void SGTrajectory::SelectRotationKeys(std::set<int>& keys)
{
    const SelectionSettings s = ReadSelectionSettings();
    const auto rotations = ValueOf<std::vector<pts<Quaternion>>>("RPoints");
    // The selection works on angles, but its indices are used on RPoints, so the conversion has to
    // keep one sample per rotation in the same order.
    Animation::SelectKeyIndices(Animation::ContinuousEulerSamples(rotations), keys, s.FittingThres, s.ThresPercent,
                                s.Gap);
}

void SGTrajectory::RefitControlPoints()
{
    // One set for both selections lets positions and rotations share their key times, in rising
    // order and without duplicates: {0, 12, 40} and {0, 25, 40} become {0, 12, 25, 40}.
    std::set<int> chosen;
    SelectTranslationKeys(chosen);
    SelectRotationKeys(chosen);
    const auto positions = ValueOf<std::vector<pts<Vec3>>>("TPoints");
    const auto rotations = ValueOf<std::vector<pts<Quaternion>>>("RPoints");

    CPs<Quaternion> rotationKeys;
    // The two sample lists can differ in length, so an index picked from one may not exist in the
    // other.
    for (int i : chosen)
        if (i >= 0 && static_cast<size_t>(i) < rotations.size())
            rotationKeys.cps.push_back(KeyFromSample(rotations[static_cast<size_t>(i)], i));
    // Given a list, the update only fits it; publishing is left to the SetValueOf that follows.
    UpdateRotationPoints(RefitIterations, &rotationKeys);
    SetValueOf("RotControlPoints", rotationKeys);

    CPs<Vec3> positionKeys;
    Vec3 centroid;
    for (int i : chosen) {
        if (i < 0 || static_cast<size_t>(i) >= positions.size())
            continue;
        positionKeys.cps.push_back(KeyFromSample(positions[static_cast<size_t>(i)], i));
        // The raw sample is summed, so the centre does not depend on how the fit changes the keys.
        centroid = centroid.Add(positions[static_cast<size_t>(i)].value);
    }
    UpdateTranslationPoints(RefitIterations, &positionKeys);
    // Only the positions summed count: an index beyond the samples would pull the centre to the origin.
    centroid.DivideInPlace(static_cast<double>(positionKeys.cps.size()));
    SetValueOf("ControlPoints", positionKeys);

    Mat4x4 local = ValueOf<Mat4x4>("LocalTransform");
    local.m[12] = centroid.x;
    local.m[13] = centroid.y;
    local.m[14] = centroid.z;
    SetValueOf("LocalTransform", local);
}

void SGTrajectory::UpdateTranslationPoints(int iterations, CPs<Vec3>* keys)
{
    // The node's own keys are sorted on a copy, with keys at equal knots kept in their order. A
    // list passed in is not sorted here, so the caller supplies it in order, as RefitControlPoints
    // does by walking its sorted set of indices.
    CPs<Vec3> own = ValueOf<CPs<Vec3>>("ControlPoints");
    std::stable_sort(own.cps.begin(), own.cps.end(), Math::KnotLess<Vec3>);
    CPs<Vec3>& work = keys ? *keys : own;
    const auto samples = ValueOf<std::vector<pts<Vec3>>>("TPoints");
    if (samples.size() < 3 || work.cps.empty())
        return;
    Math::FitVec3CPsToSamples(samples, iterations, work.cps);
    if (keys)
        return;
    Animation::InterpBezierAC<Vec3>& curve = *Path->GetTCurve();
    // The curve takes the fitted keys before its tangents are fitted, and ControlPoints is written
    // last from the same list.
    curve.SetCPs(work);
    Math::SortControlPointsAndFitTangents(curve, true);
    SetValueOf("ControlPointsChanged", true);
    SetValueOf("ControlPoints", work);
}

void SGTrajectory::UpdateRotationPoints(int iterations, CPs<Quaternion>* keys)
{
    CPs<Quaternion> own = ValueOf<CPs<Quaternion>>("RotControlPoints");
    std::stable_sort(own.cps.begin(), own.cps.end(), Math::KnotLess<Quaternion>);
    CPs<Quaternion>& work = keys ? *keys : own;
    const auto samples = ValueOf<std::vector<pts<Quaternion>>>("RPoints");
    if (samples.size() <= 2 || work.cps.empty())
        return;
    Math::FitQuaternionCPsToSamples(samples, iterations, work.cps);
    if (keys)
        return;
    Animation::InterpBezierAC<Quaternion>& curve = *Path->GetRCurve();
    // The keys must be in the curve before it is sampled, or the samples would describe the old
    // ones.
    curve.SetCPs(work);
    Math::SampleRotationCurve(curve, true);
    SetValueOf("ControlPointsChanged", true);
    SetValueOf("RotControlPoints", work);
}

bool SGTrajectory::SetTPoints(const std::vector<pts<Vec3>>& points)
{
    auto* attribute = GetAttributeAs<std::vector<pts<Vec3>>>("TPoints");
    return attribute && attribute->SetValue(points);
}

bool SGTrajectory::SetRPoints(const std::vector<pts<Quaternion>>& points)
{
    auto* attribute = GetAttributeAs<std::vector<pts<Quaternion>>>("RPoints");
    return attribute && attribute->SetValue(points);
}

Vec3 SGTrajectory::EvaluateTranslation(double time) const
{
    // Reads the curve directly, so edits to ControlPoints show only after ReadInputs or an update
    // has passed them on.
    return Path->GetTCurve()->Evaluate(time, Math::InterpolationType::Bezier, false);
}

Quaternion SGTrajectory::EvaluateRotation(double time) const
{
    return Path->GetRCurve()->Evaluate(time, Math::InterpolationType::Slerp, false);
}

} // namespace TAVO::SG

/*
 * Holds a drawn stroke and the Bezier curve keyed from it as a graph node. SetStroke stores the
 * points and places keys, which go to the "ControlPoints" input and not to the curve. ReadInputs
 * copies that input into the curve, and Compute then sorts the keys and fits their tangents. An
 * edit made on the curve alone is therefore overwritten at the next ReadInputs.
 */
#include "scenegraph/nodes/SGSketchSpline.h"

#include "core/animation/SketchKeyPlacement.h"
#include "core/curves/CurveSampling.h"
#include "core/objectmodel/sketch/SketchSpline.h"

#include <spdlog/spdlog.h>

namespace TAVO::SG {

using Math::CPs;
using Math::Vec3;

namespace {

// Runs before the base is built, so Object is a SketchSpline even for a null or foreign argument;
// the constructor's static cast to Stroke relies on this.
std::shared_ptr<Sketch::SketchSpline> AsSketchSpline(const std::shared_ptr<Base::BaseNode>& object)
{
    if (auto sketch = std::dynamic_pointer_cast<Sketch::SketchSpline>(object))
        return sketch;
    const std::string name = object ? object->GetName() : std::string("SketchSpline");
    spdlog::error("SGSketchSpline: object \"{}\" is not a sketch spline; a new one is wrapped", name);
    return std::make_shared<Sketch::SketchSpline>(name);
}

} // namespace

SGSketchSpline::SGSketchSpline(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(AsSketchSpline(object))
    , Stroke(std::static_pointer_cast<Sketch::SketchSpline>(Object))
{
    AddStringAttribute("Parent", Input, FromInputs, true, std::string());
    AddBoolAttribute("FitSpline", Input, FromInputs, true, true);
    AddIntAttribute("FitIters", Input, FromInputs, true, 10);
    AddDoubleAttribute("MaxCurvature", Input, FromInputs, true, 5.0);
    AddDoubleAttribute("DistBWCPts", Input, FromInputs, true, 30.0);
    AddBoolAttribute("StashLocalParams", Input, FromInputs, true, true);
    // Starts from the curve's own keys, so the first ReadInputs does not empty an object that
    // already had some.
    AddTypedAttribute<CPs<Vec3>>("ControlPoints", Input, FromInputs, true, Stroke->GetCurve()->GetCPs());
}

SGSketchSpline::~SGSketchSpline() = default;

int SGSketchSpline::GetType()
{
    return Stroke->GetType();
}

void SGSketchSpline::StashAttribVal()
{
    StashedKeys = RequestedKeys;
}

void SGSketchSpline::Compute()
{
    Math::SortControlPointsAndFitTangents(*Stroke->GetCurve(), false);
}

void SGSketchSpline::ReadInputs()
{
    GetAttributeAs<std::string>("Parent")->GetValue();
    GetAttributeAs<bool>("FitSpline")->GetValue();
    GetAttributeAs<int>("FitIters")->GetValue();
    GetAttributeAs<double>("MaxCurvature")->GetValue();
    GetAttributeAs<double>("DistBWCPts")->GetValue();
    const CPs<Vec3> keys = GetAttributeAs<CPs<Vec3>>("ControlPoints")->GetValue();
    Animation::InterpBezierAC<Vec3>& curve = *Stroke->GetCurve();
    if (!Math::CPsEqual(keys, curve.GetKeysRef()))
        curve.SetCPs(keys);
    auto* stash = GetAttributeAs<bool>("StashLocalParams");
    // Asked before GetValue, as reading may clear the flag. Key changes alone stash nothing while
    // this input stays clean.
    const bool requested = stash->IsDirty();
    if (stash->GetValue() && requested) {
        RequestedKeys = keys;
        StashAttribVal();
    }
}

void SGSketchSpline::SetStroke(const std::vector<Vec3>& points)
{
    Stroke->SetPoints(points);
    PlaceControlPoints();
}

void SGSketchSpline::ClearSketch()
{
    // Clear comes first, so that the input receives the cleared curve's keys; otherwise ReadInputs
    // would bring the old ones back.
    Stroke->Clear();
    GetAttributeAs<CPs<Vec3>>("ControlPoints")->SetValue(Stroke->GetCurve()->GetCPs());
    GetAttributeAs<bool>("ForceUpdate")->GetValue();
}

// Replaces the whole key list. A later change of "DistBWCPts" moves no key until this runs again.
void SGSketchSpline::PlaceControlPoints()
{
    const double spacing = GetAttributeAs<double>("DistBWCPts")->GetValue();
    CPs<Vec3> keys;
    keys.cps = Animation::PlaceSketchKeys(Stroke->GetPoints(), spacing);
    GetAttributeAs<CPs<Vec3>>("ControlPoints")->SetValue(keys);
}

// Changes only the caller's keys; they reach the curve once written to "ControlPoints".
void SGSketchSpline::FitControlPoints(int iterations, CPs<Vec3>& keys)
{
    Animation::FitSketchKeys(Stroke->GetPoints(), iterations, keys.cps);
}

} // namespace TAVO::SG

// The curve node's members, instantiated for double and Quaternion at the end of this file.
#include "scenegraph/nodes/SGInterpBezierAC.h"

#include "scenegraph/attributes/AttributeValueTypes.h"
#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/nodes/AnimNodeIO.h"
#include "scenegraph/nodes/AnimatedOutput.h"
#include "scenegraph/nodes/CurveLayerBlend.h"

#include "core/curves/CurveValueTraits.h"
#include "core/objectmodel/animation/AnimationLayerType.h"

#include <algorithm>

namespace TAVO::SG {

using Animation::AnimationLayerType;
using Math::CPs;
using Math::InterpolationType;

// The defaults come from the wrapped curve or from the member initialisers, which have run before
// this body: the input value is zero or the identity rotation, the weight 1 and the layer type 2.
template <class T>
SGInterpBezierAC<T>::SGInterpBezierAC(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    // Null when the object is of another type; "ControlPoints" then starts with no keys.
    const Curve* curve = CurveObject();
    FrameInput.Add(*this, Input, FromInputs, true, 0.0);
    InValInput.Add(*this, Input, FromInputs, true, InputValue);
    WeightInput.Add(*this, Input, FromInputs, true, Weight);
    AnimLayerInput.Add(*this, Input, FromInputs, true, "");
    ControlPointsInput.Add(*this, Input, FromInputs, true, curve ? curve->GetCPs() : CPs<T>());
    InterpolationTypeInput.Add(*this, Input, FromInputs, true, InterpolationType::Bezier);
    AnimationLayerTypeInput.Add(*this, Input, FromInputs, true, static_cast<AnimationLayerType>(LayerType));
    MuteInput.Add(*this, Input, FromInputs, true, false);
    LayerIndexInput.Add(*this, Input, FromInputs, true, 0);
    StashLocalParamsInput.Add(*this, Input, FromInputs, true, true);
    ParentInput.Add(*this, Input, FromInputs, true, "");
    OutValOutput.Add(*this, Output, FromInputs, true, OutputValue);
    OutAttribUUIDOutput.Add(*this, Output, FromInputs, true, "");
    ForceUpdateOutputOutput.Add(*this, Output, NeverDirty, true, true);
    AddStringAttribute("TemplateName", Output, NeverDirty, true, CurveLayerBlend<T>::TemplateName);
    const auto settle = [this](const auto&... handles) { (handles.Settle(*this), ...); };
    settle(FrameInput, InValInput, WeightInput, AnimLayerInput, ControlPointsInput, InterpolationTypeInput,
           AnimationLayerTypeInput, MuteInput, LayerIndexInput, StashLocalParamsInput, ParentInput, OutValOutput,
           OutAttribUUIDOutput, ForceUpdateOutputOutput);
    SettleBaseAttributes();
}

template <class T>
SGInterpBezierAC<T>::~SGInterpBezierAC() = default;

template <class T>
void SGInterpBezierAC<T>::StashAttribVal()
{
    Curve* curve = UpdatedCurve();
    if (!curve)
        return;
    // Sorting works on a copy, so the live keys keep their order. The sort is stable: knots 5, 2,
    // 5 become 2, 5, 5, with the first 5 still ahead of the other.
    CPs<T> stashed = curve->GetCPs();
    std::stable_sort(stashed.cps.begin(), stashed.cps.end(), Math::KnotLess<T>);
    curve->GetSecondaryKeysRef() = std::move(stashed);
}

template <class T>
int SGInterpBezierAC<T>::GetType()
{
    return ObjectModel::TypeOf(Object.get());
}

template <class T>
void SGInterpBezierAC<T>::ReadInputs()
{
    Frame = AnimIO::Read(*this, FrameInput);
    InputValue = AnimIO::Read(*this, InValInput);
    Weight = AnimIO::Read(*this, WeightInput);
    // Evaluated without keeping the value, as are "Mute", "LayerIndex" and "Parent" below: the
    // blend uses only the layer type, the weight, the input value and the curve.
    NodeInputs::Evaluate(*this, AnimLayerInput);
    LayerType = static_cast<int>(AnimIO::Read(*this, AnimationLayerTypeInput));
    NodeInputs::Evaluate(*this, MuteInput);
    NodeInputs::Evaluate(*this, LayerIndexInput);
    Interpolation = static_cast<int>(AnimIO::Read(*this, InterpolationTypeInput));

    // Copying keys drops the curve's samples, so only a real change of keys does it. Keys whose
    // version the node has seen are not read at all: every frame evaluates every curve, and long
    // curves would be copied and compared each time.
    if (auto* keys = ControlPointsInput.Find(*this); keys && (keys->IsDirty() || keys->GetValueVersion() != SeenKeysVersion)) {
        // Read where they lie: the curve takes its own copy only when they differ.
        keys->ReadInPlace([this](const CPs<T>& value) {
            // KeysChanged stays set until WriteOutputs gets a push through, so a key change
            // outlasts evaluations that push nothing.
            if (Curve* curve = UpdatedCurve(); curve && !Math::CPsEqual(value, curve->GetKeysRef())) {
                curve->SetCPs(value);
                KeysChanged = true;
            }
        });
        // Recorded after the read and also when the keys proved equal, so the same version is not
        // compared again.
        SeenKeysVersion = keys->GetValueVersion();
    }
    // Comes after the keys are set, so the stash holds this evaluation's keys. A caller that wants
    // the earlier ones stashed must call AnswerStashRequest before giving the new ones.
    AnswerStashRequest();
    NodeInputs::Evaluate(*this, ParentInput);
}

template <class T>
void SGInterpBezierAC<T>::AnswerStashRequest()
{
    // The stash follows a caller marking the request dirty; a request that merely stays true asks nothing.
    if (auto* stash = StashLocalParamsInput.Find(*this)) {
        // Asked before GetValue, since reading an attribute can clear its dirty mark. The value is
        // then read even when nothing was requested.
        const bool requested = stash->IsDirty();
        if (stash->GetValue() && requested)
            StashAttribVal();
    }
}

template <class T>
T SGInterpBezierAC<T>::EvaluateLayered(double time, int interpolationType) const
{
    // Casts afresh instead of using the cached UpdatedCurve, which is kept for the steps of an
    // update; sampling may happen outside one.
    const Curve* curve = CurveObject();
    // Without a curve the empty value still goes through the blend, so the layer below is combined
    // by the same rule.
    const T value = curve ? curve->Evaluate(time, static_cast<InterpolationType>(interpolationType), true)
                          : Math::CurveValue<T>::Empty();
    return BlendLayer<T>(LayerType, value, Weight, InputValue);
}

template <class T>
void SGInterpBezierAC<T>::Compute()
{
    OutputValue = EvaluateLayered(Frame, Interpolation);
}

template <class T>
void SGInterpBezierAC<T>::WriteOutputs()
{
    auto* out = OutValOutput.Find(*this);
    if (!out)
        return;
    // Compared with the value at the last push, not at the last evaluation. If 2.0 was pushed and
    // the input moves to 3.0 without a push, the change still counts next time; back at 2.0 it no
    // longer does.
    const bool inputsChanged = KeysChanged || !Math::CurveValue<T>::Equals(InputValue, PushedInputValue);
    // Both records are updated only when the write reports success; otherwise the change stays
    // pending for a later evaluation.
    if (WriteAnimatedOutput(*out, ForceUpdateOutputOutput.Find(*this), OutputValue, Frame, LastWrittenFrame,
                            inputsChanged)) {
        KeysChanged = false;
        PushedInputValue = InputValue;
    }
}

// The member bodies live in this file, so another value type needs its own line here or its users
// will not link.
template class SGInterpBezierAC<double>;
template class SGInterpBezierAC<Math::Quaternion>;

} // namespace TAVO::SG

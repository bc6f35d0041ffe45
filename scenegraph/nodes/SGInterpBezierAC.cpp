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

template <class T>
SGInterpBezierAC<T>::SGInterpBezierAC(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    const Curve* curve = CurveObject();
    AddDoubleAttribute("Frame", Input, FromInputs, true, 0.0);
    AddTypedAttribute<T>("InVal", Input, FromInputs, true, InputValue);
    AddDoubleAttribute("Weight", Input, FromInputs, true, Weight);
    AddStringAttribute("AnimLayer", Input, FromInputs, true, "");
    AddTypedAttribute<CPs<T>>("ControlPoints", Input, FromInputs, true, curve ? curve->GetCPs() : CPs<T>());
    AddTypedAttribute<InterpolationType>("InterpolationType", Input, FromInputs, true, InterpolationType::Bezier);
    AddTypedAttribute<AnimationLayerType>("AnimationLayerType", Input, FromInputs, true,
                                          static_cast<AnimationLayerType>(LayerType));
    AddBoolAttribute("Mute", Input, FromInputs, true, false);
    AddIntAttribute("LayerIndex", Input, FromInputs, true, 0);
    AddBoolAttribute("StashLocalParams", Input, FromInputs, true, true);
    AddStringAttribute("Parent", Input, FromInputs, true, "");
    AddTypedAttribute<T>("OutVal", Output, FromInputs, true, OutputValue);
    AddStringAttribute("OutAttribUUID", Output, FromInputs, true, "");
    AddBoolAttribute("ForceUpdateOutput", Output, NeverDirty, true, true);
    AddStringAttribute("TemplateName", Output, NeverDirty, true, CurveLayerBlend<T>::TemplateName);
}

template <class T>
SGInterpBezierAC<T>::~SGInterpBezierAC() = default;

template <class T>
void SGInterpBezierAC<T>::StashAttribVal()
{
    Curve* curve = CurveObject();
    if (!curve)
        return;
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
    Frame = AnimIO::Read<double>(*this, "Frame");
    InputValue = AnimIO::Read<T>(*this, "InVal");
    Weight = AnimIO::Read<double>(*this, "Weight");
    (void)AnimIO::Read<std::string>(*this, "AnimLayer");
    LayerType = static_cast<int>(AnimIO::Read<AnimationLayerType>(*this, "AnimationLayerType"));
    (void)AnimIO::Read<bool>(*this, "Mute");
    (void)AnimIO::Read<int>(*this, "LayerIndex");
    Interpolation = static_cast<int>(AnimIO::Read<InterpolationType>(*this, "InterpolationType"));

    // Copying keys drops the curve's samples, so only a real change of keys does it. Keys whose
    // version the node has seen are not read at all: every frame evaluates every curve, and long
    // curves would be copied and compared each time.
    if (auto* keys = GetAttributeAs<CPs<T>>("ControlPoints"); keys && (keys->IsDirty() || keys->GetValueVersion() != SeenKeysVersion)) {
        CPs<T> value = keys->GetValue();
        SeenKeysVersion = keys->GetValueVersion();
        if (Curve* curve = CurveObject(); curve && !Math::CPsEqual(value, curve->GetKeysRef())) {
            curve->SetCPs(value);
            KeysChanged = true;
        }
    }
    // The stash follows a caller marking the request dirty; a request that merely stays true asks nothing.
    if (auto* stash = GetAttributeAs<bool>("StashLocalParams")) {
        const bool requested = stash->IsDirty();
        if (stash->GetValue() && requested)
            StashAttribVal();
    }
    (void)AnimIO::Read<std::string>(*this, "Parent");
}

template <class T>
T SGInterpBezierAC<T>::EvaluateLayered(double time, int interpolationType) const
{
    const Curve* curve = CurveObject();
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
    auto* out = GetAttributeAs<T>("OutVal");
    if (!out)
        return;
    const bool inputsChanged = KeysChanged || !Math::CurveValue<T>::Equals(InputValue, PushedInputValue);
    if (WriteAnimatedOutput(*out, GetAttributeAs<bool>("ForceUpdateOutput"), OutputValue, Frame, LastWrittenFrame,
                            inputsChanged)) {
        KeysChanged = false;
        PushedInputValue = InputValue;
    }
}

template class SGInterpBezierAC<double>;
template class SGInterpBezierAC<Math::Quaternion>;

} // namespace TAVO::SG

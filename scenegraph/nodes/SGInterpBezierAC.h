#pragma once
// SGInterpBezierAC<T>: the node of one animation curve. It evaluates the wrapped InterpBezierAC<T> at
// its Frame and combines the result with InVal, the value from the curve of the layer below, by the
// type and weight of its animation layer (CurveLayerBlend.h). Curves of one attribute in several
// layers form a chain ordered by LayerIndex; the top curve's OutVal drives the animated attribute.
// The node never connects anything itself: key commands and loaders wire it.
//
// Instances: double (the node class the factory makes for type 14) and Quaternion (same fields and
// layered evaluation, for sampling a rotation curve layered on an input rotation).
//
// OutVal follows the animated-output write rule (AnimatedOutput.h): new keys or a new value from the
// layer below count as a change of what the result is made of. EvaluateLayered samples the
// layered value at another time using the inputs as the last ReadInputs left them.
#include "scenegraph/core/SGBaseNode.h"

#include "core/curves/InterpBezierAC.h"
#include "core/objectmodel/animation/AnimationLayerType.h"

#include <cstdint>

namespace TAVO::SG {

template <class T>
class SGInterpBezierAC : public SGBaseNode {
public:
    using Curve = Animation::InterpBezierAC<T>;

    // The object should be an InterpBezierAC<T>; with any other object the node evaluates as a
    // curve without keys.
    explicit SGInterpBezierAC(std::shared_ptr<Base::BaseNode> object);
    ~SGInterpBezierAC() override;

    // The curve's stashed keys := a copy of its keys, sorted by knot.
    void StashAttribVal() override;
    // Answers a pending stash request ("StashLocalParams" marked dirty and true) now, with the keys
    // the curve holds, as its next evaluation would: for a curve that is to be given other keys before
    // that evaluation, the request having been made before them.
    void AnswerStashRequest();
    int GetType() override; // 14
    void Compute() override;
    void ReadInputs() override;
    void WriteOutputs() override;

    // The curve at `time` (time-solved) with `interpolationType`, blended with the input value and
    // weight by the layer type. Changes nothing and reads no attribute.
    T EvaluateLayered(double time, int interpolationType) const;

    // The wrapped curve, or null when the object is not an InterpBezierAC<T>.
    std::shared_ptr<Curve> GetCurve() const { return std::dynamic_pointer_cast<Curve>(Object); }

    // Its keys, its forced-write switch and its result, found by the node's own handles rather than
    // by name: an import gives hundreds of new curves their keys and their first write in a row.
    SGAttribute<Math::CPs<T>>* KeysAttribute() const { return ControlPointsInput.Find(*this); }
    SGAttribute<bool>* ForceUpdateOutputAttribute() const { return ForceUpdateOutputOutput.Find(*this); }
    SGAttribute<T>* OutValAttribute() const { return OutValOutput.Find(*this); }
    // The UUID text of the attribute it drives, as the curve's maker writes it.
    SGAttribute<std::string>* OutAttribUUIDAttribute() const { return OutAttribUUIDOutput.Find(*this); }

private:
    Curve* CurveObject() const { return dynamic_cast<Curve*>(Object.get()); }
    // The same, cast once per object, for the steps of an update (which one thread runs at a time).
    Curve* UpdatedCurve() const { return UpdatedCurveObject.Find(*this); }

    // Its own attributes, found once (a curve is made and first evaluated by the hundred in an import).
    AttributeHandle<double> FrameInput{"Frame"};
    AttributeHandle<T> InValInput{"InVal"};
    AttributeHandle<double> WeightInput{"Weight"};
    AttributeHandle<std::string> AnimLayerInput{"AnimLayer"};
    AttributeHandle<Math::CPs<T>> ControlPointsInput{"ControlPoints"};
    AttributeHandle<Math::InterpolationType> InterpolationTypeInput{"InterpolationType"};
    AttributeHandle<Animation::AnimationLayerType> AnimationLayerTypeInput{"AnimationLayerType"};
    AttributeHandle<bool> MuteInput{"Mute"};
    AttributeHandle<int> LayerIndexInput{"LayerIndex"};
    AttributeHandle<bool> StashLocalParamsInput{"StashLocalParams"};
    AttributeHandle<std::string> ParentInput{"Parent"};
    AttributeHandle<T> OutValOutput{"OutVal"};
    AttributeHandle<std::string> OutAttribUUIDOutput{"OutAttribUUID"};
    AttributeHandle<bool> ForceUpdateOutputOutput{"ForceUpdateOutput"};
    ObjectHandle<Curve> UpdatedCurveObject;

    double Frame = 0.0;
    double LastWrittenFrame = -1.0; // frame of the last push of the curve result into OutVal
    bool KeysChanged = false;       // since the last push
    std::uint64_t SeenKeysVersion = ~std::uint64_t{0}; // "ControlPoints" version last read (none yet)
    T InputValue{};                 // zero, or the identity rotation
    T PushedInputValue{};           // InputValue at the last push
    T OutputValue{};
    double Weight = 1.0;
    int LayerType = 2;
    int Interpolation = 2;
};

extern template class SGInterpBezierAC<double>;
extern template class SGInterpBezierAC<Math::Quaternion>;

} // namespace TAVO::SG

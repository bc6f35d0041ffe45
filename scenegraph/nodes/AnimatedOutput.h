#pragma once
// The write rule of the nodes that drive animated attributes (curve and Euler-to-quaternion nodes).
// Their result is pushed into the driven chain only when the frame changed since the last push, when
// what the result is made of changed since then (inputsChanged: a curve's keys or the value of the
// layer below, the angles of an Euler node), or when ForceUpdateOutput asks for it once. Otherwise the
// output takes the value its first destination holds now, so a pose written straight into the
// animated attribute survives every re-evaluation at the same frame, while keys written at the
// current frame show at once.
//
// The destination is read without its mutex: this evaluation usually runs inside that destination's
// own GetValue, which holds the (non-recursive) mutex while it pulls. GlobalSceneMutex guards the read.
#include "scenegraph/attributes/SGAttribute.h"

namespace TAVO::SG {

// Returns whether the result was pushed.
template <class T>
bool WriteAnimatedOutput(SGAttribute<T>& output, SGAttribute<bool>* forceUpdateOutput, const T& result,
                         double frame, double& lastWrittenFrame, bool inputsChanged)
{
    const bool frameChanged = !(lastWrittenFrame == frame); // a NaN counts as a change
    const bool forced = forceUpdateOutput && forceUpdateOutput->GetValue();
    const bool push = frameChanged || forced || inputsChanged;
    if (push) {
        output.SetValue(result);
        lastWrittenFrame = frame;
    } else {
        const auto& destinations = output.GetDestinations();
        if (!destinations.empty()) {
            if (const auto* driven = dynamic_cast<const SGAttribute<T>*>(destinations.front().get()))
                output.SetValue(driven->GetValueUnlocked());
        }
    }
    if (forced)
        forceUpdateOutput->SetValue(false);
    return push;
}

} // namespace TAVO::SG

#pragma once
// The write rule of the nodes that drive animated attributes (curve and Euler-to-quaternion nodes).
// Their result is pushed into the driven chain only when the frame changed since the last push or
// when ForceUpdateOutput asks for it once. Otherwise the output takes the value its first destination
// holds now, so a pose written straight into the animated attribute survives every re-evaluation at
// the same frame.
//
// The destination is read without its mutex: this evaluation usually runs inside that destination's
// own GetValue, which holds the (non-recursive) mutex while it pulls. GlobalSceneMutex guards the read.
#include "scenegraph/attributes/SGAttribute.h"

namespace TAVO::SG {

template <class T>
void WriteAnimatedOutput(SGAttribute<T>& output, SGAttribute<bool>* forceUpdateOutput, const T& result,
                         double frame, double& lastWrittenFrame)
{
    const bool frameChanged = !(lastWrittenFrame == frame); // a NaN counts as a change
    const bool forced = forceUpdateOutput && forceUpdateOutput->GetValue();
    if (frameChanged || forced) {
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
}

} // namespace TAVO::SG

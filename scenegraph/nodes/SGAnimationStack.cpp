/*
 * Carries a start and an end time between the node's attributes and the wrapped AnimationStack.
 * ReadInputs stores both input times in the object, and WriteOutputs then publishes what the
 * object holds, so the outputs follow the object and not the inputs directly. Compute has nothing
 * to do in between.
 */
#include "scenegraph/nodes/SGAnimationStack.h"

#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/nodes/AnimNodeIO.h"

#include "core/objectmodel/animation/AnimationStack.h"

namespace TAVO::SG {

using Animation::AnimationStack;

SGAnimationStack::SGAnimationStack(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    // An object of another type gives null here. The span then starts as 0 to 0, and because the
    // later casts fail too, the two time outputs keep that value.
    const AnimationStack* stack = AnimIO::ObjectAs<AnimationStack>(Object);
    const double start = stack ? stack->GetStartTime() : 0.0;
    const double end = stack ? stack->GetEndTime() : 0.0;
    AddDoubleAttribute("StartTime", Input, FromInputs, true, start);
    AddDoubleAttribute("EndTime", Input, FromInputs, true, end);
    AddStringAttribute("Parent", Input, FromInputs, true, "");
    AddDoubleAttribute("StartTimeOut", Output, FromInputs, true, start);
    AddDoubleAttribute("EndTimeOut", Output, FromInputs, true, end);
    AddStringVectorAttribute("AnimLayers", Output, FromInputs, true, {});
    SetIsUndoable(true);
}

int SGAnimationStack::GetType()
{
    return ObjectModel::TypeOf(Object.get());
}

void SGAnimationStack::ReadInputs()
{
    const double start = AnimIO::Read<double>(*this, "StartTime");
    const double end = AnimIO::Read<double>(*this, "EndTime");
    (void)AnimIO::Read<std::string>(*this, "Parent");
    if (AnimationStack* stack = AnimIO::ObjectAs<AnimationStack>(Object)) {
        stack->SetStartTime(start);
        stack->SetEndTime(end);
    }
}

void SGAnimationStack::WriteOutputs()
{
    if (const AnimationStack* stack = AnimIO::ObjectAs<AnimationStack>(Object)) {
        AnimIO::Write<double>(*this, "StartTimeOut", stack->GetStartTime());
        AnimIO::Write<double>(*this, "EndTimeOut", stack->GetEndTime());
    }
}

} // namespace TAVO::SG

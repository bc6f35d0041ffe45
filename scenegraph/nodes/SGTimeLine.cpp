/*
 * Moves eight timeline numbers between a node's attributes and the TimeLine it wraps. One table
 * pairs an input, an output, a getter and a setter for each number, and the constructor,
 * ReadInputs and WriteOutputs all loop over it, so a further number needs only a further row here.
 * Inputs go in through the setters and outputs come from the getters afterwards, which makes the
 * wrapped object the single store between the two steps.
 */
#include "scenegraph/nodes/SGTimeLine.h"

#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/nodes/AnimNodeIO.h"

#include "core/objectmodel/animation/TimeLine.h"

namespace TAVO::SG {

using Animation::TimeLine;

namespace {

// One timeline value: its input, its output and the timeline's accessors. In attribute order.
struct TimeField {
    const char* Input;
    const char* Output;
    double (TimeLine::*Get)() const;
    void (TimeLine::*Set)(double);
};

// Row order is the order in which the attributes are added and the setters run.
constexpr TimeField TimeFields[] = {
    {"StartFrame", "StartFrameOut", &TimeLine::GetStartFrame, &TimeLine::SetStartFrame},
    {"PlaybackStartFrame", "PlaybackStartFrameOut", &TimeLine::GetPlaybackStartFrame,
     &TimeLine::SetPlaybackStartFrame},
    {"EndFrame", "EndFrameOut", &TimeLine::GetEndFrame, &TimeLine::SetEndFrame},
    {"PlaybackEndFrame", "PlaybackEndFrameOut", &TimeLine::GetPlaybackEndFrame, &TimeLine::SetPlaybackEndFrame},
    {"CurrentFrame", "CurrentFrameOut", &TimeLine::GetCurrentFrame, &TimeLine::SetCurrentFrame},
    {"Snapping", "SnappingOut", &TimeLine::GetSnapping, &TimeLine::SetSnapping},
    {"FPS", "FPSOut", &TimeLine::GetFPS, &TimeLine::SetFPS},
    {"PlaybackSpeedFactor", "PlaybackSpeedFactorOut", &TimeLine::GetPlaybackSpeedFactor,
     &TimeLine::SetPlaybackSpeedFactor},
};

} // namespace

SGTimeLine::SGTimeLine(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    // Stands in when the wrapped object is no TimeLine, so the attributes still get starting
    // values; it must outlive the reference taken below.
    const TimeLine defaults("");
    const TimeLine& timeline = AnimIO::ObjectAs<TimeLine>(Object) ? *AnimIO::ObjectAs<TimeLine>(Object) : defaults;
    for (const TimeField& field : TimeFields)
        AddDoubleAttribute(AttributeName::Fixed(field.Input), Input, FromInputs, true, (timeline.*field.Get)());
    AddStringAttribute("Parent", Input, FromInputs, true, "");
    for (const TimeField& field : TimeFields)
        AddDoubleAttribute(AttributeName::Fixed(field.Output), Output, FromInputs, true, (timeline.*field.Get)());
}

int SGTimeLine::GetType()
{
    return ObjectModel::TypeOf(Object.get());
}

void SGTimeLine::ReadInputs()
{
    // All eight values are read before the first setter runs, and an index in this array matches
    // the row in TimeFields.
    double values[std::size(TimeFields)];
    for (std::size_t i = 0; i < std::size(TimeFields); ++i)
        values[i] = AnimIO::Read<double>(*this, TimeFields[i].Input);
    if (TimeLine* timeline = AnimIO::ObjectAs<TimeLine>(Object)) {
        // The field is bound before the call: GCC 12 with -fsanitize=bounds miscompiles a
        // member-function-pointer call through an indexed array element (it reads a garbage
        // index and calls the wrong setter).
        for (std::size_t i = 0; i < std::size(TimeFields); ++i) {
            const TimeField& field = TimeFields[i];
            (timeline->*field.Set)(values[i]);
        }
    }
    (void)AnimIO::Read<std::string>(*this, "Parent");
}

void SGTimeLine::WriteOutputs()
{
    // Without a TimeLine the outputs keep the values they had.
    const TimeLine* timeline = AnimIO::ObjectAs<TimeLine>(Object);
    if (!timeline)
        return;
    for (const TimeField& field : TimeFields)
        AnimIO::Write<double>(*this, field.Output, (timeline->*field.Get)());
}

} // namespace TAVO::SG

#pragma once
// One take: start and end time and a sequence number drawn from a process-wide counter
// when the stack is built by name.
#include "core/archive/ArchiveAccess.h"
#include "core/objectmodel/base/BaseNode.h"

#include <cstdint>

namespace TAVO::Animation {

class AnimationStack : public Base::BaseNode {
public:
    explicit AnimationStack(std::string name);
    AnimationStack(); // archive loading only: a blank object that the load fills
    friend struct TAVO::Persist::Access; // archive bodies (core/archive)

    double GetStartTime() const { return StartTime; }
    void SetStartTime(double time) { StartTime = time; }
    double GetEndTime() const { return EndTime; }
    void SetEndTime(double time) { EndTime = time; }
    int GetStackNumber() const { return StackNumber; }

    // The next stack built by name gets number 0. Destroying stacks does not change the counter.
    static void ResetStackCounter();

private:
    double StartTime = 0.0;
    double EndTime = 0.0;
    int32_t StackNumber = 0;
};

} // namespace TAVO::Animation

/*
 * Builds layers, stacks and time lines by name, each handing its own type id to BaseNode; stacks
 * also draw a number from one shared counter.
 */
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/animation/AnimationLayer.h"
#include "core/objectmodel/animation/AnimationStack.h"
#include "core/objectmodel/animation/TimeLine.h"

#include <atomic>

namespace TAVO::Animation {

namespace {

std::atomic<int32_t> StackCounter{0};

} // namespace

AnimationLayer::AnimationLayer(std::string name)
    : BaseNode(std::move(name), ToInt(NodeType::AnimationLayer))
{
}

// fetch_add returns the value before the increment: after a reset, stacks get 0, 1, 2.
AnimationStack::AnimationStack(std::string name)
    : BaseNode(std::move(name), ToInt(NodeType::AnimationStack))
    , StackNumber(StackCounter.fetch_add(1))
{
}

void AnimationStack::ResetStackCounter()
{
    StackCounter.store(0);
}

TimeLine::TimeLine(std::string name)
    : BaseNode(std::move(name), ToInt(NodeType::TimeLine))
{
}

} // namespace TAVO::Animation

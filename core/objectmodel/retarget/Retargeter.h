#pragma once
// The object of the retargeting node: the chosen source and target joints, their pairs, the chains
// built from the pairs and the state one transfer hands to the next. Archives carry its node members
// only; what must survive saving and undo lives in the node's attributes. The mapping and transfer
// algorithms (retarget/) work on this state.
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/values/retarget/RetargetChain.h"
#include "core/values/retarget/RetargetMap.h"

#include <string>
#include <vector>

namespace TAVO::Retarget {

class Retargeter : public Base::BaseNode {
public:
    explicit Retargeter(std::string name = {}) : BaseNode(std::move(name), ToInt(NodeType::Retargeter)) {}

    std::vector<std::string> GetSources() const { return Sources; }
    std::vector<std::string> GetTargets() const { return Targets; }
    RetargetMap GetMapping() const { return Mapping; }
    void SetMapping(const RetargetMap& mapping)
    {
        if (&mapping != &Mapping)
            Mapping = mapping;
    }
    void SetPreserveTwists(bool on) { PreserveTwists = on; }
    void SetMinimizeSlidingUsingIK(bool on) { MinimizeSlidingUsingIK = on; }
    // Kept for the renderer; no retargeting operation draws with them.
    void SetRenderContext(void* context, unsigned program1, unsigned program2)
    {
        RenderContext = context;
        RenderPrograms[0] = program1;
        RenderPrograms[1] = program2;
    }
    // Replace the side's joints and say so in the log (orange when the list is empty). The node
    // emits the GUI update afterwards.
    void SetSources(const std::vector<std::string>& joints);
    void SetTargets(const std::vector<std::string>& joints);

    std::vector<std::string> Sources;
    std::vector<std::string> Targets;
    RetargetMap Mapping;
    RetargetMap BuiltMapping;
    std::vector<RetargetChain> Chains; // ascending Depth
    double TransferScale = 1.0;
    Math::Quaternion SourceRootRestRotation;
    Math::Quaternion TargetRootRestRotation;
    Math::Mat4x4 TargetRootWorld;
    bool ChainsRebuilt = true;
    bool PreserveTwists = true;
    std::vector<RetargetChain> SlidingChains;
    // Off until the transfer dialog sets it: a posture transfer made first pins nothing.
    bool MinimizeSlidingUsingIK = false;

private:
    void* RenderContext = nullptr;
    unsigned RenderPrograms[2] = {0, 0};
};

} // namespace TAVO::Retarget

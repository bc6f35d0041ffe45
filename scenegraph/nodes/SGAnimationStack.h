#pragma once
// SGAnimationStack: one animation (take) of a scene: its time span and the ordered UUIDs of its
// layer nodes (AnimLayers, base layer first; written by the commands that add and remove layers).
// Its Parent is fed by the owning scene's Self.
#include "scenegraph/core/SGBaseNode.h"

namespace TAVO::SG {

class SGAnimationStack : public SGBaseNode {
public:
    explicit SGAnimationStack(std::shared_ptr<Base::BaseNode> object);

    int GetType() override; // 31
    void Compute() override {}
    void ReadInputs() override;
    void WriteOutputs() override; // the span only; AnimLayers is never computed
};

} // namespace TAVO::SG

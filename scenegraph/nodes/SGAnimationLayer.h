#pragma once
// SGAnimationLayer: one layer of an animation stack: blend type, weight, mute flag, index and display
// colour. Inputs are copied into the wrapped AnimationLayer, outputs read back from it; the layer's
// curve nodes take type, weight and index from the outputs. Parent (the owning stack's UUID) never
// turns dirty: whoever connects it from the stack's Self also writes the value.
#include "scenegraph/core/SGBaseNode.h"

namespace TAVO::SG {

class SGAnimationLayer : public SGBaseNode {
public:
    explicit SGAnimationLayer(std::shared_ptr<Base::BaseNode> object);

    int GetType() override; // 22
    void Compute() override {}
    void ReadInputs() override;
    void WriteOutputs() override;
};

} // namespace TAVO::SG

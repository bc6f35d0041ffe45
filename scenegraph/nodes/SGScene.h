#pragma once
// SGScene: the top node of one scene (the default scene, or one per imported file). It records the
// current animation stack (CurrentAnimStack, written by whoever switches stacks) and the imported
// file's unit scale (ScaleFactor, written by importers, read by exporters), and keeps its own
// selection flag.
#include "scenegraph/core/SGBaseNode.h"

namespace TAVO::SG {

class SGScene : public SGBaseNode {
public:
    explicit SGScene(std::shared_ptr<Base::BaseNode> object);

    int GetType() override; // 32
    void Compute() override {}
    void ReadInputs() override;
    void WriteOutputs() override; // ScaleFactor is never computed

private:
    bool Selected = false;
};

} // namespace TAVO::SG

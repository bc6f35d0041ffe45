#pragma once
// SGTimeLine: the scene's timeline (frame range, playback range, current frame, snapping, frame rate,
// playback speed). It computes nothing: inputs are copied into the wrapped TimeLine and the outputs
// read back from it. CurrentFrameOut drives the Frame inputs of the animation nodes.
// Inputs are not checked against each other: a start above the end or a zero snapping pass as given.
#include "scenegraph/core/SGBaseNode.h"

namespace TAVO::SG {

class SGTimeLine : public SGBaseNode {
public:
    explicit SGTimeLine(std::shared_ptr<Base::BaseNode> object);

    int GetType() override; // 23
    void Compute() override {}
    void ReadInputs() override;
    void WriteOutputs() override;
};

} // namespace TAVO::SG

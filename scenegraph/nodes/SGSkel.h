#pragma once
// SGSkel: the node of one skeleton. It finds the root joint through its "Root" input, rebuilds the
// skeleton's joint hierarchy, joint list and world matrices from the graph, and marks the joint
// nodes' matrix outputs dirty so that their readers pull fresh values. "SkelID" publishes the
// skeleton's number.
#include "scenegraph/core/SGBaseNode.h"

namespace TAVO::SG {

class SGSkel : public SGBaseNode {
public:
    explicit SGSkel(std::shared_ptr<Base::BaseNode> object);

    int GetType() override;
    void Compute() override;
    void ReadInputs() override;
    void WriteOutputs() override;
};

} // namespace TAVO::SG

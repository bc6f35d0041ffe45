#pragma once
// SGNode: the plain scene-graph node (the root "SGRoot" among others). It adds nothing to the
// common node: evaluating it only copies Name into its object and writes its UUID to Self.
#include "scenegraph/core/SGBaseNode.h"

namespace TAVO::SG {

class SGNode : public SGBaseNode {
public:
    explicit SGNode(std::shared_ptr<Base::BaseNode> object);

    int GetType() override; // the wrapped object's type (1 for the root)
    void Compute() override {}
    void ReadInputs() override {}
    void WriteOutputs() override {}
};

} // namespace TAVO::SG

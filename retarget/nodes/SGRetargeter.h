#pragma once
// SGRetargeter: the node of the scene's retargeter, which maps the joints of a source skeleton onto a
// target skeleton. For now it carries only its place in the hierarchy (Parent); the mapping attributes
// and operations grow here with the retargeting work.
#include "scenegraph/core/SGBaseNode.h"

namespace TAVO::SG {

class SGRetargeter : public SGBaseNode {
public:
    explicit SGRetargeter(std::shared_ptr<Base::BaseNode> object);

    int GetType() override; // the wrapped object's type, 33
    void Compute() override {}
    void ReadInputs() override;
    void WriteOutputs() override {}
};

} // namespace TAVO::SG

#pragma once
// SGSkinning: the node of the scene's automatic skinning, which binds meshes to a skeleton. For now it
// carries only its place in the hierarchy (Parent); the binding inputs and work grow here with the
// skinning work.
#include "scenegraph/core/SGBaseNode.h"

namespace TAVO::SG {

class SGSkinning : public SGBaseNode {
public:
    explicit SGSkinning(std::shared_ptr<Base::BaseNode> object);

    int GetType() override; // the wrapped object's type, 38
    void Compute() override {}
    void ReadInputs() override;
    void WriteOutputs() override {}
};

} // namespace TAVO::SG

#pragma once
// SGTransform: the node of one object-model Transform. Local translation, rotation and scale are
// inputs; the parent's world matrix comes in through "ParentWorldTransform"; the outputs are the
// world matrix (local x parent world, row vectors), the local matrix and the selection state.
// The transform's own world matrix is never written: the node's world matrix lives in the node.
#include "scenegraph/core/SGBaseNode.h"

#include "core/math/Mat4x4.h"

namespace TAVO::SG {

class SGTransform : public SGBaseNode {
public:
    explicit SGTransform(std::shared_ptr<Base::BaseNode> object);

    void StashAttribVal() override; // Transform::StorePreviousState
    int GetType() override;
    void Compute() override;
    void ReadInputs() override;
    void WriteOutputs() override;

private:
    Math::Mat4x4 ParentWorld;
    Math::Mat4x4 World;
};

} // namespace TAVO::SG

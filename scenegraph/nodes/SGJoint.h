#pragma once
// SGJoint: the node of one skeleton joint. Its inputs are the joint's local transform, its IK
// settings, its constraint kind and axes, and its links (parent, skeleton, temporary effector);
// its outputs are the world matrix (rebuilt local x parent world, also stored on the joint), the
// local matrix and the selection state.
#include "scenegraph/core/SGBaseNode.h"

#include "core/math/Mat4x4.h"

namespace TAVO::SG {

class SGJoint : public SGBaseNode {
public:
    explicit SGJoint(std::shared_ptr<Base::BaseNode> object);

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

#pragma once
// SGTransform: the node of one object-model Transform. Local translation, rotation and scale are
// inputs; the parent's world matrix comes in through "ParentWorldTransform"; the outputs are the
// world matrix (local x parent world, row vectors), the local matrix and the selection state.
// The transform's own world matrix is never written: the node's world matrix lives in the node.
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/nodes/NodeInputs.h"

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
    // Every world-matrix update reads all of these, so they are found once (see AttributeHandle).
    ObjectHandle<Base::Transform> TransformObject;
    AttributeHandle<Math::Quaternion> Rotation{"Rotation"};
    NodeInputs::TripleHandles Translation = NodeInputs::TranslationHandles();
    NodeInputs::TripleHandles Scale = NodeInputs::ScaleHandles();
    NodeInputs::LinkedNode Parent{"Parent"};
    AttributeHandle<bool> SelectedIn{"SelectedIn"};
    AttributeHandle<Math::Mat4x4> ParentWorldTransform{"ParentWorldTransform"};
    AttributeHandle<bool> StashLocalParams{"StashLocalParams"};
    AttributeHandle<bool> Visible{"Visible"};
    AttributeHandle<Math::Mat4x4> WorldTransform{"WorldTransform"};
    AttributeHandle<Math::Mat4x4> InternalLTMatrix{"InternalLTMatrix"};
    AttributeHandle<bool> SelectedOut{"SelectedOut"};

    Math::Mat4x4 ParentWorld;
    Math::Mat4x4 World;
};

} // namespace TAVO::SG

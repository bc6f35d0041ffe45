#pragma once
// SGLight: the node of one light. Colour, intensity, shadow and enabled flags and the light type
// are inputs copied into the wrapped Light; the local transform and parent world matrix give the
// world matrix as for a transform node, and "LightDir" is (0, -1, 0) turned by that world matrix's
// upper 3x3 (scale included), derived from the world matrix of the same evaluation.
// The selection state lives in the node, and the light's parent link is never changed.
#include "scenegraph/core/SGBaseNode.h"

#include "core/math/Mat4x4.h"

namespace TAVO::SG {

class SGLight : public SGBaseNode {
public:
    explicit SGLight(std::shared_ptr<Base::BaseNode> object);

    void StashAttribVal() override; // Transform::StorePreviousState
    int GetType() override;
    void Compute() override;
    void ReadInputs() override;
    void WriteOutputs() override;

private:
    Math::Mat4x4 ParentWorld;
    Math::Mat4x4 World;
    bool Selected = false;
};

} // namespace TAVO::SG

#pragma once
// SGImageOverlay: the node of one reference image or video laid over the viewport. It mirrors the
// picture, its placement, opacity, drawing colours, visibility flags and video settings into the
// wrapped ImageOverlay, passes the parent's world matrix through, and, while the overlay sits in the
// viewport, hands its selection over to the transform above it. It decodes nothing and plays nothing:
// the renderable and the overlay commands do that from the attributes. Loaded values are stored as
// they come (sizes included); whoever allocates or paints from them checks their range.
#include "scenegraph/core/SGBaseNode.h"

#include "core/math/Mat4x4.h"

namespace TAVO::SG {

class SGImageOverlay : public SGBaseNode {
public:
    explicit SGImageOverlay(std::shared_ptr<Base::BaseNode> object);
    ~SGImageOverlay() override;

    void StashAttribVal() override; // ImageOverlay::StashLocalParams
    int GetType() override;
    void Compute() override;
    void ReadInputs() override;
    void WriteOutputs() override;

    // Gives the selection state to the nearest Transform node up the Parent chain (other node types
    // are passed over) and evaluates it. Climbing past the root logs a critical line and changes nothing.
    void SelectParentTransform(bool flag);

private:
    Math::Mat4x4 World;
};

} // namespace TAVO::SG

#pragma once
// SGMirroring: the node of the mirror plane used to mirror poses. It computes its world matrix as a
// transform node does, starts as the YZ plane, and classifies its rotation into "AAPlane":
// 0 the XY plane (identity), 1 the ZX plane, 2 the YZ plane, 3 none of them. A quaternion and its
// negation count as different rotations here.
#include "scenegraph/core/SGBaseNode.h"

#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"

namespace TAVO::SG {

class SGMirroring : public SGBaseNode {
public:
    explicit SGMirroring(std::shared_ptr<Base::BaseNode> object);

    // The normalised rotation of axis-aligned plane 0, 1 or 2 (the orientation command writes these).
    static Math::Quaternion PlaneRotation(unsigned plane);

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

#pragma once
// SGEuler2QuatNode: turns three Euler angles (degrees; RotX, RotY, RotZ, usually fed by the top curve
// nodes of the three angle channels) into the rotation Quat that drives a transform, joint or effector.
//
// E2QInterpolationType 1: the quaternion of the three angles at the frame. 2 and 3: when all three
// angles are driven by curve nodes, the slerp between the rotations at the key times that bracket the
// frame; type 3 (quaternion SQUAD) has no inner handles to blend with and is formed as type 2.
// Otherwise, and for any other type, the quaternion of the angles.
//
// Quat follows the animated-output write rule (AnimatedOutput.h): new angles count as a change of what
// the result is made of (a new interpolation type does not).
#include "scenegraph/core/SGBaseNode.h"

#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"

namespace TAVO::SG {

class SGEuler2QuatNode : public SGBaseNode {
public:
    explicit SGEuler2QuatNode(std::shared_ptr<Base::BaseNode> object);
    ~SGEuler2QuatNode() override;

    int GetType() override; // 26
    void Compute() override;
    void ReadInputs() override;
    void WriteOutputs() override;

private:
    Math::Quaternion Quat;
    double Frame = 0.0;
    double LastWrittenFrame = -1.0;
    Math::Vec3 Angles;       // as the last ReadInputs read them
    Math::Vec3 PushedAngles; // at the last push
};

} // namespace TAVO::SG

#pragma once
// Turns three Euler-angle curves (degrees about X, Y, Z) into the rotation that drives a
// transform or joint: either the quaternion of the angles at the frame, or a spherical
// interpolation between the rotations at the key times around the frame. Node type 26.
#include "core/archive/ArchiveAccess.h"
#include "core/curves/InterpBezierAC.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"

#include <cstdint>
#include <memory>
#include <string>

namespace TAVO::Math {

enum class E2QInterpolationType : int32_t {
    Euler = 1, // each angle on its own curve, then the quaternion of the three
    Slerp = 2, // shortest arc between the rotations at the surrounding key times
    Squad = 3, // evaluated as Slerp: the rotation keys carry no inner handles to blend with
};

} // namespace TAVO::Math

namespace TAVO::Animation {

class Euler2QuatNode : public Base::BaseNode {
public:
    static constexpr int NodeTypeId = static_cast<int>(NodeType::Euler2QuatNode);

    explicit Euler2QuatNode(std::string name);
    Euler2QuatNode(); // archive loading only: a blank object that the load fills
    friend struct TAVO::Persist::Access; // archive bodies (core/archive)
    ~Euler2QuatNode() override = default;

    double GetRotX() const { return EulerAngles.x; }
    double GetRotY() const { return EulerAngles.y; }
    double GetRotZ() const { return EulerAngles.z; }
    void SetRotX(double degrees) { EulerAngles.x = degrees; }
    void SetRotY(double degrees) { EulerAngles.y = degrees; }
    void SetRotZ(double degrees) { EulerAngles.z = degrees; }

    Math::E2QInterpolationType GetInterpolationType() const { return E2QType; }
    void SetInterpolationType(Math::E2QInterpolationType type) { E2QType = type; }

    // Quat := the rotation of the current Euler angles.
    void ComputeQuaternion();
    Math::Quaternion GetQuaternion() const { return Quat; }
    Math::Vec3 GetEulerAngles() const { return EulerAngles; }
    std::shared_ptr<InterpBezierAC<Math::Quaternion>> GetQuatCurve() const { return QuatCurve; }

    // Rebuilds QuatCurve with one rotation key per key time that brackets t on any of the three
    // angle curves (each angle evaluated as Bezier with solved time), and returns the Slerp of
    // that curve at t for the Slerp and Squad types; the identity for Euler. A missing curve
    // counts as a curve without keys.
    Math::Quaternion BuildQuatCurve(std::shared_ptr<InterpBezierAC<double>> xCurve,
                              std::shared_ptr<InterpBezierAC<double>> yCurve,
                              std::shared_ptr<InterpBezierAC<double>> zCurve, double t);

private:
    Math::Vec3 EulerAngles;
    Math::Quaternion Quat;
    std::shared_ptr<InterpBezierAC<Math::Quaternion>> QuatCurve;
    Math::E2QInterpolationType E2QType = Math::E2QInterpolationType::Euler;
};

} // namespace TAVO::Animation

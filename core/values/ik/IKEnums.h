#pragma once
// Enumerations of the inverse-kinematics subsystem that attributes hold (32-bit values).
#include <cstdint>

namespace TAVO::IKSolver {

// The active parts of an effector; also a joint's pinning mode.
enum class EffectorType : int32_t {
    None = 0,
    Orientation = 1,
    Translation = 2,
    Both = 3,
};

enum class IKSolverType : int32_t {
    Sequential = 1,
    MultiCore = 2,
    OpenCL = 3,
};

enum class RefPosType : int32_t {
    None = 0,     // contributes no reference posture
    User = 1,     // captured on request, kept until captured again
    Previous = 2, // captured again from the current pose at every input read
};

// The space a trajectory is drawn in.
enum class TrajectoryType : int32_t {
    Global = 0,
    Local = 1,
    Time = 2,
};

} // namespace TAVO::IKSolver

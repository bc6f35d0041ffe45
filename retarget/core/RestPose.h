#pragma once
// The rest posture of a joint as the rest-pose command saved it: the record named after the joint's
// skeleton, or the first record when the skeleton has none of its own. A joint missing from the
// record counts as unturned and untranslated; with no record at all every joint does.
#include "retarget/core/RetargetJoints.h"

namespace TAVO::Retarget {

// The record for the joint's skeleton (or the first one); null when there is no record.
const IKSolver::NamedPosture* FindRestRecord(const IKSolver::RefPostures& rest, const std::string& skeleton);

// Rotation then translation (row-vector form) of the joint's rest local values.
Math::Mat4x4 GetRestLocalMatrix(const RetargetJoints& joints, const IKSolver::RefPostures& rest, const std::string& joint);

// The rest local matrices multiplied from the joint up to its topmost joint ancestor; the climb
// stops at the first node above that is not a joint, or after as many steps as the scene has nodes.
Math::Mat4x4 GetRestWorldMatrix(const RetargetJoints& joints, const IKSolver::RefPostures& rest, const std::string& joint);

// The orange line that asks for rest poses before mapping or transferring.
extern const char* const NoRestPoseMessage;

} // namespace TAVO::Retarget

#pragma once
// The retargeter's part in the controller's hooks: the delete command drops the mapping entries whose
// viewport markers are selected. Registered at start-up.
namespace TAVO::Central {

void RegisterRetargetHooks();

} // namespace TAVO::Central

#pragma once
// Plugs the IK library into the scene graph: registers its node kinds (IK handler, IK effector,
// sketch solver, reference posture) and the hooks through which the scene graph reaches the IK
// (an IK handler's OpenCL devices, the ghost trajectory solve). Call it once at start-up, before the
// first SceneGraph::GetInstance; calling it again changes nothing.
namespace TAVO::IKSolver {

void RegisterIKLibrary();

} // namespace TAVO::IKSolver

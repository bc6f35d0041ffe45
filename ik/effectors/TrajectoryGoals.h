#pragma once
// Trajectory effectors read their goals from trajectory nodes of the scene graph.

namespace TAVO::IKSolver {

// Installs (once) the effectors' trajectory lookup that asks the scene graph. Every
// solution layer calls it, so any program that solves reads trajectory goals.
void InstallSceneGraphTrajectoryLookup();

} // namespace TAVO::IKSolver

// The renderer's effector drags with the OpenCL solver on this machine's runtime: the same cases as
// the CPU solvers', built here where OpenCL is not switched off.
#include "core/values/ik/IKEnums.h"

#define POSEWRIGHT_GIZMO_DRAG_SOLVERS IKSolverType::OpenCL
#include "renderer/GizmoEffectorDragTest.cpp"

#include "tests/support/RegisterLibraries.h"

#include "ik/IKLibrary.h"

namespace TAVO::Testing {

// The renderables read scene-graph nodes; the IK library's kinds complete the default scene.
void RegisterLibraries()
{
    IKSolver::RegisterIKLibrary();
}

} // namespace TAVO::Testing

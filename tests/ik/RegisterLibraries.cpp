/*
 * Hooks the IK library's registration into the test support's RegisterLibraries entry point.
 */
#include "tests/support/RegisterLibraries.h"

#include "ik/IKLibrary.h"

namespace TAVO::Testing {

void RegisterLibraries()
{
    IKSolver::RegisterIKLibrary();
}

} // namespace TAVO::Testing

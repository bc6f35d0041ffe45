#include "tests/support/RegisterLibraries.h"

#include "ik/IKLibrary.h"

namespace TAVO::Testing {

// Every library the importers may link (retargeting and skinning stand beside them in the chain, so
// their node kinds are not registered here; the default scene logs that it has none).
void RegisterLibraries()
{
    IKSolver::RegisterIKLibrary();
}

} // namespace TAVO::Testing

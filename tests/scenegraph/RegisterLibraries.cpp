#include "tests/support/RegisterLibraries.h"

namespace TAVO::Testing {

// The scene graph's own node kinds are there from the start; no later library is linked.
void RegisterLibraries() {}

} // namespace TAVO::Testing

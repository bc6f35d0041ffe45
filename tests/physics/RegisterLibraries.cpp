#include "tests/support/RegisterLibraries.h"

namespace TAVO::Testing {

// The physics library registers nothing: its tests make the simulation themselves.
void RegisterLibraries() {}

} // namespace TAVO::Testing

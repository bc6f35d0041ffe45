#include "tests/support/RegisterLibraries.h"

namespace TAVO::Testing {

// The object model registers nothing: its hooks stay empty until a scene graph exists.
void RegisterLibraries() {}

} // namespace TAVO::Testing

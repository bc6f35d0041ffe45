#include "tests/support/RegisterLibraries.h"

#include "app/startup/Startup.h"

namespace TAVO::Testing {

// Every library, as the application's start-up registers them, and the shell's resources.
void RegisterLibraries()
{
    Application::RegisterLibraries();
    Application::InitResources();
}

} // namespace TAVO::Testing

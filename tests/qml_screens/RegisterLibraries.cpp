#include "tests/support/RegisterLibraries.h"

#include "app/startup/Startup.h"

namespace TAVO::Testing {

// Every library and the shell's QML types, on the surface the program asks for (OpenGL 4.3 core),
// before any window exists.
void RegisterLibraries()
{
    Application::RegisterLibraries();
    Application::InitResources();
    Application::SetUpSurfaceFormat();
    Application::RegisterQmlTypes();
}

} // namespace TAVO::Testing

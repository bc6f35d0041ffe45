// The executables that drive the real main window run it on the X server (xcb), as the user's desktop
// does: the start-up resizes the window from the screen, and on the offscreen platform the window's
// OpenGL surface keeps the size it was created with (500 x 500), so the grown window's grabs hold only
// that corner of the picture. CTest chooses xcb for them too; this makes a run started by hand the
// same. Set before the application object exists, only where the caller chose no platform and an X
// server is named (without one, listing the tests still works on the offscreen default).
#include <cstdlib>

namespace {
const bool XServerChosen = [] {
    if (const char* display = std::getenv("DISPLAY"); display && *display)
        setenv("QT_QPA_PLATFORM", "xcb", 0);
    return true;
}();
} // namespace

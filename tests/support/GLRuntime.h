#pragma once
// Whether the GL tests' runtime (an X display Qt draws on with Mesa) is truly absent, and bounded
// retries for making a context on a busy machine. A test skips only where the runtime is absent; where
// the display is up and a context still cannot be made, the test fails with the reason, so a loaded
// machine never hides a test as a skip.
#include <functional>
#include <string>

namespace TAVO::Testing {

// Empty when the Qt platform draws OpenGL on an X display whose server is running; otherwise why not
// (no DISPLAY, no server behind it, a platform without OpenGL).
std::string DisplayAbsence();

// Whether Qt holds an open connection to the X display (false also before anything asked for one).
bool QtHoldsDisplay();

// Runs attempt until it returns true, at most GLAttempts times, waiting a little longer after each
// failure; stops at the first failure when no display is up (there is nothing to wait for). The first
// call opens the display and holds it for the rest of the process, so a server reset cannot catch Qt.
inline constexpr int GLAttempts = 6;
bool RetryWhileDisplayUp(const std::function<bool()>& attempt);

// The text a test gives when its context could not be made although the display is up.
std::string DisplayUpYet(const std::string& why);

} // namespace TAVO::Testing

// Ends the test: a skip saying why where the runtime is absent, a failure with the reason where it is
// present.
#define POSEWRIGHT_NO_GL(why)                                                                          \
    do {                                                                                               \
        const std::string absence_ = ::TAVO::Testing::DisplayAbsence();                                \
        if (!absence_.empty())                                                                         \
            GTEST_SKIP() << (why) << " (" << absence_ << ")";                                          \
        FAIL() << ::TAVO::Testing::DisplayUpYet(why);                                                  \
    } while (false)

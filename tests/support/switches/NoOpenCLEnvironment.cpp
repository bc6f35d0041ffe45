// The scene-graph and IK tests describe, save, compare and solve scenes whose IK handler must not
// depend on the machine's OpenCL runtime; the OpenCL road has its own test module. Set before any
// test runs, and only where the caller did not choose otherwise.
#include <cstdlib>

namespace {
const bool OpenCLSwitchedOff = [] {
    setenv("POSEWRIGHT_NO_OPENCL", "1", 0);
    return true;
}();
} // namespace

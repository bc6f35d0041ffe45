#pragma once
// Names of OpenCL status codes for log lines.

namespace TAVO::IKSolver {

// The name of an OpenCL 1.2 status (and of the six extension codes -1000 to -1005) as the
// Khronos headers spell it; "Unknown OpenCL error" for every other value. A static text.
const char* GetCLErrorName(int status);

} // namespace TAVO::IKSolver

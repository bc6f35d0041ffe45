#pragma once
// What the scene graph tells the application's shell, which comes after it: the shell registers these
// at start-up (RegisterLibraries). Unregistered (tests, benchmarks), they do nothing.
#include "core/hooks/Hook.h"

#include <string>

namespace TAVO::SG::ShellHooks {

// A line for the start-up splash screen (the first scene graph is built while it shows).
constinit inline Hooks::Hook<void(const std::string& message)> ShowSplashMessage{"ShowSplashMessage"};

} // namespace TAVO::SG::ShellHooks

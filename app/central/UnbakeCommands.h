#pragma once
// Key reduction (un-baking) of the key editor's active curves: every curve on its own (the curve
// job) or one common set of key times for all of them (the pose job). The jobs run on the worker
// thread and take GlobalSceneMutex in slices: while they read keys and sample, and again for each
// curve's write; the fits and the key choice run without it. They hold curve UUIDs and the curve
// objects, look every node up again before its write, and skip a curve that is gone or replaced.
#include "core/hooks/Hook.h"

#include <string>
#include <vector>

namespace TAVO::Central::Unbake {

// The key editor's active curves: the listed curves whose label button is on, in list order,
// copied under the model's own mutex. Called without GlobalSceneMutex.
constinit inline Hooks::Hook<std::vector<std::string>()> ActiveCurveUUIDs{"ActiveCurveUUIDs"};

// Messages of the pose job.
inline constexpr const char* StepTooSmallMessage =
    "<br><span style='color:orange'>Could not unbake: the timeline resolution is too small</span>";
inline constexpr const char* TooManyFramesMessage =
    "<br><span style='color:orange'>Could not unbake: the range holds too many frames</span>";
inline constexpr const char* KeyCountMessage =
    "<br><span style='color:orange'>Could not unbake, change range/quality and try again</span>";
inline constexpr const char* KeyChoiceErrorMessage =
    "<br><span style='color:orange'>Error: FindUnBakeKeys could not process</span>";
inline constexpr const char* PoseJobErrorMessage =
    "<br><span style='color:orange'>Error UnBaking, change range/quality and try again</span>";

// The jobs' bodies (worker thread; the caller must not hold GlobalSceneMutex). The pose job chooses
// its keys through OpenCL when useOpenCL is set and OpenCL has not failed before in this process.
void ReduceCurves(const std::vector<std::string>& curves, float quality);
void ReducePoses(const std::vector<std::string>& curves, float quality, bool useOpenCL);

// The longest single hold of GlobalSceneMutex by the last job, in milliseconds.
double LongestSceneHoldMs();

} // namespace TAVO::Central::Unbake

#pragma once
// The animation transfer job's figure for its benchmark (the job itself is TAVOCentral::TransferAnimation).
namespace TAVO::Central::Transfer {

// The longest single hold of GlobalSceneMutex by the last transfer job, in milliseconds.
double LongestSceneHoldMs();

} // namespace TAVO::Central::Transfer

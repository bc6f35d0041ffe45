#pragma once
// The two closing steps most commands share: one message line for the interface, and the undo store
// point that playback skips.
#include <string>

namespace TAVO::Central {

// Posts "<br><span style='color:" colour "'>" text "</span>" through LogToGUI.
void Show(const char* colour, const std::string& text, bool flash);

// Takes a store point unless playback runs; the caller holds GlobalSceneMutex.
void StorePointUnlessPlayingLocked();

} // namespace TAVO::Central

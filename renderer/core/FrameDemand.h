#pragma once
// Whether the viewport needs a new frame: something it shows may have changed since the last frame
// the renderer drew. That is so when a setter or flag of the renderer was used (NoteChange), when a
// scene value was written (SG::SceneWriteCount), when a renderable's own flag changed
// (RenderableStateEpoch), or when the
// last frame left work for the next one (a stroke or a drag under way, a flag raised inside it,
// physics running). The viewport item's redraw timer asks Wanted on the GUI thread; the frame itself
// re-presents its last picture when nothing is wanted. One renderer per process.
#include <cstdint>

namespace TAVO::Renderer::FrameDemand {

// Any thread.
void NoteChange();
bool Wanted();
// The frame (render thread, scene mutex held): at the start of a frame that draws, and at its end,
// whether the next one must draw too.
void FrameStarted();
void FrameEnded(bool another);
// A renderer was made or set up: the next frame draws.
void Reset();

} // namespace TAVO::Renderer::FrameDemand

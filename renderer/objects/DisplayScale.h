#pragma once
// The two process-wide size factors the render objects read in their tests and draws. Render thread:
// the renderer writes the first (scale keys, imports), the gizmo handler the second; read without locks.
#include <atomic>

namespace TAVO::Renderer {

// Display size of renderables, 1.0 at start; the shaders get it as "currentSize".
extern double RenderableDisplayScale;
// Display size of gizmo handles, 1.0 at start.
extern double GizmoDisplayScale;
// Width in device pixels of the screen the viewport is on, for the widths of curve and stroke lines.
// The shell sets it on the GUI thread (start-up, a change of screen); the render thread never asks
// Qt for a screen. 1920 until set.
extern std::atomic<double> ScreenPixelWidth;

} // namespace TAVO::Renderer

#pragma once
// The two process-wide size factors the render objects read in their tests and draws. Render thread:
// the renderer writes the first (scale keys, imports), the gizmo handler the second; read without locks.
namespace TAVO::Renderer {

// Display size of renderables, 1.0 at start; the shaders get it as "currentSize".
extern double RenderableDisplayScale;
// Display size of gizmo handles, 1.0 at start.
extern double GizmoDisplayScale;

} // namespace TAVO::Renderer

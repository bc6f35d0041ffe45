/*
 * Gives each process-wide display size its single definition and start value.
 */
#include "renderer/objects/DisplayScale.h"

namespace TAVO::Renderer {

double RenderableDisplayScale = 1.0;
double GizmoDisplayScale = 1.0;
std::atomic<double> ScreenPixelWidth{1920.0};

} // namespace TAVO::Renderer

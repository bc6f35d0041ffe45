#include "renderer/objects/DisplayScale.h"

namespace TAVO::Renderer {

double RenderableDisplayScale = 1.0;
double GizmoDisplayScale = 1.0;

} // namespace TAVO::Renderer

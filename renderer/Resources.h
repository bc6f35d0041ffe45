#pragma once
// The renderer's compiled-in resources (the GLSL sources under ":/Shaders/", the icon pictures under
// ":/qml/Images/"). They live in a static library, so whoever reads them first makes this call
// (repeating it is harmless).
namespace TAVO::Renderer {

void LoadRendererResources();

} // namespace TAVO::Renderer

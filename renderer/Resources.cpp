#include "renderer/Resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE names a global symbol: it must be used outside any namespace.
static void InitShaderResource()
{
    Q_INIT_RESOURCE(shaders);
    Q_INIT_RESOURCE(icons);
}

namespace TAVO::Renderer {

void LoadRendererResources()
{
    InitShaderResource();
}

} // namespace TAVO::Renderer

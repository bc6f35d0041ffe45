#include "tests/support/RegisterLibraries.h"

#include "ik/IKLibrary.h"
#include "physics/TAVOPhysics.h"
#include "renderer/core/RendererCompanions.h"
#include "retarget/RetargetLibrary.h"
#include "skinning/SkinningLibrary.h"

namespace TAVO::Testing {

// Every library after the scene graph, as the application's start-up registers them: the renderer
// draws whole default scenes.
void RegisterLibraries()
{
    IKSolver::RegisterIKLibrary();
    Retarget::RegisterRetargetLibrary();
    Skinning::RegisterSkinningLibrary();
    Renderer::MakePhysicsSimulation.Register(Physics::MakeRagdollSimulation);
}

} // namespace TAVO::Testing

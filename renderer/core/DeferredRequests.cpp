// Requests the GUI thread leaves for the next frame that are more than a flag: the renderable-scale
// requests and the immediate IK run.
#include "renderer/core/TAVORenderer.h"

#include "core/Globals.h"
#include "scenegraph/attributes/SGBaseAttribute.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <mutex>

namespace TAVO::Renderer {

void TAVORenderer::IncreaseRenderableScale()
{
    FrameDemand::NoteChange();
    std::scoped_lock lock(GlobalSceneMutex);
    _PendingScaleFactor = 1.1;
    _ScaleFactorPending = true;
}

void TAVORenderer::DecreaseRenderableScale()
{
    FrameDemand::NoteChange();
    std::scoped_lock lock(GlobalSceneMutex);
    _PendingScaleFactor = 1.0 / 1.1;
    _ScaleFactorPending = true;
}

void TAVORenderer::RequestIKRun()
{
    FrameDemand::NoteChange();
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    if (SG::SGBaseNode* ik = graph->GetSGNode(graph->GetDefaultIKHandler())) {
        // Writing the value does not mark it dirty, and the handler solves only while "AllowIKRun"
        // is dirty and true: without the mark a second request with the flag still true solves nothing.
        if (SG::SGBaseAttribute* allow = ik->GetAttribute("AllowIKRun")) {
            ik->SetValueOf("AllowIKRun", true);
            allow->MarkDirty();
        }
        (void)ik->ValueOf<bool>("ForceUpdate");
    }
    _PoseChanged = true;
}

} // namespace TAVO::Renderer

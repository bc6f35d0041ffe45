// The developers' commands: the selection archive round trip, the skeleton dump placeholder and the
// ragdoll start.
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/core/SelectionArchiveCheck.h"

#include <iostream>
#include <mutex>

namespace TAVO::Central {

void TAVOCentral::TestCereal()
{
    std::scoped_lock lock(GlobalSceneMutex);
    // The node map is in UUID order, so the first selected node has the smallest UUID.
    for (const auto& [uuid, node] : SG::SceneGraph::GetInstance()->GetSGNodeMap()) {
        if (node->HasAttribute("SelectedOut") && node->ValueOf<bool>("SelectedOut")) {
            SG::SelectionArchiveRoundTrip(uuid);
            return;
        }
    }
}

void TAVOCentral::DumpSkelQSForDeep(QString filename)
{
    std::cout << "Calling DumpSkelQSForDeep : " << filename.toStdString() << std::endl;
}

void TAVOCentral::CallExtraFunc()
{
    Application::GlobalRenderer().RequestPhysicsStart();
}

} // namespace TAVO::Central

// Trajectory refit after edits: a gizmo drag of trajectory keys only notes that a trajectory changed;
// the expensive refit of every trajectory runs once, on the first frame after the release (and after
// the controller deletes objects). Scene mutex held by the caller.
#include "renderer/core/TAVORenderer.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <iostream>

namespace TAVO::Renderer {

using SG::SceneGraph;
using SG::SGBaseNode;

bool TAVORenderer::AnyTrajectoryControlPointsChanged()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    bool any = false;
    // Every trajectory is read, so each one pulls its pending edits.
    for (const std::string& id : graph->GetUUIDsOfType(ToInt(NodeType::Trajectory)))
        if (SGBaseNode* node = graph->GetSGNode(id))
            any = node->ValueOf<bool>("ControlPointsChanged") || any;
    return any;
}

void TAVORenderer::FitTrajectoryControlPoints()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    for (const std::string& id : graph->GetUUIDsOfType(ToInt(NodeType::Trajectory))) {
        SGBaseNode* node = graph->GetSGNode(id);
        if (!node)
            continue;
        if (node->ValueOf<bool>("ControlPointsChanged")) {
            std::cout << "Fitting Trajectory Control Points for Trajectory: " << node->GetObject()->GetName() << "\n";
            node->SetValueOf("ControlPointsChanged", false);
        }
        (void)node->ValueOf<bool>("ForceUpdate");
    }
}

} // namespace TAVO::Renderer

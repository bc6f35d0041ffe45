/*
 * Climbs a node's Parent values through the scene graph and reads the scale off the first Scene
 * node it meets.
 */
#include "scenegraph/core/SceneScaleFactor.h"

#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

namespace TAVO::SG {

double GetSceneScaleFactorOfNodeLocked(const std::string& nodeUUID)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    SGBaseNode* node = graph.GetSGNode(nodeUUID);
    for (std::size_t steps = 0; node && steps <= graph.GetSGNodeMap().size(); ++steps) {
        if (!node->GetAttribute("Parent"))
            return 0.01;
        node = graph.GetSGNode(node->ValueOf<std::string>("Parent"));
        // Tested after the step up, so a Scene node asked about itself does not answer with its
        // own factor.
        if (node && node->GetType() == ToInt(NodeType::Scene))
            return node->ValueOf<double>("ScaleFactor");
    }
    return 0.01;
}

} // namespace TAVO::SG

#include "scenegraph/core/CurveCreation.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/AnimNodeIO.h"

#include "core/objectmodel/NodeType.h"

#include <spdlog/spdlog.h>

#include <iostream>

namespace TAVO::SG {

namespace {

int LayerIndexOf(SceneGraph& graph, const std::string& curveUUID)
{
    SGBaseNode* curve = graph.GetSGNode(curveUUID);
    return curve ? AnimIO::Read<int>(*curve, "LayerIndex") : 0;
}

} // namespace

std::string CreateACForAttribute(const std::string& nodeUUID, const std::string& attributeName,
                                 const std::string& layerUUID, bool connect)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    const std::string curve = graph.CreateNode(ToInt(NodeType::InterpBezierAC), attributeName, false);
    SGBaseNode* curveNode = graph.GetSGNode(curve);
    if (!curveNode)
        return {};

    graph.ConnectByName(graph.GetDefaultTimeline(), "CurrentFrameOut", curve, "Frame", false);
    graph.ConnectByName(layerUUID, "Self", curve, "AnimLayer", false);
    graph.ConnectByName(layerUUID, "AnimationLayerTypeOut", curve, "AnimationLayerType", false);
    graph.ConnectByName(layerUUID, "WeightOut", curve, "Weight", false);
    graph.ConnectByName(layerUUID, "LayerIndexOut", curve, "LayerIndex", false);
    graph.AddNewNodeToStorePoint(curve);

    AnimIO::Write<std::string>(*curveNode, "OutAttribUUID", graph.GetAttributeUUID(nodeUUID, attributeName));
    SGBaseNode* layer = graph.GetSGNode(layerUUID);
    const int newIndex = layer ? AnimIO::Read<int>(*layer, "LayerIndex") : 0;
    graph.ConnectByName(layerUUID, "Self", curve, "Parent", false);

    const std::vector<std::string> drivers = graph.GetConnectedNodes(nodeUUID, attributeName, "OutVal");
    if (drivers.size() >= 2) {
        spdlog::critical("ERROR: More than 1 connected Animation Curve! Exiting.");
        return {};
    }
    if (drivers.empty()) {
        if (connect)
            graph.ConnectByName(curve, "OutVal", nodeUUID, attributeName, false);
        return curve;
    }

    const std::string& top = drivers.front();
    if (newIndex < LayerIndexOf(graph, top)) {
        // Down the chain to the lowest curve whose layer is above the new one.
        std::string above = top;
        for (std::size_t step = 0; step < graph.GetSGNodeMap().size(); ++step) {
            const std::vector<std::string> below = graph.GetConnectedNodes(above, "InVal", "OutVal");
            if (below.size() != 1)
                break;
            if (LayerIndexOf(graph, below.front()) <= newIndex) {
                graph.DisConnectByName(below.front(), "OutVal", above, "InVal", false);
                graph.ConnectByName(below.front(), "OutVal", curve, "InVal", false);
                break;
            }
            above = below.front();
        }
        graph.ConnectByName(curve, "OutVal", above, "InVal", false);
    } else if (connect) {
        graph.DisConnectByName(top, "OutVal", nodeUUID, attributeName, false);
        graph.ConnectByName(top, "OutVal", curve, "InVal", false);
        graph.ConnectByName(curve, "OutVal", nodeUUID, attributeName, false);
        std::cout << "Created Connection Outval -> " << attributeName << "\n";
    }
    return curve;
}

} // namespace TAVO::SG

// SceneGraph: a new animation stack with its base layer.
#include "scenegraph/core/SceneGraph.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/nodes/AnimNodeIO.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/animation/AnimationStack.h"

#include <spdlog/spdlog.h>

namespace TAVO::SG {

std::string SceneGraph::CreateAnimStackWithBaseLayer(std::string name, std::string sceneUUID)
{
    if (sceneUUID.empty())
        sceneUUID = CurrentScene;
    // A stack needs a scene to hang below and to be current in; without one nothing is made.
    SGBaseNode* scene = GetSGNode(sceneUUID);
    if (!scene || !scene->HasAttribute("CurrentAnimStack")) {
        spdlog::error("CreateAnimStackWithBaseLayer() : no scene node {}", sceneUUID);
        return {};
    }

    // The stack made next takes number 0.
    Animation::AnimationStack::ResetStackCounter();
    if (name.empty())
        name = "AnimStack0";
    const std::string stack = CreateNode(ToInt(NodeType::AnimationStack), name, false);
    const std::string layer = CreateNode(ToInt(NodeType::AnimationLayer), "BaseAnimLayer", false);
    SGBaseNode* stackNode = GetSGNode(stack);
    SGBaseNode* layerNode = GetSGNode(layer);
    if (!stackNode || !layerNode)
        return {};

    ConnectByName(stack, "Self", layer, "Parent", false);
    AnimIO::Write<std::string>(*layerNode, "Parent", stack);
    auto layers = AnimIO::Read<std::vector<std::string>>(*stackNode, "AnimLayers");
    layers.push_back(layer);
    AnimIO::Write(*stackNode, "AnimLayers", layers);

    ConnectByName(sceneUUID, "Self", stack, "Parent", false);
    AnimIO::Write<std::string>(*scene, "CurrentAnimStack", stack);

    History.RecordNewNode(*stackNode);
    History.RecordNewNode(*layerNode);
    return stack;
}

} // namespace TAVO::SG

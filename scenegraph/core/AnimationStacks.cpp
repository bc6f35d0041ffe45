// SceneGraph: a new animation stack with its base layer; switching the curves that drive the
// characters to the current stacks.
#include "scenegraph/core/AnimationStacks.h"
#include "scenegraph/core/SceneGraph.h"

#include "scenegraph/attributes/SGBaseAttribute.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/nodes/AnimNodeIO.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/animation/AnimationStack.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace TAVO::SG {

// Answers the new stack's UUID, or an empty string when the scene, the stack or the layer can't be
// found. An empty sceneUUID means CurrentScene.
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
    // Since the counter is reset on each call, the default name carries the 0 too.
    if (name.empty())
        name = "AnimStack0";
    const std::string stack = CreateNode(ToInt(NodeType::AnimationStack), name, false);
    const std::string layer = CreateNode(ToInt(NodeType::AnimationLayer), "BaseAnimLayer", false);
    SGBaseNode* stackNode = GetSGNode(stack);
    SGBaseNode* layerNode = GetSGNode(layer);
    if (!stackNode || !layerNode)
        return {};

    // The layer's "Parent" is both connected and written: ConnectACIfInCurrentAnimStack climbs
    // from a curve's layer to its stack by reading this value.
    ConnectByName(stack, "Self", layer, "Parent", false);
    AnimIO::Write<std::string>(*layerNode, "Parent", stack);
    // The list is a copy, so the appended layer counts only once it is written back; layers
    // already listed are kept.
    auto layers = AnimIO::Read<std::vector<std::string>>(*stackNode, "AnimLayers");
    layers.push_back(layer);
    AnimIO::Write(*stackNode, "AnimLayers", layers);

    ConnectByName(sceneUUID, "Self", stack, "Parent", false);
    AnimIO::Write<std::string>(*scene, "CurrentAnimStack", stack);

    History.RecordNewNode(*stackNode);
    History.RecordNewNode(*layerNode);
    return stack;
}

std::vector<std::string> CutCurveChainTopsLocked(bool quiet)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    const std::vector<std::string> curves = graph.GetUUIDsOfType(ToInt(NodeType::InterpBezierAC));
    for (const std::string& uuid : curves) {
        SGBaseNode* curve = graph.GetSGNode(uuid);
        SGBaseAttribute* out = curve ? curve->GetAttribute("OutVal") : nullptr;
        if (!out)
            continue;
        // Only the first destination decides. A curve that feeds another curve is passed over
        // here, which keeps the links between layers.
        const auto destinations = out->GetDestinations();
        if (destinations.empty() || !destinations.front())
            continue;
        const auto destination = destinations.front();
        SGBaseNode* owner = destination->GetOwnerNode();
        const int type = owner ? owner->GetType() : -1;
        if (type != ToInt(NodeType::Joint) && type != ToInt(NodeType::Euler2QuatNode) && type != ToInt(NodeType::IKEffector))
            continue;
        // The target must be stored before the cut, as the connection is the only other trace of
        // it here. A curve cut earlier has no destination and was skipped above, so a second call
        // leaves its stored target alone.
        const std::string target = destination->GetUUIDString();
        curve->SetValueOf<std::string>("OutAttribUUID", target);
        graph.DisConnect(out->GetUUIDString(), target, quiet);
    }
    // Includes the curves skipped above: those of a stack that was not current have no destination
    // now, yet may be the ones to connect next.
    return curves;
}

void ConnectACIfInCurrentAnimStack(SGBaseNode& curve, bool quiet)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    // Climbs from layer to stack to scene; a missing step makes the rest null. A non-null scene
    // therefore implies a non-null stack in the test below.
    SGBaseNode* layer = graph.GetSGNode(curve.ValueOf<std::string>("AnimLayer"));
    SGBaseNode* stack = layer ? graph.GetSGNode(layer->ValueOf<std::string>("Parent")) : nullptr;
    SGBaseNode* scene = stack ? graph.GetSGNode(stack->ValueOf<std::string>("Parent")) : nullptr;
    if (!scene || scene->ValueOf<std::string>("CurrentAnimStackOut") != stack->GetUUID())
        return;
    const auto target = graph.GetAttributeByUUID(curve.ValueOf<std::string>("OutAttribUUID"));
    SGBaseAttribute* out = curve.GetAttribute("OutVal");
    if (!target || !out)
        return;
    const auto destinations = out->GetDestinations();
    // Looks through all destinations, not just the first, so that calling this again for a
    // connected curve adds no second connection.
    const bool connected =
        std::any_of(destinations.begin(), destinations.end(), [&](const auto& d) { return d.get() == target.get(); });
    if (!connected)
        graph.Connect(out->GetUUIDString(), target->GetUUIDString(), quiet);
}

} // namespace TAVO::SG

// Animation stacks: switching the scene's current stack, creating an empty one and deleting one.
// Each command holds GlobalSceneMutex for its changes; the interface hears of them after.
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/log/TAVOLogger.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "scenegraph/core/AnimationStacks.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QString>

#include <spdlog/spdlog.h>

#include <iostream>
#include <mutex>

namespace TAVO::Central {

namespace {

using SG::SceneGraph;
using SG::SGBaseNode;

bool IsOfType(SGBaseNode* node, TAVO::NodeType type)
{
    return node && node->GetType() == ToInt(type);
}

std::string NameOf(const SGBaseNode& node)
{
    return node.GetObject() ? node.GetObject()->GetName() : std::string();
}

QString Escaped(const std::string& text)
{
    return QString::fromStdString(text).toHtmlEscaped();
}

// The scene a stack may be current in: its own (sceneUUID, when given, must be that one). Null for
// anything that is not an animation stack below a scene, so that no other node is ever made current
// or deleted as a stack.
SGBaseNode* SceneOfStackLocked(SceneGraph& graph, SGBaseNode* stack, const std::string& sceneUUID)
{
    if (!IsOfType(stack, TAVO::NodeType::AnimationStack))
        return nullptr;
    const std::string parent = stack->ValueOf<std::string>("Parent");
    if (!sceneUUID.empty() && sceneUUID != parent)
        return nullptr;
    SGBaseNode* scene = graph.GetSGNode(parent);
    return IsOfType(scene, TAVO::NodeType::Scene) ? scene : nullptr;
}

void StorePointUnlessPlaying(SceneGraph& graph)
{
    if (!PlayRunning)
        graph.CreateStorePoint();
}

// The switch, with its two store points: the first holds the cut chain tops and the new current
// stack, the second the reconnected curves. False when uuid names no stack of the scene.
bool ChangeAnimStackLocked(const std::string& uuid, const std::string& sceneUUID)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    SGBaseNode* stack = graph.GetSGNode(uuid);
    if (!stack)
        return false;
    SGBaseNode* scene = SceneOfStackLocked(graph, stack, sceneUUID);
    if (!scene) {
        spdlog::warn("ChangeAnimStack(): {} is not an animation stack of its scene", uuid);
        return false;
    }
    scene->SetValueOf<std::string>("CurrentAnimStack", uuid);
    (void)scene->ValueOf<bool>("ForceUpdate");
    std::cout << "Removing existing Animation Stack ...\n";
    const std::vector<std::string> curves = SG::CutCurveChainTopsLocked(false);
    std::cout << "Setting New Animation Stack ...\n";
    StorePointUnlessPlaying(graph);
    for (const std::string& curve : curves)
        if (SGBaseNode* node = graph.GetSGNode(curve))
            SG::ConnectACIfInCurrentAnimStack(*node, false);
    const std::string name = NameOf(*stack);
    std::cout << "Changed Animation Stack to : " << name << std::endl;
    LogToGUI(("<br><span style='color:gray'>Animaton Changed to: " + Escaped(name) + "</span>").toStdString(), false);
    StorePointUnlessPlaying(graph);
    Application::GlobalRenderer().FlagPoseChanged();
    return true;
}

} // namespace

void TAVOCentral::ChangeAnimStack(QString uuid, QString sceneUUID)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    bool changed = false;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        changed = ChangeAnimStackLocked(uuid.toStdString(), sceneUUID.toStdString());
    }
    if (!changed)
        return;
    emit graph.UpdateACsSignal(false);
    emit graph.UpdateGUISignal(false);
}

bool TAVOCentral::CreateNewAnimationStack(QString sceneUUID, QString name)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        const std::string stack = graph.CreateAnimStackWithBaseLayer(name.toStdString(), sceneUUID.toStdString());
        // An unknown scene gets nothing (the scene graph logs it).
        if (stack.empty())
            return false;
        ChangeAnimStackLocked(stack, sceneUUID.toStdString());
    }
    emit graph.UpdateACsSignal(false);
    emit graph.UpdateGUISignal(false);
    UpdateTreeViewModel();
    LogToGUI(("<br><span style='color:gray'>Created animation '" + name.toHtmlEscaped() + "'.</span>").toStdString(),
             false);
    CreateStorePoint();
    return true;
}

bool TAVOCentral::DeleteSelectedAnimationStack(QString sceneUUID, QString uuid)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        const std::string scene = sceneUUID.toStdString();
        const std::string doomed = uuid.toStdString();
        SGBaseNode* stack = graph.GetSGNode(doomed);
        if (!SceneOfStackLocked(graph, stack, scene)) {
            LogToGUI("<br><span style='color:orange'>Cannot delete: not an animation of the scene.</span>", true);
            return false;
        }
        std::vector<std::string> others;
        for (const std::string& child : graph.GetChildren(scene))
            if (child != doomed && IsOfType(graph.GetSGNode(child), TAVO::NodeType::AnimationStack))
                others.push_back(child);
        if (others.empty()) {
            LogToGUI("<br><span style='color:orange'>Cannot delete the last animation of the scene.</span>", true);
            return false;
        }
        (void)SG::CutCurveChainTopsLocked(false);
        LogToGUI(("<br><span style='color:grey'>Deleted '" + Escaped(NameOf(*stack)) + "' animation.</span>")
                     .toStdString(),
                 false);
        graph.DeleteNode(doomed, true);
        if (SGBaseNode* sceneNode = graph.GetSGNode(scene))
            (void)sceneNode->ValueOf<bool>("ForceUpdate");
        ChangeAnimStackLocked(others.front(), scene);
    }
    emit graph.UpdateACsSignal(false);
    emit graph.UpdateGUISignal(false);
    UpdateTreeViewModel();
    return true;
}

} // namespace TAVO::Central

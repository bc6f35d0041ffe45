/*
 * Drives an export through the animation stacks of a scene by changing the live scene graph: a
 * stack is made current, the scene is evaluated, its curves are reconnected, and only then does
 * the caller's write run. ForEachStackToExportLocked decides between one call of write and one per
 * stack. SolveFrameLocked and RecruitedJointsLocked serve the baking of IK, one posing the scene
 * at a frame and the other naming the joints concerned. All of them work on the single SceneGraph
 * instance and look nodes up by UUID, skipping those that are gone.
 */
#include "importexport/common/AnimStackSwitch.h"

#include "scenegraph/attributes/SGBaseAttribute.h"
#include "scenegraph/core/AnimationStacks.h"
#include "scenegraph/core/HierarchyQueries.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/log/TAVOLogger.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace TAVO::ImportExport {

void ReconnectCurvesToCurrentStacksLocked()
{
    // An export puts the stack that was current back before it ends: nothing here is undoable.
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    // The loop's list is built once, so all curves are cut before the first is connected again.
    // Curves of stacks that are not current stay disconnected, which keeps two stacks from driving
    // the same joint.
    for (const std::string& uuid : SG::CutCurveChainTopsLocked(true))
        if (SG::SGBaseNode* curve = graph.GetSGNode(uuid))
            SG::ConnectACIfInCurrentAnimStack(*curve, true);
}

namespace {

// Keeps the order of scenes, so the first entry is the first scene with a current stack.
std::vector<std::string> ScenesWithCurrentStackLocked(const std::vector<std::string>& scenes)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    std::vector<std::string> animated;
    for (const std::string& scene : scenes) {
        SG::SGBaseNode* node = graph.GetSGNode(scene);
        if (node && !node->ValueOf<std::string>("CurrentAnimStackOut").empty())
            animated.push_back(scene);
    }
    return animated;
}

// A scene without stacks of its own gets no call of write at all.
void ForEachStackOfSceneLocked(const std::string& sceneUUID, const std::function<void(const std::string& name)>& write)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    SG::SGBaseNode* scene = graph.GetSGNode(sceneUUID);
    if (!scene)
        return;
    // Has to be read before the loop, which overwrites the current stack with each pass.
    const std::string saved = scene->ValueOf<std::string>("CurrentAnimStackOut");
    for (const std::string& stack : graph.GetUUIDsOfType(ToInt(NodeType::AnimationStack))) {
        SG::SGBaseNode* stackNode = graph.GetSGNode(stack);
        // Only the scene's own stacks can become its current stack.
        if (!stackNode || stackNode->ValueOf<std::string>("Parent") != sceneUUID)
            continue;
        // The order matters: reading "ForceUpdate" makes the scene evaluate its new current stack,
        // and reconnecting depends on which stack is current. Writing earlier would export the
        // curves of the stack before.
        scene->SetValueOf<std::string>("CurrentAnimStack", stack);
        (void)scene->ValueOf<bool>("ForceUpdate");
        ReconnectCurvesToCurrentStacksLocked();
        const std::string name = stackNode->GetObject() ? stackNode->GetObject()->GetName() : std::string();
        spdlog::info("Storing Animation Stack : {}", name);
        write(name);
    }
    // The same three steps bring back the saved stack. If none was current, saved is empty and the
    // scene ends without a current stack again.
    scene->SetValueOf<std::string>("CurrentAnimStack", saved);
    (void)scene->ValueOf<bool>("ForceUpdate");
    ReconnectCurvesToCurrentStacksLocked();
}

} // namespace

void ForEachStackToExportLocked(bool allStacks, const std::string& singleName, const std::string& mergedMessage,
                                const std::function<void(const std::string& name)>& write)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    const std::vector<std::string> scenes = graph.GetUUIDsOfType(ToInt(NodeType::Scene));
    const std::vector<std::string> animated = ScenesWithCurrentStackLocked(scenes);
    // Switching works on one scene, so merged scenes are not switched. Two animated scenes with
    // five stacks between them give a single call of write, even when allStacks is set.
    if (animated.size() > 1) {
        spdlog::warn("Multiple scenes were merged, only currently selected animations will get exported.");
        ::LogToGUI("<br><span style='color:orange'>" + mergedMessage + "</span>", false);
        write(singleName);
    } else if (allStacks && !scenes.empty()) {
        // The scene whose stacks are switched is the one with a current stack (the default scene that
        // every graph holds has none), and only its own stacks can become current.
        ForEachStackOfSceneLocked(animated.empty() ? scenes.front() : animated.front(), write);
    } else {
        // Reached without allStacks, or when the graph holds no scene. The stacks are left as they
        // are.
        write(singleName);
    }
}

// A set, because the chains of two effectors can share ancestors, such as both arms meeting at the
// spine.
std::set<std::string> RecruitedJointsLocked()
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    std::set<std::string> recruited;
    for (const std::string& effector : graph.GetUUIDsOfType(ToInt(NodeType::IKEffector))) {
        SG::SGBaseNode* node = graph.GetSGNode(effector);
        const std::string joint = node ? node->ValueOf<std::string>("Joint") : std::string();
        if (joint.empty())
            continue;
        // The effector's own joint is added apart from its chain, so it is present even when the
        // chain is empty.
        recruited.insert(joint);
        for (const std::string& chain : SG::GetRecruitedJointChain(joint))
            recruited.insert(chain);
    }
    return recruited;
}

// The timeline moves first, so that the solve sees the effectors at the new frame. Without a
// timeline the solve still runs, at whatever frame is current.
void SolveFrameLocked(double frame)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    if (SG::SGBaseNode* timeline = graph.GetSGNode(graph.GetDefaultTimeline())) {
        timeline->SetValueOf<double>("CurrentFrame", frame);
        (void)timeline->ValueOf<bool>("ForceUpdate");
    }
    SG::SGBaseNode* handler = graph.GetSGNode(graph.GetDefaultIKHandler());
    if (!handler)
        return;
    // SetValue alone does not mark the input dirty when it already held true, and the handler would
    // then skip the solve.
    handler->SetValueOf<bool>("AllowIKRun", true);
    if (SG::SGBaseAttribute* allow = handler->GetAttribute("AllowIKRun"))
        allow->MarkDirty();
    (void)handler->ValueOf<bool>("ForceUpdate");
}

} // namespace TAVO::ImportExport

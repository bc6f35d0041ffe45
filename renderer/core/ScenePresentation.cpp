// The bridge from the scene graph to the renderables: the creation walk, pruning, the lookup
// predicates and the pin-target walk. Render thread inside the frame (or a test), scene mutex held.
#include "renderer/core/TAVORenderer.h"

#include "renderer/core/RenderableKinds.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/mesh/Material.h"
#include "renderer/renderables/HeldValue.h"
#include "renderer/renderables/HollowRenderable.h"
#include "renderer/renderables/SimpleRenderable.h"
#include "renderer/renderables/SplineRenderable.h"
#include "renderer/renderables/TrajectoryRenderable.h"
#include "core/tasks/TaskPool.h"
#include "scenegraph/attributes/SGBaseAttribute.h"
#include "scenegraph/core/NodeRegistry.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/core/WiringLog.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <unordered_set>

namespace TAVO::Renderer {

using SG::SceneGraph;
using SG::SGBaseNode;

namespace {

void AppendOnce(std::vector<std::string>& ids, const std::string& id)
{
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
}

// The renderables of one kind that are of class T, in list order.
template <class T>
std::vector<T*> OfKind(const std::vector<BaseRenderable*>& renderables, int kind)
{
    std::vector<T*> found;
    for (BaseRenderable* r : renderables)
        if (r->GetObjectTypeId() == kind)
            if (auto* t = dynamic_cast<T*>(r))
                found.push_back(t);
    return found;
}

std::string SecondNameOf(BaseRenderable* renderable)
{
    if (auto* line = dynamic_cast<SimpleLineRenderable*>(renderable))
        return line->GetJointID();
    if (auto* simple = dynamic_cast<SimpleRenderable*>(renderable))
        return simple->GetSecondName();
    return {};
}

// Whether the creation walk, which follows the "Parent" links down from the root and stops at
// animation data, reaches the node.
bool WalkReaches(SGBaseNode* node)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    const SGBaseNode* root = graph->GetSGNode(graph->GetRootUUID());
    // A damaged file can make a loop of parents: no walk is longer than the registry.
    const std::size_t limit = graph->GetSGNodeMap().size();
    for (std::size_t steps = 0; node && steps <= limit; ++steps) {
        if (node == root)
            return true;
        SG::SGBaseAttribute* parent = node->GetAttribute("Parent");
        SG::SGBaseAttribute* source = parent ? parent->GetSourcePointer() : nullptr;
        if (!source || source->GetName() != "Self")
            return false;
        node = source->GetOwnerNode();
        if (node) {
            const int kind = node->GetType();
            if (kind == Kind::Diff || kind == Kind::Layer || kind == Kind::Stack)
                return false;
        }
    }
    return false;
}

} // namespace

// ---- Index of node ids ----

void TAVORenderer::RenderableIndex::Rebuild(const std::vector<BaseRenderable*>& renderables)
{
    byNode.clear();
    for (BaseRenderable* r : renderables)
        if (r)
            Add(r);
}

void TAVORenderer::RenderableIndex::Add(BaseRenderable* renderable)
{
    byNode[renderable->GetNodeID()].push_back(renderable);
}

void TAVORenderer::RenderableIndex::Forget(const std::unordered_set<BaseRenderable*>& gone)
{
    for (auto it = byNode.begin(); it != byNode.end();) {
        std::erase_if(it->second, [&gone](BaseRenderable* r) { return gone.count(r) != 0; });
        it = it->second.empty() ? byNode.erase(it) : std::next(it);
    }
}

bool TAVORenderer::RenderableIndex::HasNode(const std::string& nodeId) const
{
    return byNode.count(nodeId) != 0;
}

bool TAVORenderer::RenderableIndex::HasEffector(const std::pair<std::string, std::string>& ids) const
{
    const auto found = byNode.find(ids.first);
    if (found == byNode.end())
        return false;
    return std::any_of(found->second.begin(), found->second.end(),
                       [&ids](BaseRenderable* r) { return EffectorRenderableMatches(ids, r); });
}

// ---- Predicates ----

bool TAVORenderer::RenderableHasNodeID(const std::string& nodeId, BaseRenderable* renderable)
{
    return renderable && renderable->GetNodeID() == nodeId;
}

bool TAVORenderer::EffectorRenderableMatches(const std::pair<std::string, std::string>& ids,
                                             BaseRenderable* renderable)
{
    return RenderableHasNodeID(ids.first, renderable) && SecondNameOf(renderable) == ids.second;
}

// ---- What the walk depends on ----

// What the last structure update saw of everything its result depends on: the wiring (whose
// generation also grows with every node made or deleted), the renderable list, the creation modes
// (the preview's bone and line), the joints the effectors name (an effector whose joint changed gets
// another renderable), the trajectories' keys and refit requests. While all of it holds, another
// update would make, drop and pack exactly what is there.
struct TAVORenderer::StructureInputs {
    struct Effector {
        SGBaseNode* node = nullptr;
        HeldValue<std::string> joint{"Joint"};
    };
    struct Trajectory {
        TrajectoryRenderable* renderable = nullptr;
        HeldValue<bool> pointsChanged{"PointsChanged"};
        HeldVersion keys{"ControlPoints"};
        std::uint64_t keysVersion = 0;
    };
    bool known = false;
    std::uint64_t connections = 0, renderables = 0, registry = 0;
    bool createJoints = false, createTrans = false, retargeters = false;
    std::string jointCreation, transformCreation;
    std::vector<Effector> effectors;
    std::vector<Trajectory> trajectories;

    // The renderable list, the creation modes and the effectors' joints are as seen, and no
    // retargeter renderable (whose lines follow more than this) is there.
    bool ListAndModesHold(const TAVORenderer& renderer)
    {
        if (renderables != renderer._RenderablesVersion || retargeters || createJoints != renderer._CreateJoints ||
            createTrans != renderer._CreateTrans || jointCreation != renderer._JointCreationID ||
            transformCreation != renderer._TransformCreationID)
            return false;
        for (auto& effector : effectors)
            if (effector.joint.Refresh(effector.node))
                return false;
        return true;
    }
};

void TAVORenderer::StructureInputsDeleter::operator()(StructureInputs* inputs) const
{
    delete inputs;
}

bool TAVORenderer::TrajectoriesChanged()
{
    // A trajectory renderable cannot come or go without the renderable list's version moving.
    if (!_StructureInputs || !_StructureInputs->known || _StructureInputs->renderables != _RenderablesVersion)
        return true;
    for (auto& trajectory : _StructureInputs->trajectories) {
        SGBaseNode* node = trajectory.renderable->Node();
        trajectory.pointsChanged.Refresh(node);
        if (trajectory.pointsChanged.Get() || trajectory.keys.Current(node) != trajectory.keysVersion)
            return true;
    }
    return false;
}

bool TAVORenderer::StructureUnchanged()
{
    if (!_StructureInputs || !_StructureInputs->known)
        return false;
    StructureInputs& seen = *_StructureInputs;
    if (seen.connections != SceneGraph::GetInstance()->GetConnectionGeneration() || !seen.ListAndModesHold(*this))
        return false;
    return !TrajectoriesChanged();
}

void TAVORenderer::RememberStructureInputs()
{
    if (!_StructureInputs)
        _StructureInputs.reset(new StructureInputs);
    StructureInputs& seen = *_StructureInputs;
    seen.known = true;
    seen.connections = SceneGraph::GetInstance()->GetConnectionGeneration();
    seen.registry = SG::NodeRegistry::Generation();
    seen.renderables = _RenderablesVersion;
    seen.createJoints = _CreateJoints;
    seen.createTrans = _CreateTrans;
    seen.jointCreation = _JointCreationID;
    seen.transformCreation = _TransformCreationID;
    seen.retargeters = false;
    seen.effectors.clear();
    seen.trajectories.clear();
    std::unordered_set<SGBaseNode*> effectors;
    for (BaseRenderable* r : _Renderables) {
        const int kind = r->GetObjectTypeId();
        seen.retargeters = seen.retargeters || kind == Kind::Retargeter;
        if (kind == Kind::Effector) {
            if (SGBaseNode* node = r->Node(); node && effectors.insert(node).second) {
                auto& effector = seen.effectors.emplace_back();
                effector.node = node;
                effector.joint.Refresh(node);
            }
        } else if (kind == Kind::Trajectory) {
            if (auto* trajectory = dynamic_cast<TrajectoryRenderable*>(r)) {
                auto& remembered = seen.trajectories.emplace_back();
                remembered.renderable = trajectory;
                remembered.keysVersion = remembered.keys.Current(r->Node());
            }
        }
    }
}

// ---- Creation walk ----

void TAVORenderer::UpdateRenderables()
{
    ++_StructureUpdates;
    // An unchanged scene costs the look at what the walk depends on.
    if (StructureUnchanged())
        return;
    _InUpdateRenderables = true;
    if (UpdateAfterWiringOnly()) {
        _InUpdateRenderables = false;
        return;
    }
    SceneGraph* graph = SceneGraph::GetInstance();
    // What the walk's "has this node a renderable" asks: the list as it stands, plus what the walk adds.
    _Index.Rebuild(_Renderables);
    CreateRenderablesForNode(std::string(), graph->GetRootUUID());
    LoadMaterialTextures(graph->GetRootUUID());
    PruneRenderables();
    RefreshTrajectoryRenderables();
    UpdateRetargetMappings();
    RefreshAnimatedNodes();
    PackInstanceBuffers();
    _GizmoHandler.PruneGizmos(_Renderables);
    RememberStructureInputs();
    _InUpdateRenderables = false;
}

void TAVORenderer::PackInstanceBuffers()
{
    PackControlPointTransforms(true);
    PackControlPointData(true);
    PackControlPointTransforms(false);
    PackControlPointData(false);
    PackJointTransforms();
    PackJointData();
    PackBonePairs();
    PackTransformTransforms();
    PackTransformData();
    PackTransformLinePairs();
}

// A re-parent, a curve connected or cut: no node came or went, so nothing is pruned, and the walk can
// make something only below a node whose "Parent" link changed, where that node is now reached.
bool TAVORenderer::UpdateAfterWiringOnly()
{
    if (!_StructureInputs || !_StructureInputs->known)
        return false;
    StructureInputs& seen = *_StructureInputs;
    const std::uint64_t connections = SceneGraph::GetInstance()->GetConnectionGeneration();
    // An effector's joint read by StructureUnchanged is not seen moving again: with the wiring
    // unchanged, whatever else moved takes the full update.
    if (seen.connections == connections || seen.registry != SG::NodeRegistry::Generation() ||
        !seen.ListAndModesHold(*this))
        return false;
    std::vector<SG::SGBaseAttribute*> reconnected;
    if (!SG::WiringChangesSince(seen.connections, connections, reconnected))
        return false;
    for (SG::SGBaseAttribute* input : reconnected) {
        if (input->GetName() != "Parent")
            continue;
        if (SGBaseNode* node = input->GetOwnerNode(); node && SubtreeWouldMake(*node, WalkReaches(node), 0))
            return false;
    }
    RefreshTrajectoryRenderables();
    UpdateRetargetMappings();
    RefreshAnimatedNodesAfterWiring(reconnected);
    PackInstanceBuffers();
    _GizmoHandler.PruneGizmos(_Renderables);
    RememberStructureInputs();
    return true;
}

bool TAVORenderer::WalkWouldMake(SGBaseNode& node)
{
    const std::string& id = node.GetUUIDText();
    switch (node.GetType()) {
    case Kind::Transform:
    case Kind::Joint:
    case Kind::Light:
    case Kind::Spline:
    case Kind::Trajectory:
    case ToInt(NodeType::Mesh):
    case Kind::Retargeter:
    case Kind::RefPos:
    case Kind::Mirroring:
    case Kind::Overlay:
        return !_Index.HasNode(id);
    case Kind::Skeleton:
        return std::find(_SkeletonIDs.begin(), _SkeletonIDs.end(), id) == _SkeletonIDs.end();
    case Kind::IKHandler:
        return std::find(_IKHandlerIDs.begin(), _IKHandlerIDs.end(), id) == _IKHandlerIDs.end();
    case Kind::Effector:
        return !_Index.HasEffector({id, node.ValueOf<std::string>("Joint")});
    default:
        return false;
    }
}

bool TAVORenderer::SubtreeWouldMake(SGBaseNode& node, bool reached, int depth)
{
    // A chain deeper than any walk could follow: the full update decides.
    if (depth > 100000)
        return true;
    const int kind = node.GetType();
    // The texture walk also goes below animation data; a material without textures is tried again.
    if (kind == ToInt(NodeType::Material))
        if (auto* material = dynamic_cast<SceneObj::Material*>(node.GetObjectRef().get());
            material && material->GetGLTextures().empty())
            return true;
    if (kind == Kind::Diff)
        return false;
    const bool below = reached && kind != Kind::Layer && kind != Kind::Stack;
    if (below && WalkWouldMake(node))
        return true;
    SceneGraph* graph = SceneGraph::GetInstance();
    for (const std::string& child : graph->GetChildren(node.GetUUID()))
        if (SGBaseNode* next = graph->GetSGNode(child); next && SubtreeWouldMake(*next, below, depth + 1))
            return true;
    return false;
}

void TAVORenderer::CreateRenderablesForNode(const std::string& parentId, const std::string& nodeId)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* node = graph->GetSGNode(nodeId);
    if (!node)
        return;
    const int kind = node->GetType();
    if (kind == Kind::Diff || kind == Kind::Layer || kind == Kind::Stack)
        return; // nothing below animation data is drawn
    auto add = [this](std::unique_ptr<BaseRenderable> renderable, int type) {
        BaseRenderable* r = renderable.get();
        r->SetType(type);
        _Index.Add(r);
        AddRenderable(std::move(renderable));
        return r;
    };
    if (kind == Kind::Transform && !_Index.HasNode(nodeId)) {
        auto made = std::make_unique<HollowRenderable>(nodeId, 0.02, 2, -1, false, false);
        made->SetHovered(false);
        add(std::move(made), Kind::Transform);
    } else if (kind == Kind::Joint && !_Index.HasNode(nodeId)) {
        // The walk's parent, not the joint's "Parent": the first joint of every chain is larger.
        SGBaseNode* parent = parentId.empty() ? nullptr : graph->GetSGNode(parentId);
        const double size = parent && parent->GetType() == Kind::Joint ? 0.04 : 0.06;
        auto made = std::make_unique<HollowRenderable>(nodeId, size, 2, -1, false, false);
        made->SetHovered(false);
        _JointRenderables.emplace(nodeId, add(std::move(made), Kind::Joint));
    } else if (kind == Kind::Skeleton) {
        AppendOnce(_SkeletonIDs, nodeId);
    } else if (kind == Kind::IKHandler) {
        AppendOnce(_IKHandlerIDs, nodeId);
    } else if (kind == Kind::Effector) {
        const std::string joint = node->ValueOf<std::string>("Joint");
        if (!_Index.HasEffector({nodeId, joint})) {
            auto made = std::make_unique<SimpleLineRenderable>(nodeId, joint, 5, _MainProgram, _BasicProgram, 0.1, 2,
                                                               -1, std::vector<std::string>{}, false, false, false);
            if (auto* icon = dynamic_cast<Sprite*>(made->GetRenderObject())) {
                icon->SetTextures(_EffectorQTextures);
                icon->SetColor(_EffectorColor.r, _EffectorColor.g, _EffectorColor.b, _EffectorColor.a);
            }
            made->GetEmbeddedBlock()->SetColor(_EffectorLineColor.r, _EffectorLineColor.g, _EffectorLineColor.b,
                                               _EffectorLineColor.a);
            _EffectorRenderables.emplace(nodeId, add(std::move(made), Kind::Effector));
        }
    } else {
        CreateRenderableOfLaterKind(*node);
    }
    for (const std::string& child : graph->GetChildren(nodeId))
        CreateRenderablesForNode(nodeId, child);
}

// ---- Pruning ----

void TAVORenderer::PruneRenderables()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    std::unordered_set<BaseRenderable*> gone;
    for (BaseRenderable* r : _Renderables) {
        if (!r)
            continue;
        if (graph->GetSGNode(r->GetNodeID()) && !IsOrphanRetargetMarker(r))
            continue;
        _GizmoHandler.RemoveGizmosOf(r);
        gone.insert(r);
    }
    std::erase_if(_Renderables, [&gone](BaseRenderable* r) { return !r || gone.count(r) != 0; });
    std::erase_if(_JointRenderables, [graph](const auto& entry) { return !graph->GetSGNode(entry.first); });
    std::erase_if(_EffectorRenderables, [graph](const auto& entry) { return !graph->GetSGNode(entry.first); });
    for (auto* ids : {&_IKHandlerIDs, &_SkeletonIDs, &_MeshIDs, &_LightIDs})
        std::erase_if(*ids, [graph](const std::string& id) { return !graph->GetSGNode(id); });
    DestroyRenderables(gone);
}

void TAVORenderer::DestroyRenderables(const std::unordered_set<BaseRenderable*>& gone)
{
    if (gone.empty())
        return;
    ++_RenderablesVersion;
    // Everything that points at a renderable forgets it before it is deleted.
    if (gone.count(_HoveredRenderable))
        _HoveredRenderable = nullptr;
    std::erase_if(_StashedSelection, [&gone](BaseRenderable* r) { return gone.count(r) != 0; });
    ForgetMeshEntries();
    for (auto* map : {&_JointRenderables, &_EffectorRenderables})
        std::erase_if(*map, [&gone](const auto& entry) { return gone.count(entry.second) != 0; });
    for (const auto& forget : _RenderableForgetters)
        forget(gone);
    ForgetRetargetRenderables(gone);
    for (BaseRenderable* r : gone)
        r->ReleaseRenderObjects();
    std::erase_if(ownedRenderables, [&gone](const auto& owned) { return gone.count(owned.get()) != 0; });
}

void TAVORenderer::AddRenderableForgetter(std::function<void(const std::unordered_set<BaseRenderable*>&)> forget)
{
    _RenderableForgetters.push_back(std::move(forget));
}

// ---- Key renderables of curves ----

void TAVORenderer::CurveKeyList::Append(std::unique_ptr<BaseRenderable> renderable)
{
    renderer._Index.Add(renderable.get());
    renderer.AddRenderable(std::move(renderable));
}

void TAVORenderer::CurveKeyList::Remove(const std::vector<BaseRenderable*>& renderables)
{
    const std::unordered_set<BaseRenderable*> gone(renderables.begin(), renderables.end());
    for (BaseRenderable* r : gone)
        renderer._GizmoHandler.RemoveGizmosOf(r);
    std::erase_if(renderer._Renderables, [&gone](BaseRenderable* r) { return gone.count(r) != 0; });
    renderer._Index.Forget(gone);
    renderer.DestroyRenderables(gone);
}

void TAVORenderer::RefreshTrajectoryRenderables()
{
    const std::vector<TrajectoryRenderable*> trajectories = OfKind<TrajectoryRenderable>(_Renderables, Kind::Trajectory);
    // Each task refits its own node; the curves keep their own sampling memos, so they share nothing.
    Tasks::RunInBatches(static_cast<int>(trajectories.size()), [&trajectories](int i) {
        return RefreshTrajectoryPointsTask(trajectories[static_cast<std::size_t>(i)]);
    });
    for (TrajectoryRenderable* trajectory : trajectories) {
        trajectory->RebuildControlPointRenderables();
        trajectory->SyncControlPoints();
    }
}

bool TAVORenderer::RefreshTrajectoryPointsTask(TrajectoryRenderable* trajectory)
{
    trajectory->RefitIfPointsChanged();
    return true;
}

bool TAVORenderer::SyncSplineControlPointRenderables()
{
    bool changed = false;
    for (SplineRenderable* spline : OfKind<SplineRenderable>(_Renderables, Kind::Spline))
        changed = spline->SyncControlPointRenderables() || changed;
    return changed;
}

// ---- Pin targets ----

void TAVORenderer::CollectPinTargets(const std::string& jointId, int depth, int maxDepth,
                                     std::map<std::string, int>& targets)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    if (!graph->GetSGNode(jointId))
        return;
    std::vector<std::string> children;
    for (const std::string& child : graph->GetChildren(jointId))
        if (SGBaseNode* node = graph->GetSGNode(child); node && node->GetType() == Kind::Joint)
            children.push_back(child);
    if (maxDepth != 0 && ((depth < maxDepth && children.empty()) || depth == maxDepth))
        targets.emplace(jointId, depth);
    // A damaged file can make a loop of parents: no pin is deeper than its level anyway.
    if (depth >= maxDepth)
        return;
    for (const std::string& child : children)
        CollectPinTargets(child, depth + 1, maxDepth, targets);
}

} // namespace TAVO::Renderer

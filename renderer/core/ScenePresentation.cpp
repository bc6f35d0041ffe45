// The bridge from the scene graph to the renderables: the creation walk, pruning, the lookup
// predicates and the pin-target walk. Render thread inside the frame (or a test), scene mutex held.
#include "renderer/core/TAVORenderer.h"

#include "renderer/core/RenderableKinds.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/renderables/HeldValue.h"
#include "renderer/renderables/HollowRenderable.h"
#include "renderer/renderables/SimpleRenderable.h"
#include "renderer/renderables/SplineRenderable.h"
#include "renderer/renderables/TrajectoryRenderable.h"
#include "core/tasks/TaskPool.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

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
    std::uint64_t connections = 0, renderables = 0;
    bool createJoints = false, createTrans = false, retargeters = false;
    std::string jointCreation, transformCreation;
    std::vector<Effector> effectors;
    std::vector<Trajectory> trajectories;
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
    if (seen.connections != SceneGraph::GetInstance()->GetConnectionGeneration() ||
        seen.renderables != _RenderablesVersion || seen.retargeters || seen.createJoints != _CreateJoints ||
        seen.createTrans != _CreateTrans || seen.jointCreation != _JointCreationID ||
        seen.transformCreation != _TransformCreationID)
        return false;
    for (auto& effector : seen.effectors)
        if (effector.joint.Refresh(effector.node))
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
    SceneGraph* graph = SceneGraph::GetInstance();
    // What the walk's "has this node a renderable" asks: the list as it stands, plus what the walk adds.
    _Index.Rebuild(_Renderables);
    CreateRenderablesForNode(std::string(), graph->GetRootUUID());
    LoadMaterialTextures(graph->GetRootUUID());
    PruneRenderables();
    RefreshTrajectoryRenderables();
    UpdateRetargetMappings();
    RefreshAnimatedNodes();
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
    _GizmoHandler.PruneGizmos(_Renderables);
    RememberStructureInputs();
    _InUpdateRenderables = false;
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

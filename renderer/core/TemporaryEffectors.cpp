// Temporary effectors: while a translate or rotate gizmo is dragged in IK mode, every selected joint
// gets an IK effector that the drag moves, and pinned joints (selected, or under an effector) get
// effectors of top priority on their pin targets that hold them where they were. The release removes
// them all and gives the pinned targets their recruitment levels back. Render thread, inside the frame.
#include "renderer/core/TAVORenderer.h"

#include "core/objectmodel/NodeType.h"
#include "core/values/ik/IKEnums.h"
#include "renderer/objects/BaseRenderObject.h"
#include "renderer/renderables/SimpleRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/core/TemporaryEffector.h"

#include <algorithm>
#include <iostream>

namespace TAVO::Renderer {

using IKSolver::EffectorType;
using SG::SceneGraph;
using SG::SGBaseNode;

BaseRenderable* TAVORenderer::FindRenderable(const std::string& nodeId) const
{
    for (BaseRenderable* r : _Renderables)
        if (r->GetNodeID() == nodeId)
            return r;
    return nullptr;
}

void TAVORenderer::MakeTempEffectors()
{
    // A second creation without a release (a mode switch mid-drag) would otherwise leave the first
    // set in the scene and lose the recruitment levels it saved.
    RemoveTempEffectorLines({}, {}, {});
    RestoreRecruitmentLevels();

    SceneGraph* graph = SceneGraph::GetInstance();
    for (BaseRenderable* r : _Renderables) {
        const int kind = r->GetObjectTypeId();
        const bool selectedJoint = kind == ToInt(NodeType::Joint) && r->IsSelected();
        std::string jointId;
        if (selectedJoint) {
            jointId = r->GetNodeID();
            std::cout << "++++++++++++++++ Joint Selected, making Translation Effector\n";
        } else if (kind == ToInt(NodeType::IKEffector)) {
            SGBaseNode* effector = graph->GetSGNode(r->GetNodeID());
            if (!effector || effector->ValueOf<bool>("TempEffector"))
                continue;
            jointId = effector->ValueOf<std::string>("Joint");
        } else {
            continue;
        }
        if (selectedJoint) {
            // An unknown joint gets a logged refusal and no effector: skip it.
            if (SGBaseNode* made = graph->GetSGNode(SG::CreateTmpEffector(jointId))) {
                if (SGBaseNode* top = graph->GetSGNode(graph->GetTopTransform(jointId)))
                    made->SetValueOf("ParentWorldTransform", top->ValueOf<Mat4x4>("WorldTransform"));
                EffectorType type = EffectorType::Both;
                if (!_BothTempEffectors)
                    type = _SelectionMode == 1   ? EffectorType::Translation
                           : _SelectionMode == 2 ? EffectorType::Orientation
                                                 : EffectorType::Both;
                made->SetValueOf("EffectorType", type);
                made->SetValueOf("Priority", 0);
                made->SetValueOf("TempEffector", true);
                _TempEffectors.push_back(made->GetUUID());
            }
        }
        SGBaseNode* joint = graph->GetSGNode(jointId);
        if (!joint)
            continue;
        const auto pinLevels = static_cast<int>(joint->ValueOf<unsigned>("PinningRecruitmentLevel"));
        const auto level = static_cast<int>(joint->ValueOf<unsigned>("RecruitmentLevel"));
        const auto pinning = joint->ValueOf<EffectorType>("PinningMode");
        if (pinning == EffectorType::None)
            continue;
        std::map<std::string, int> targets;
        CollectPinTargets(jointId, 0, pinLevels, targets);
        for (const auto& [targetId, depth] : targets) {
            SGBaseNode* target = graph->GetSGNode(targetId);
            if (!target)
                continue;
            _SavedRecruitmentLevels.push_back({targetId, static_cast<int>(target->ValueOf<unsigned>("RecruitmentLevel"))});
            target->SetValueOf("RecruitmentLevel", static_cast<unsigned>(level + depth));
            SGBaseNode* pin = graph->GetSGNode(SG::CreateTmpEffector(targetId));
            if (!pin)
                continue;
            pin->SetValueOf("SelectedIn", false);
            pin->SetValueOf("Priority", 1000000);
            pin->SetValueOf("EffectorType", pinning);
            pin->SetValueOf("TempEffector", true);
            (void)pin->ValueOf<bool>("ForceUpdate");
            _TempPinEffectors.push_back(pin->GetUUID());
        }
    }
}

void TAVORenderer::AddTempEffectorLines(Vec3, Vec3, Vec3)
{
    _TempEffectorLines.clear();
    if (!_TempLineForgetterAdded) {
        // A pruned line must not stay in the list the release walks.
        AddRenderableForgetter([this](const std::unordered_set<BaseRenderable*>& gone) {
            std::erase_if(_TempEffectorLines, [&gone](BaseRenderable* r) { return gone.count(r) != 0; });
        });
        _TempLineForgetterAdded = true;
    }
    SceneGraph* graph = SceneGraph::GetInstance();
    for (const std::string& effectorId : _TempEffectors) {
        SGBaseNode* effector = graph->GetSGNode(effectorId);
        if (!effector)
            continue;
        const std::string jointId = effector->ValueOf<std::string>("Joint");
        auto line = std::make_unique<SimpleLineRenderable>(effectorId, jointId, 5, _MainProgram, _BasicProgram,
                                                           0.03, 2, -1, std::vector<std::string>{}, false, false, false);
        line->SetType(ToInt(NodeType::IKEffector));
        line->GetEmbeddedBlock()->SetColor(_EffectorLineColor.r, _EffectorLineColor.g, _EffectorLineColor.b,
                                           _EffectorLineColor.a);
        if (BaseRenderObject* head = line->GetRenderObject())
            head->SetVisible(false);
        line->SetSelection(true, 0);
        if (BaseRenderable* jointRenderable = FindRenderable(jointId)) {
            // The drag now moves the effector's goal: the joint's gizmo goes to the line.
            jointRenderable->SetPickedFlag(false);
            if (BaseRenderObject* gizmo = _GizmoHandler.FindGizmo(jointRenderable))
                _GizmoHandler.ReassignGizmo(line.get(), gizmo);
        }
        _TempEffectorLines.push_back(line.get());
        AddRenderable(std::move(line));
    }
}

void TAVORenderer::RemoveTempEffectorLines(Vec3, Vec3, Vec3)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    std::unordered_set<BaseRenderable*> gone;
    for (BaseRenderable* line : _TempEffectorLines) {
        SGBaseNode* effector = graph->GetSGNode(line->GetNodeID());
        const std::string jointId = effector ? effector->ValueOf<std::string>("Joint") : std::string();
        if (BaseRenderable* jointRenderable = jointId.empty() ? nullptr : FindRenderable(jointId)) {
            if (BaseRenderObject* gizmo = _GizmoHandler.FindGizmo(line)) {
                jointRenderable->SetSelection(true, 0);
                _GizmoHandler.ReassignGizmo(jointRenderable, gizmo);
            }
            jointRenderable->SetPickedFlag(true);
        } else {
            _GizmoHandler.RemoveGizmosOf(line);
        }
        gone.insert(line);
    }
    _TempEffectorLines.clear();
    if (gone.empty())
        return;
    std::erase_if(_Renderables, [&gone](BaseRenderable* r) { return gone.count(r) != 0; });
    DestroyRenderables(gone);
}

void TAVORenderer::RestoreRecruitmentLevels()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    for (auto* list : {&_TempEffectors, &_TempPinEffectors}) {
        for (const std::string& id : *list)
            if (graph->GetSGNode(id))
                graph->DeleteNode(id, false);
        list->clear();
    }
    // Last to first: a joint raised twice ends with the level it had before the first raise.
    for (auto saved = _SavedRecruitmentLevels.rbegin(); saved != _SavedRecruitmentLevels.rend(); ++saved)
        if (SGBaseNode* joint = graph->GetSGNode(saved->jointUUID))
            joint->SetValueOf("RecruitmentLevel", static_cast<unsigned>(saved->level));
    _SavedRecruitmentLevels.clear();
}

} // namespace TAVO::Renderer

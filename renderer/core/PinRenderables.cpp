// One pin icon at every pin target of each pinned joint that is selected or carries an effector.
// Render thread inside the frame, scene mutex held.
#include "renderer/core/TAVORenderer.h"

#include "renderer/core/RenderableKinds.h"
#include "core/objectmodel/NodeType.h"
#include "core/values/ik/IKEnums.h"
#include "renderer/objects/BaseRenderObject.h"
#include "renderer/objects/FlatPrimitives.h"
#include "renderer/renderables/SimpleRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <spdlog/spdlog.h>

namespace TAVO::Renderer {

using SG::SceneGraph;
using SG::SGBaseNode;

// For each qualifying joint the pins are first brought to the number of targets, then the targets
// are dealt out to them in order. A joint that is both selected and held by an effector is met
// twice; the second pass finds the count right and only assigns again.
void TAVORenderer::UpdatePinRenderables()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    // Removed pins are destroyed after the walk, because the copied list still points to them and
    // the loop reads every entry.
    std::unordered_set<BaseRenderable*> surplus;
    // A pin belongs to a joint through its second name, which is why new pins are constructed with
    // the joint id.
    auto pinsOf = [this](const std::string& jointId) {
        std::vector<SimpleRenderable*> pins;
        for (BaseRenderable* r : _Renderables)
            if (r->GetObjectTypeId() == Kind::Pin)
                if (auto* pin = dynamic_cast<SimpleRenderable*>(r); pin && pin->GetSecondName() == jointId)
                    pins.push_back(pin);
        return pins;
    };
    // Pins made or removed here do not change the walk.
    const std::vector<BaseRenderable*> present = _Renderables;
    for (BaseRenderable* r : present) {
        std::string jointId;
        if (r->GetObjectTypeId() == Kind::Joint && r->IsSelected()) {
            jointId = r->GetNodeID();
        } else if (r->GetObjectTypeId() == Kind::Effector) {
            if (SGBaseNode* effector = graph->GetSGNode(r->GetNodeID()))
                jointId = effector->ValueOf<std::string>("Joint");
        } else {
            continue;
        }
        SGBaseNode* joint = graph->GetSGNode(jointId);
        if (!joint || joint->ValueOf<IKSolver::EffectorType>("PinningMode") == IKSolver::EffectorType::None)
            continue;
        // Keyed by node id, so a target reached twice gets one pin, and the order is sorted by id.
        std::map<std::string, int> targets;
        CollectPinTargets(jointId, 0, static_cast<int>(joint->ValueOf<unsigned>("PinningRecruitmentLevel")), targets);
        std::vector<SimpleRenderable*> pins = pinsOf(jointId);
        // With 5 pins and 3 targets, i runs over 3 and 4 and removes pins[0] and pins[1].
        for (std::size_t i = targets.size(); i < pins.size(); ++i) {
            // The surplus comes from the front of the list.
            SimpleRenderable* pin = pins[i - targets.size()];
            std::erase(_Renderables, static_cast<BaseRenderable*>(pin));
            surplus.insert(pin);
        }
        // The new pins are not added to the local list, so the bound stays fixed and exactly the
        // missing number is made. Their node id is empty until the assignment below.
        for (std::size_t i = pins.size(); i < targets.size(); ++i) {
            auto pin = std::make_unique<SimpleRenderable>(std::string(), _MainProgram, 5, 0.07, 3,
                                                          std::vector<std::string>{}, jointId, 10);
            pin->SetType(Kind::Pin);
            if (BaseRenderObject* icon = pin->GetRenderObject()) {
                icon->SetColor(_EffectorColor.r, _EffectorColor.g, _EffectorColor.b, _EffectorColor.a);
                if (auto* sprite = dynamic_cast<Sprite*>(icon))
                    sprite->SetTextures(_PinQTextures);
                Mat4x4 twice;
                // Doubles the icon along x, y and z.
                twice.m[0] = twice.m[5] = twice.m[10] = 2.0;
                icon->SetParentTransform(twice);
            }
            AddRenderable(std::move(pin));
        }
        // Looked up again, since the old list still holds the removed pins and lacks the new ones.
        pins = pinsOf(jointId);
        if (pins.size() != targets.size())
            spdlog::critical("THERE IS A PROBLEM PinBaseRenderables.size() != leafs.size(): {0} != {1}", pins.size(),
                             targets.size());
        // Stops at the shorter of the two lists, so a mismatch is logged but never runs past an
        // end.
        auto pin = pins.begin();
        for (auto target = targets.begin(); target != targets.end() && pin != pins.end(); ++target, ++pin) {
            (*pin)->SetNodeID(target->first);
            (*pin)->SetSecondName(jointId);
        }
    }
    DestroyRenderables(surplus);
}

} // namespace TAVO::Renderer

/*
 * Connects the retargeter object to the scene graph. On evaluation ReadInputs hands the input
 * attributes to the retargeter, and WriteOutputs publishes the two skeletons and the mapping it
 * then holds. Edits to the mapping go the same way: AutoMap and DeleteSelectedMappings write
 * "MappingIn" and force an evaluation, because a mapping set only on the retargeter would be
 * replaced at the next ReadInputs. TransferPosture runs the motion transfer on the live scene.
 */
#include "retarget/nodes/SGRetargeter.h"

#include "retarget/mapping/AutoMap.h"
#include "retarget/nodes/SceneJoints.h"
#include "retarget/transfer/MotionTransfer.h"

#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/NodeInputs.h"

#include "core/objectmodel/retarget/Retargeter.h"

#include <spdlog/spdlog.h>

namespace TAVO::SG {

using NodeInputs::Read;
using NodeInputs::Write;
using Retarget::RetargetMap;
using StringList = std::vector<std::string>;

SGRetargeter::SGRetargeter(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    // A null object fails this test too. After this block Object is a retargeter, which the
    // unchecked cast in GetRetargeter depends on.
    if (!std::dynamic_pointer_cast<Retarget::Retargeter>(Object)) {
        const std::string name = Object ? Object->GetName() : std::string("Retargeter");
        spdlog::error("SGRetargeter: object \"{}\" is not a retargeter; a new one is wrapped", name);
        Object = std::make_shared<Retarget::Retargeter>(name);
    }
    // These names are the keys used by the reads and writes below, so a renamed attribute must be
    // changed there as well.
    AddStringAttribute("Parent", Input, FromInputs, true, "");
    AddStringVectorAttribute("Sources", Input, FromInputs, true, {});
    AddStringVectorAttribute("Targets", Input, FromInputs, true, {});
    AddBoolAttribute("GizmoMappingChanged", Input, NeverDirty, true, false);
    AddStringVectorAttribute("GizmoChangedJoints", Input, NeverDirty, true, {});
    AddRetargetMapAttribute("MappingIn", Input, FromInputs, true, {});
    AddBoolAttribute("PreserveTwists", Input, FromInputs, true, true);
    AddStringAttribute("SourceSkel", Output, NeverDirty, true, "");
    AddStringAttribute("TargetSkel", Output, NeverDirty, true, "");
    AddRetargetMapAttribute("Mapping", Output, FromInputs, true, {});
}

std::shared_ptr<Retarget::Retargeter> SGRetargeter::GetRetargeter() const
{
    return std::static_pointer_cast<Retarget::Retargeter>(Object);
}

int SGRetargeter::GetType()
{
    return ObjectModel::TypeOf(Object.get());
}

void SGRetargeter::ReadInputs()
{
    Retarget::Retargeter& retargeter = *GetRetargeter();
    bool sidesChanged = false;
    const StringList sources = Read<StringList>(*this, "Sources");
    // Only a real change replaces the list and leads to the interface update. An evaluation with
    // the same joints stays silent.
    if (sources != retargeter.Sources) {
        retargeter.SetSources(sources);
        sidesChanged = true;
    }
    const StringList targets = Read<StringList>(*this, "Targets");
    if (targets != retargeter.Targets) {
        retargeter.SetTargets(targets);
        sidesChanged = true;
    }
    // Handed over at every evaluation without a comparison, so "MappingIn" overrides a mapping the
    // retargeter got elsewhere.
    retargeter.SetMapping(Read<RetargetMap>(*this, "MappingIn"));
    retargeter.SetPreserveTwists(Read<bool>(*this, "PreserveTwists"));
    (void)Read<std::string>(*this, "Parent");
    // Sent once even if both sides changed, and last, when the retargeter already has all its
    // inputs.
    if (sidesChanged)
        emit SceneGraph::GetInstance()->UpdateGUISignal(false);
}

void SGRetargeter::WriteOutputs()
{
    const Retarget::Retargeter& retargeter = *GetRetargeter();
    SceneGraph& graph = *SceneGraph::GetInstance();
    // The first joint speaks for its whole side. An empty side, or a first joint that is no longer
    // in the graph, gives an empty skeleton name.
    const auto skeletonOf = [&](const StringList& side) {
        const SGBaseNode* first = side.empty() ? nullptr : graph.GetSGNode(side.front());
        return first ? first->ValueOf<std::string>("Skeleton") : std::string();
    };
    Write<std::string>(*this, "SourceSkel", skeletonOf(retargeter.Sources));
    Write<std::string>(*this, "TargetSkel", skeletonOf(retargeter.Targets));
    Write<RetargetMap>(*this, "Mapping", retargeter.GetMapping());
}

void SGRetargeter::AutoMap()
{
    Retarget::SceneJoints joints(*SceneGraph::GetInstance());
    (void)ValueOf<bool>("ForceUpdate"); // the chosen joints reach the retargeter first
    Retarget::AutoMap(*GetRetargeter(), joints);
    // Without this write, the forced evaluation below would put the old "MappingIn" back over the
    // new pairs.
    Write<RetargetMap>(*this, "MappingIn", GetRetargeter()->GetMapping());
    (void)ValueOf<bool>("ForceUpdate");
}

bool SGRetargeter::DeleteSelectedMappings()
{
    // Starts from the published mapping and works on a copy, so nothing changes in the graph until
    // the write below.
    RetargetMap mapping = ValueOf<RetargetMap>("Mapping");
    const std::size_t before = mapping.size();
    std::erase_if(mapping, [](const auto& pair) { return pair.first.Selected || pair.second.Selected; });
    // Nothing was selected: return before the write, so the node is not evaluated for nothing.
    if (mapping.size() == before)
        return false;
    Write<RetargetMap>(*this, "MappingIn", mapping);
    (void)ValueOf<bool>("ForceUpdate");
    return true;
}

void SGRetargeter::SetRenderContext(void* context, unsigned program1, unsigned program2)
{
    GetRetargeter()->SetRenderContext(context, program1, program2);
}

// The switch has no attribute on this node. It goes straight to the retargeter, and ReadInputs
// does not hand it over again.
void SGRetargeter::SetMinimizeSlidingUsingIK(bool on)
{
    GetRetargeter()->SetMinimizeSlidingUsingIK(on);
}

bool SGRetargeter::TransferPosture(bool recomputeScale, bool captureTargetRoot)
{
    Retarget::Retargeter& retargeter = *GetRetargeter();
    // Must come before the transfer, which works on the mapping held by the retargeter.
    retargeter.SetMapping(ValueOf<RetargetMap>("Mapping"));
    Retarget::SceneJoints joints(*SceneGraph::GetInstance());
    return Retarget::TransferMotion(retargeter, joints, recomputeScale, captureTargetRoot);
}

} // namespace TAVO::SG

// Retarget setup on the scene's default retargeter: choosing the source and target skeletons from
// the selection, building the map by hand or automatically, flipping it, the transfer options, a
// single posture transfer and the map lines' visibility. Every command holds the scene mutex while
// it reads or writes the node.
#include "app/central/RetargetCommands.h"

#include "app/central/CommandHooks.h"
#include "app/central/CommandMessages.h"
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/values/retarget/RetargetMap.h"
#include "renderer/core/TAVORenderer.h"
#include "retarget/nodes/SGRetargeter.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <algorithm>
#include <mutex>

namespace TAVO::Central {

namespace {

using Application::GlobalRenderer;
using Retarget::RetargetJointEntry;
using Retarget::RetargetMap;
using SG::SceneGraph;
using SG::SGBaseNode;
using StringList = std::vector<std::string>;

constexpr int JointType = ToInt(TAVO::NodeType::Joint);

// The default retargeter node, or null. The caller holds GlobalSceneMutex.
SG::SGRetargeter* DefaultRetargeterLocked()
{
    // A missing node and a node of another type both come back as null, so callers need only one
    // check before they use the result.
    SceneGraph& graph = *SceneGraph::GetInstance();
    return dynamic_cast<SG::SGRetargeter*>(graph.GetSGNode(graph.GetDefaultRetargeter()));
}

// The joints come back in registry order, not in the order they were clicked. A caller that cares
// which joint was picked first has to look elsewhere, as AddSelectedToMapping does with the
// selection queue. The caller holds GlobalSceneMutex.
StringList SelectedJointsLocked()
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    StringList selected;
    for (const std::string& joint : graph.GetUUIDsOfType(JointType))
        if (const SGBaseNode* node = graph.GetSGNode(joint); node && node->ValueOf<bool>("SelectedOut"))
            selected.push_back(joint);
    return selected;
}

void RefreshRenderer()
{
    GlobalRenderer().FlagStructureChanged();
    GlobalRenderer().FlagEffectorsChanged();
}

// One step on the default retargeter under the scene mutex, then a store point and a renderer refresh.
template <class Step>
void StepThenStoreAndRefresh(Step step)
{
    // The lock is held until the refresh is done, because both the retargeter lookup and the store
    // point rely on the caller having it. Without a retargeter nothing runs and no store point is
    // made.
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SGRetargeter* retargeter = DefaultRetargeterLocked();
    if (!retargeter)
        return;
    step(*retargeter);
    StorePointUnlessPlayingLocked();
    RefreshRenderer();
}

// What differs between the two sides: the retargeter attribute that takes the joint list, and the
// messages for a refusal and for success.
struct SideTexts {
    const char* Attribute;
    const char* Refusal;
    const char* Done;
};
constexpr SideTexts SourceSide{"Sources", "Select a joint to add its skeleton as the source", "Skeleton joints set to sources"};
constexpr SideTexts TargetSide{"Targets", "Select a joint to add its skeleton as the target", "Skeleton joints set as targets"};

// Reverses the entries (those whose source end is selected, when any is).
RetargetMap Flipped(const RetargetMap& map)
{
    // Only the source end, the map's key, is looked at; an entry whose target end alone is
    // selected does not count.
    const bool onlySelected = std::any_of(map.begin(), map.end(), [](const auto& pair) { return pair.first.Selected; });
    RetargetMap flipped;
    // The entries that stay as they are go in first, so a reversed entry replaces a kept one under
    // the same key. With A->B and C->D and only A selected, this pass keeps C->D and the next adds
    // B->A.
    for (const auto& [source, target] : map) {
        if (onlySelected && !source.Selected)
            flipped[source] = target;
    }
    for (const auto& [source, target] : map) {
        // Two sources that share a target collapse into one entry: A->X and B->X, with B later in
        // the map, become just X->B. Flipping again therefore does not bring A->X back.
        if (!onlySelected || source.Selected)
            flipped[target] = source; // the later entry in map order wins a shared key
    }
    return flipped;
}

} // namespace

void TAVOCentral::SetSelectedAsRetargetSource()
{
    SetRetargetSide(SourceSide.Attribute, SourceSide.Refusal, SourceSide.Done);
}

void TAVOCentral::SetSelectedAsRetargetTarget()
{
    SetRetargetSide(TargetSide.Attribute, TargetSide.Refusal, TargetSide.Done);
}

// Fills one side of the retargeter with a whole skeleton, found through a selected joint. The new
// list replaces the old one rather than adding to it.
void TAVOCentral::SetRetargetSide(const char* attribute, const char* refusal, const char* done)
{
    if (IsBusyRefusing())
        return;
    SceneGraph& graph = *SceneGraph::GetInstance();
    {
        // The lock covers only this block; clearing the selection and flagging the renderer happen
        // after it is released.
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SGRetargeter* retargeter = DefaultRetargeterLocked();
        const StringList selected = SelectedJointsLocked();
        if (!retargeter || selected.empty()) {
            Show("orange", refusal, true);
            return;
        }
        // Only the first selected joint in registry order decides. If joints of two skeletons are
        // selected, the other skeleton is ignored.
        const std::string skeleton = graph.GetSGNode(selected.front())->ValueOf<std::string>("Skeleton");
        StringList joints;
        for (const std::string& joint : graph.GetUUIDsOfType(JointType)) {
            const SGBaseNode* node = graph.GetSGNode(joint);
            // Hidden joints of the skeleton are left out. If that leaves none, the command ends
            // without a message and the attribute keeps its old list.
            if (node->ValueOf<bool>("Visible") && node->ValueOf<std::string>("Skeleton") == skeleton)
                joints.push_back(joint);
        }
        if (joints.empty())
            return;
        retargeter->SetValueOf(attribute, joints);
        // The node hands the list on at once, so the panel's skeleton names follow.
        (void)retargeter->ValueOf<bool>("ForceUpdate");
        Show("gray", done, false);
    }
    clearSelections();
    RefreshRenderer();
}

// Maps one joint to another, with the direction taken from the selection queue: its first joint
// becomes the source. With J1 and J2 selected and a queue of mesh, J2, J1, the entry is J2->J1.
void TAVOCentral::AddSelectedToMapping()
{
    if (IsBusyRefusing())
        return;
    SceneGraph& graph = *SceneGraph::GetInstance();
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SGRetargeter* retargeter = DefaultRetargeterLocked();
    const StringList selected = SelectedJointsLocked();
    std::string first;
    std::string second;
    // With any other number of selected joints both names stay empty, which leads to the refusal
    // below.
    if (selected.size() == 2) {
        const SGBaseNode* settings = graph.GetSGNode(graph.GetDefaultAllSettingsNode());
        const StringList queue = settings ? settings->ValueOf<StringList>("SelectionQueue") : StringList();
        for (const std::string& uuid : queue) {
            // The queue can hold nodes of other types, so the search passes over them to the first
            // joint.
            if (SGBaseNode* node = graph.GetSGNode(uuid); node && node->GetType() == JointType) {
                first = uuid;
                break;
            }
        }
        for (const std::string& joint : selected)
            if (joint != first)
                second = joint;
    }
    if (!retargeter || first.empty() || second.empty() || first == second) {
        Show("orange", "Select two joints consecutively to add to Map", true);
        return;
    }
    if (graph.GetSGNode(first)->ValueOf<std::string>("Skeleton") == graph.GetSGNode(second)->ValueOf<std::string>("Skeleton")) {
        Show("orange", "Cannot add to map within the same skeleton", true);
        return;
    }
    RetargetMap map = retargeter->ValueOf<RetargetMap>("MappingIn");
    // The old entry for this source has to go first, since emplace does not overwrite an existing
    // key. A source thus has one target, the one added last.
    map.erase(RetargetJointEntry{first, false});
    map.emplace(RetargetJointEntry{first, false}, RetargetJointEntry{second, false});
    retargeter->SetValueOf("MappingIn", map);
    (void)retargeter->ValueOf<bool>("ForceUpdate");
    Show("gray", "Joints added to Map", false);
    StorePointUnlessPlayingLocked();
    RefreshRenderer();
}

void TAVOCentral::AutoMap()
{
    if (!IsBusyRefusing())
        StepThenStoreAndRefresh([](SG::SGRetargeter& retargeter) { retargeter.AutoMap(); });
}

// The joint lists and the map are reversed independently: the lists only when both sides are
// filled, the map whenever it has entries. Either one alone is enough for the command to succeed.
void TAVOCentral::FlipSourceAndTarget()
{
    if (IsBusyRefusing())
        return;
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SGRetargeter* retargeter = DefaultRetargeterLocked();
    if (!retargeter)
        return;
    // All three values are copied before anything is written, so the second write below still gets
    // the old targets.
    const StringList sources = retargeter->ValueOf<StringList>("Sources");
    const StringList targets = retargeter->ValueOf<StringList>("Targets");
    const RetargetMap map = retargeter->ValueOf<RetargetMap>("Mapping");
    const bool swapped = !sources.empty() && !targets.empty();
    if (swapped) {
        retargeter->SetValueOf("Targets", sources);
        retargeter->SetValueOf("Sources", targets);
        // With a non-empty map this message is left to the one about the map, so the user sees a
        // single notice.
        if (map.empty())
            Show("gray", "Source and Targert have been reversed", false);
    }
    if (!map.empty()) {
        retargeter->SetValueOf("MappingIn", Flipped(map));
        (void)retargeter->ValueOf<bool>("ForceUpdate");
        Show("gray", "Map has been reversed", false);
    }
    // Reached with nothing written, so there is no change to store or redraw.
    if (!swapped && map.empty()) {
        Show("orange", "Source or Targets do not exist, add them first", true);
        return;
    }
    StorePointUnlessPlayingLocked();
    RefreshRenderer();
}

void TAVOCentral::TransferPosture()
{
    // The retargeter says why when it refuses; the posture is not keyed.
    if (!IsBusyRefusing())
        StepThenStoreAndRefresh([](SG::SGRetargeter& retargeter) { (void)retargeter.TransferPosture(true, true); });
}

void TAVOCentral::PreserveTwists(bool val)
{
    if (IsBusyRefusing())
        return;
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SGRetargeter* retargeter = DefaultRetargeterLocked();
    if (!retargeter)
        return;
    retargeter->SetValueOf("PreserveTwists", val);
    Show("grey", val ? "Enabling preserving twists for Map joint chains " : "Disabling preserving twists for Map joint chains",
         false);
    (void)retargeter->ValueOf<bool>("ForceUpdate");
    StorePointUnlessPlayingLocked();
}

void TAVOCentral::SetMinimizeSlidingUsingIK(bool val)
{
    // There is no busy check here; the call simply waits for the mutex.
    std::scoped_lock lock(GlobalSceneMutex);
    if (SG::SGRetargeter* retargeter = DefaultRetargeterLocked())
        retargeter->SetMinimizeSlidingUsingIK(val);
    Show("grey", val ? "Using IK to solve foot sliding" : "Not using IK to solve foot sliding", false);
}

void TAVOCentral::SetShowMapping(bool val)
{
    // The switch walks the renderable list.
    std::scoped_lock lock(GlobalSceneMutex);
    GlobalRenderer().SetShowMapping(val);
}

void RegisterRetargetHooks()
{
    // The hook can be handed a node of any type: one that is not a retargeter answers false and is
    // left untouched. It takes no lock itself, so the caller must already hold the scene mutex.
    CommandHooks::RemoveFlaggedMappingsLocked.Register([](SG::SGBaseNode& node) {
        auto* retargeter = dynamic_cast<SG::SGRetargeter*>(&node);
        return retargeter && retargeter->DeleteSelectedMappings();
    });
}

} // namespace TAVO::Central

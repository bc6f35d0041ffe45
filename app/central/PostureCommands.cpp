// Preferred postures (RefPos nodes the IK solve leans toward) and the rest poses of the skeletons
// (the settings node's "RestPostures"): creating, updating, placing, colouring and activating the
// postures; recording and applying the rest poses, and the two rest-pose hooks.
#include "app/central/PostureCommands.h"

#include "app/central/CommandHooks.h"
#include "app/central/CommandMessages.h"
#include "app/central/TAVOCentral.h"
#include "app/central/UserDialogs.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/records/Color.h"
#include "core/objectmodel/skeleton/Skel.h"
#include "core/values/ik/IKEnums.h"
#include "core/values/ik/RefPostures.h"
#include "ik/nodes/SGRefPos.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <mutex>
#include <set>

namespace TAVO::Central {

namespace {

using IKSolver::RefPosType;
using SG::SceneGraph;
using SG::SGBaseNode;

// Names PrefPos_0, PrefPos_1, ... for the program's run; never reset.
std::atomic<unsigned> PostureCounter{0};

// Looked up afresh on each call; callers test the result for null and go on without settings.
SGBaseNode* SettingsNode()
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    return graph.GetSGNode(graph.GetDefaultAllSettingsNode());
}

// Without a timeline node the frame counts as 0.0, so a posture created then gets knot value 0.
double CurrentFrameLocked()
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    const SGBaseNode* timeline = graph.GetSGNode(graph.GetDefaultTimeline());
    return timeline ? timeline->ValueOf<double>("CurrentFrameOut") : 0.0;
}

// Stores the present pose in the posture through SGRefPos; a node of another class skips that
// step. ForceUpdate is read for the evaluation alone, its value is discarded.
void Capture(SGBaseNode& posture)
{
    if (auto* refPos = dynamic_cast<SG::SGRefPos*>(&posture))
        refPos->CaptureSkelRefPos();
    (void)posture.ValueOf<bool>("ForceUpdate");
}

// Ids that no longer resolve are dropped here, so callers may dereference every entry. The
// pointers are meant for use while the caller still holds GlobalSceneMutex.
std::vector<SGBaseNode*> PostureNodesLocked()
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    std::vector<SGBaseNode*> nodes;
    for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(TAVO::NodeType::RefPos)))
        if (SGBaseNode* node = graph.GetSGNode(uuid))
            nodes.push_back(node);
    return nodes;
}

// The Skeleton values of the selected joints, ascending.
std::set<std::string> SkeletonsOfSelectedJointsLocked()
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    std::set<std::string> skeletons;
    for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(TAVO::NodeType::Joint)))
        if (const SGBaseNode* joint = graph.GetSGNode(uuid); joint && joint->ValueOf<bool>("SelectedOut"))
            skeletons.insert(joint->ValueOf<std::string>("Skeleton"));
    return skeletons;
}

// The record's name is the skeleton's UUID, not a display name: SaveRestPosesLocked compares it
// with ids, and ResetRestPosesLocked looks the node up by it.
IKSolver::NamedPosture RecordSkeletonLocked(const std::string& skeletonUUID, const Skeleton::Skel& skeleton)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    IKSolver::NamedPosture record;
    record.name = skeletonUUID;
    for (const auto& joint : skeleton.GetJoints()) {
        // The maps are keyed by the UUID of the joint's scene-graph node, which
        // ApplyRestRecordLocked resolves later. A joint without such a node cannot be keyed and is
        // left out of the record.
        const SGBaseNode* node = graph.GetSGNodeForBaseNode(joint);
        if (!node)
            continue;
        const std::string uuid = node->GetUUID();
        record.rotations[uuid] = node->ValueOf<Math::Quaternion>("Rotation");
        record.translations[uuid] = Math::Vec3(node->ValueOf<double>("TransX"), node->ValueOf<double>("TransY"),
                                               node->ValueOf<double>("TransZ"));
        record.scales[uuid] = Math::Vec3(node->ValueOf<double>("ScaleX"), node->ValueOf<double>("ScaleY"),
                                         node->ValueOf<double>("ScaleZ"));
    }
    return record;
}

// A rest record can outlive its skeleton, so both the node's presence and its type are checked
// before the record is used.
bool SkeletonExistsLocked(const std::string& uuid)
{
    SGBaseNode* node = SceneGraph::GetInstance()->GetSGNode(uuid);
    return node && node->GetType() == ToInt(TAVO::NodeType::Skeleton);
}

// Rotations and translations of the record; its scales stay as they are.
void ApplyRestRecordLocked(const IKSolver::NamedPosture& record)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    // Joints that have gone since the recording are passed over; the rest of the skeleton still
    // gets its pose.
    for (const auto& [uuid, rotation] : record.rotations)
        if (SGBaseNode* joint = graph.GetSGNode(uuid))
            joint->SetValueOf("Rotation", rotation);
    for (const auto& [uuid, t] : record.translations)
        if (SGBaseNode* joint = graph.GetSGNode(uuid)) {
            joint->SetValueOf("TransX", t.x);
            joint->SetValueOf("TransY", t.y);
            joint->SetValueOf("TransZ", t.z);
        }
}

} // namespace

// Absolute tolerance for frames held as doubles: 12.0 and 12.0000005 are the same frame, 12.0 and
// 12.00001 are not. A NaN on either side compares as different.
bool SameFrame(double a, double b)
{
    return std::abs(a - b) < 0.000001;
}

// Captures the pose into the posture at the current frame, creating that posture first if there is
// none. Returns its UUID, or an empty string when the node could not be made. The caller holds
// GlobalSceneMutex.
std::string CreateRefPosLocked()
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    const double frame = CurrentFrameLocked();
    SGBaseNode* posture = nullptr;
    // The first posture within the SameFrame tolerance is reused, so a second call at frame 12
    // recaptures the posture at 12 instead of putting another on the same knot.
    for (SGBaseNode* node : PostureNodesLocked())
        if (SameFrame(node->ValueOf<double>("KnotValue"), frame)) {
            posture = node;
            break;
        }
    if (!posture) {
        // The counter is only read here and advances once the node is known to exist, so a failed
        // creation does not use up a number.
        const std::string name = "PrefPos_" + std::to_string(PostureCounter.load());
        const std::string uuid = graph.CreateNode(ToInt(TAVO::NodeType::RefPos), name, false);
        posture = graph.GetSGNode(uuid);
        if (!posture)
            return {};
        // KnotValue keeps the frame of creation, while the Frame input is connected to the
        // timeline's current frame. Both are in place before Capture evaluates the node.
        posture->SetValueOf("KnotValue", frame);
        graph.ConnectByName(graph.GetRootUUID(), "Self", uuid, "Parent", false);
        graph.ConnectByName(graph.GetDefaultTimeline(), "CurrentFrameOut", uuid, "Frame", false);
        graph.AddNewNodeToStorePoint(uuid);
        ++PostureCounter;
    }
    Capture(*posture);
    // Emptying CurrentRefPos takes the preference away from an earlier active posture: the next
    // createOrUpdateRefPos goes by selection or frame instead.
    if (SGBaseNode* settings = SettingsNode())
        settings->SetValueOf("CurrentRefPos", std::string());
    Application::GlobalRenderer().FlagRefPosChanged();
    Application::GlobalRenderer().FlagStructureChanged();
    StorePointUnlessPlayingLocked();
    emit graph.UpdateGUISignal(true);
    std::cout << "Created A RefPos at knot value : " << frame << "\n";
    return posture->GetUUID();
}

// Records the current pose of the given skeletons as their rest pose. With a record for A and the
// list A, B: replace false keeps A's record and adds B's; replace true drops A's and records both
// anew. The caller holds GlobalSceneMutex.
void SaveRestPosesLocked(const std::vector<std::string>& skeletons, bool replace)
{
    SGBaseNode* settings = SettingsNode();
    if (!settings)
        return;
    SceneGraph& graph = *SceneGraph::GetInstance();
    // The edits are made on a local copy; nothing reaches the settings node until SetValueOf at
    // the end.
    IKSolver::RefPostures rest = settings->ValueOf<IKSolver::RefPostures>("RestPostures");
    std::vector<std::string> toRecord;
    auto& records = rest.namedPostures;
    for (const std::string& uuid : skeletons) {
        const bool recorded = std::any_of(records.begin(), records.end(),
                                          [&](const IKSolver::NamedPosture& r) { return r.name == uuid; });
        if (replace || !recorded)
            toRecord.push_back(uuid);
    }
    // Old records go before the new ones are appended. In the other order this erase would match
    // the fresh records too, since they carry the same names.
    if (replace)
        std::erase_if(records, [&](const IKSolver::NamedPosture& r) {
            return std::find(toRecord.begin(), toRecord.end(), r.name) != toRecord.end();
        });
    for (const std::string& uuid : toRecord) {
        // An id whose node is missing or does not wrap a Skel yields no record.
        const SGBaseNode* node = graph.GetSGNode(uuid);
        const auto skeleton = node ? std::dynamic_pointer_cast<Skeleton::Skel>(node->GetObject()) : nullptr;
        if (skeleton)
            records.push_back(RecordSkeletonLocked(uuid, *skeleton));
    }
    settings->SetValueOf("RestPostures", rest);
}

// Puts recorded skeletons back into their rest pose: those with a selected joint, or all when no
// joint is selected. With records for A and B and a joint of B selected, only B moves. The caller
// holds GlobalSceneMutex.
void ResetRestPosesLocked()
{
    SGBaseNode* settings = SettingsNode();
    const IKSolver::RefPostures rest =
        settings ? settings->ValueOf<IKSolver::RefPostures>("RestPostures") : IKSolver::RefPostures();
    const std::set<std::string> chosen = SkeletonsOfSelectedJointsLocked();
    bool reset = false;
    for (const IKSolver::NamedPosture& record : rest.namedPostures) {
        // Skipped records do not set reset, so the orange message also appears when the selected
        // skeletons have no record.
        if ((!chosen.empty() && !chosen.count(record.name)) || !SkeletonExistsLocked(record.name))
            continue;
        ApplyRestRecordLocked(record);
        reset = true;
    }
    if (!reset)
        Show("orange", "No skeletons found in the scene to reset", true);
    else if (chosen.empty())
        Show("gray", "Reset all skeletons to the initial pose", false);
    else
        Show("gray", "Reset the selected skeletons to the initial pose", false);
    // Requested even when no record was applied.
    Application::GlobalRenderer().RequestIKRun();
    Application::GlobalRenderer().FlagPoseChanged();
}

// The lambdas take no lock themselves: whoever runs these hooks must already hold
// GlobalSceneMutex.
void RegisterPostureHooks()
{
    // Passing false for replace keeps existing rest poses; only skeletons without a record get
    // one.
    CommandHooks::SaveMissingRestPosesLocked.Register([] {
        SaveRestPosesLocked(SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(TAVO::NodeType::Skeleton)), false);
    });
    CommandHooks::ResetRestPosesLocked.Register([] { ResetRestPosesLocked(); });
}

// The locking entry to CreateRefPosLocked; an empty result means that no posture could be created.
QString TAVOCentral::CreateRefPos()
{
    std::scoped_lock lock(GlobalSceneMutex);
    return QString::fromStdString(CreateRefPosLocked());
}

// Sets the type on the posture named by CurrentRefPos, else on the first selected one, else on
// every posture at the current frame. If none of these exists, a new posture is made, provided the
// scene has a skeleton.
void TAVOCentral::createOrUpdateRefPos(int val)
{
    // Only 1 and 2 are cast to the enum; any other number, such as 0 or 7, becomes None.
    const RefPosType type = (val == 1 || val == 2) ? static_cast<RefPosType>(val) : RefPosType::None;
    std::scoped_lock lock(GlobalSceneMutex);
    SceneGraph& graph = *SceneGraph::GetInstance();
    const std::vector<SGBaseNode*> postures = PostureNodesLocked();
    SGBaseNode* selected = nullptr;
    for (SGBaseNode* node : postures)
        if (node->ValueOf<bool>("SelectedOut")) {
            selected = node;
            break;
        }
    const SGBaseNode* settings = SettingsNode();
    SGBaseNode* current = settings ? graph.GetSGNode(settings->ValueOf<std::string>("CurrentRefPos")) : nullptr;
    // The stored id may be empty or name a node of another type; either way the choice falls
    // through to the selection.
    if (current && current->GetType() != ToInt(TAVO::NodeType::RefPos))
        current = nullptr;

    // matched means some posture received the type, captured that its pose was taken again as
    // well, which happens for the User type only. A match without a capture therefore shows no
    // message.
    bool matched = false;
    bool captured = false;
    auto update = [&](SGBaseNode& node) {
        node.SetValueOf("RefPosType", type);
        if (type == RefPosType::User) {
            Capture(node);
            captured = true;
        }
        matched = true;
    };
    if (SGBaseNode* target = current ? current : selected) {
        update(*target);
    } else {
        const double frame = CurrentFrameLocked();
        for (SGBaseNode* node : postures)
            if (SameFrame(node->ValueOf<double>("KnotValue"), frame))
                update(*node);
    }
    // No posture sits at the current frame when this is reached, so CreateRefPosLocked makes a new
    // one. It captures the pose whatever the type, and the type is written afterwards.
    if (!matched && !graph.GetUUIDsOfType(ToInt(TAVO::NodeType::Skeleton)).empty()) {
        if (SGBaseNode* made = graph.GetSGNode(CreateRefPosLocked()))
            made->SetValueOf("RefPosType", type);
        UpdateTreeViewModel();
        Show("gray", "Created a new Preffered Posture", false);
    } else if (captured) {
        Show("gray", "Updated the Preffered Posture", false);
    } else if (!matched) {
        Show("orange", "No skeleton to set a Preffered Posture for", true);
    }
    Application::GlobalRenderer().FlagRefPosChanged();
    Application::GlobalRenderer().FlagStructureChanged();
    // CreateRefPosLocked has already asked for a store point, but before RefPosType was set; this
    // one includes the type.
    StorePointUnlessPlayingLocked();
    emit graph.UpdateGUISignal(true);
}

// Moves a posture to another frame. The test is for the attribute, not the node type, and val is
// stored as given, without clamping.
void TAVOCentral::SetRefPosKnotVal(QString uuid, double val)
{
    std::scoped_lock lock(GlobalSceneMutex);
    SceneGraph& graph = *SceneGraph::GetInstance();
    if (SGBaseNode* node = graph.GetSGNode(uuid.toStdString()); node && node->HasAttribute("KnotValue")) {
        node->SetValueOf("KnotValue", val);
        (void)node->ValueOf<bool>("ForceUpdate");
    }
    emit graph.UpdateGUISignal(true);
}

void TAVOCentral::setRefPosColor(QString uuid, QColor col)
{
    std::scoped_lock lock(GlobalSceneMutex);
    SGBaseNode* node = SceneGraph::GetInstance()->GetSGNode(uuid.toStdString());
    if (!node || !node->HasAttribute("RefPosColor"))
        return;
    // QColor's float getters give components from 0 to 1, so an 8-bit red of 51 is stored as 0.2.
    node->SetValueOf("RefPosColor", Color{static_cast<float>(col.redF()), static_cast<float>(col.greenF()),
                                          static_cast<float>(col.blueF()), static_cast<float>(col.alphaF())});
    (void)node->ValueOf<bool>("ForceUpdate");
}

// One switch on the settings node for the postures as a whole; without that node the call changes
// nothing.
void TAVOCentral::setRefPosVisible(bool val)
{
    std::scoped_lock lock(GlobalSceneMutex);
    if (SGBaseNode* settings = SettingsNode())
        settings->SetValueOf("PreffPostureVisible", val);
}

// Keeps at most one posture AlwaysActive, with CurrentRefPos naming it. If A is active, a call
// with B and true leaves only B active; a following call with B and false leaves none and an empty
// CurrentRefPos.
void TAVOCentral::setRefPosIsActive(QString inUUID, bool val)
{
    std::scoped_lock lock(GlobalSceneMutex);
    SceneGraph& graph = *SceneGraph::GetInstance();
    SGBaseNode* settings = SettingsNode();
    if (settings)
        settings->SetValueOf("CurrentRefPos", std::string());
    // Every posture is switched off before the chosen one is looked up, so an unknown id ends with
    // all of them inactive.
    for (SGBaseNode* node : PostureNodesLocked())
        node->SetValueOf("AlwaysActive", false);
    SGBaseNode* chosen = graph.GetSGNode(inUUID.toStdString());
    if (chosen && chosen->HasAttribute("AlwaysActive")) {
        chosen->SetValueOf("AlwaysActive", val);
        if (val) {
            if (settings)
                settings->SetValueOf("CurrentRefPos", inUUID.toStdString());
            spdlog::info("Using Preferred Posture");
            Show("gray", "Preferred posture set to currently active", false);
        } else {
            spdlog::info("Not Using Preferred Posture");
            Show("gray", "Preferred posture set to inactive", false);
        }
    }
    emit graph.UpdateGUISignal(val);
    StorePointUnlessPlayingLocked();
}

// Without manualUpdate this runs silently and only fills in missing records. With it the user is
// asked first, and existing records are replaced.
void TAVOCentral::saveRestPoses(bool manualUpdate)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    if (!manualUpdate) {
        std::scoped_lock lock(GlobalSceneMutex);
        SaveRestPosesLocked(graph.GetUUIDsOfType(ToInt(TAVO::NodeType::Skeleton)), false);
        return;
    }
    // The question is asked before the mutex is taken: the frame must not wait on the user.
    const auto answer = GlobalUserDialogs().Ask(
        QStringLiteral("Updating Reset Pose"),
        QStringLiteral("Updating the Reset/Rest pose will update the selected/all skeleton's Reset pose to the "
                       "current pose, do you want to continue?"));
    if (answer != UserDialogs::Answer::Yes)
        return;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        // The selection is read after the answer, under the lock, so it is the one in force when
        // recording starts. With no joint selected, every skeleton is recorded.
        const std::set<std::string> selected = SkeletonsOfSelectedJointsLocked();
        const std::vector<std::string> skeletons = selected.empty()
                                                       ? graph.GetUUIDsOfType(ToInt(TAVO::NodeType::Skeleton))
                                                       : std::vector<std::string>(selected.begin(), selected.end());
        SaveRestPosesLocked(skeletons, true);
    }
    Show("gray", "Reset pose(s) for selected/all skeletons updated", false);
}

// Takes the lock that the hook of RegisterPostureHooks leaves to its caller; both then run the
// same reset.
void TAVOCentral::resetRestPoses()
{
    std::scoped_lock lock(GlobalSceneMutex);
    ResetRestPosesLocked();
}

} // namespace TAVO::Central

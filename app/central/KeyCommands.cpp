// Keying at the current frame: the controller's createKeyForSelected and CreateKeyFor, and the keying
// hooks behind the drag release and the sketch.
#include "app/central/KeyCommands.h"

#include "app/central/CommandHooks.h"
#include "app/central/TAVOCentral.h"

#include "core/Globals.h"
#include "core/animation/Euler2QuatNode.h"
#include "core/curves/InterpolationType.h"
#include "core/log/TAVOLogger.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "scenegraph/core/CurveCreation.h"
#include "scenegraph/core/HierarchyQueries.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <spdlog/spdlog.h>

#include <array>
#include <mutex>
#include <optional>
#include <set>
#include <span>

namespace TAVO::Central {

namespace Keying {

namespace {

using SG::KeyWrite;
using SG::SceneGraph;
using SG::SGBaseNode;

bool IsType(const SGBaseNode& node, TAVO::NodeType type)
{
    return const_cast<SGBaseNode&>(node).GetType() == ToInt(type);
}

bool Visible(const SGBaseNode& node)
{
    return node.ValueOf<bool>("Visible", false);
}

// Which nodes an all-visible keying takes, by the settings node's switches.
std::vector<std::string> EverythingVisibleLocked(SceneGraph& graph)
{
    const SGBaseNode* settings = graph.GetSGNode(graph.GetDefaultAllSettingsNode());
    // Without a settings node each switch reads false, so transforms, joints, meshes and effectors
    // are left out, while the kinds in the default branch are still considered.
    const auto on = [&](const char* name) { return settings && settings->ValueOf<bool>(name, false); };
    const bool transforms = on("TransformVisible");
    const bool joints = on("JointVisible");
    const bool meshes = on("MeshVisible");
    const bool effectors = on("IKEffectorVisible");
    std::vector<std::string> uuids;
    for (const auto& [uuid, node] : graph.GetSGNodeMap()) {
        if (!node)
            continue;
        bool take = false;
        switch (static_cast<TAVO::NodeType>(node->GetType())) {
        case TAVO::NodeType::Transform:
            take = transforms && Visible(*node);
            break;
        case TAVO::NodeType::Joint:
            take = joints && Visible(*node);
            break;
        case TAVO::NodeType::Mesh:
            take = meshes && Visible(*node);
            break;
        case TAVO::NodeType::IKEffector:
            take = effectors && Visible(*node);
            break;
        default:
            // Other kinds have no switch: a node without a Visible attribute is taken, and one
            // that has it must be visible. The list is therefore wider than what gets keyed;
            // CreateKeyForLocked skips whatever is not a transform, joint or effector.
            take = !node->HasAttribute("Visible") || Visible(*node);
        }
        if (take)
            uuids.push_back(uuid);
    }
    return uuids;
}

// The Euler-to-quaternion node that drives the node's rotation input, made (at the present angles)
// when there is none.
std::string RotationDriverLocked(SceneGraph& graph, SGBaseNode& node, const char* rotation,
                                 const Math::Vec3& angles, bool effector)
{
    // An existing driver is reused, so later keys land on the same node's curves. With several
    // drivers the first one wins and only a warning is logged.
    const std::vector<std::string> drivers = graph.GetConnectedNodes(node.GetUUID(), rotation, "Quat");
    if (drivers.size() > 1)
        spdlog::warn("Multiple Nodes are connected to Rotation Attribute of Joint, which should not be the case");
    if (!drivers.empty())
        return drivers.front();

    const auto object = node.GetObject();
    const std::string name = (object ? object->GetName() : std::string()) + "_E2QNode";
    const std::string uuid = graph.CreateNode(ToInt(TAVO::NodeType::Euler2QuatNode), name, false);
    SGBaseNode* e2q = graph.GetSGNode(uuid);
    if (!e2q)
        return {};
    graph.AddNewNodeToStorePoint(uuid);
    // The node's present angles go in, and the driver is evaluated, before its Quat output is
    // connected below. Connecting first would hand the node the new driver's initial rotation
    // instead of the pose being keyed.
    e2q->SetValueOf<double>("RotX", angles.x);
    e2q->SetValueOf<double>("RotY", angles.y);
    e2q->SetValueOf<double>("RotZ", angles.z);
    graph.ConnectByName(graph.GetDefaultTimeline(), "CurrentFrameOut", uuid, "Frame", false);
    e2q->SetValueOf("E2QInterpolationType", static_cast<Math::E2QInterpolationType>(2));
    (void)e2q->ValueOf<bool>("ForceUpdate");
    if (effector)
        (void)node.ValueOf<bool>("ForceUpdate");
    graph.ConnectByName(uuid, "Quat", node.GetUUID(), rotation, false);
    return uuid;
}

// One channel: the curve of the layer (made when missing), Bezier, keyed. Nothing when no curve
// could be found or made.
std::optional<KeyWrite> KeyChannelLocked(SceneGraph& graph, const std::string& target, const char* channel,
                                         const std::string& layer, double frame, double value, bool wrapAngle)
{
    std::string curve = graph.GetAnimCurveInLayer(target, channel, layer);
    if (curve.empty())
        curve = SG::CreateACForAttribute(target, channel, layer, true);
    SGBaseNode* curveNode = graph.GetSGNode(curve);
    // The empty result travels up as failed and ends the whole command. Keys already written for
    // earlier channels or nodes stay, as nothing here takes them back.
    if (!curveNode) {
        spdlog::critical("ERROR: We should have atleast one AC connected to SGNode");
        return std::nullopt;
    }
    // The interpolation type belongs to the curve, not to the single key, so keying a curve of
    // another type turns that entire curve to Bezier.
    if (curveNode->ValueOf<Math::InterpolationType>("InterpolationType") != Math::InterpolationType::Bezier)
        curveNode->SetValueOf("InterpolationType", Math::InterpolationType::Bezier);
    (void)curveNode->ValueOf<bool>("ForceUpdate");
    return SG::CreateKeyOnAC(target, channel, frame, value, wrapAngle, curve);
}

// What keying one node reports back. The caller must look at failed first, since a failed node has
// only some of its channels keyed.
struct NodeKeys {
    bool failed = false;  // the call ends at once
    bool created = false; // the last channel's key was new
    bool refused = false; // some channel lies in a layer of weight 0
};

// Rotation is keyed on the driver node and the rest on the node itself, all at the same frame and
// layer. A transform or joint gets nine keys (three angles, three translations, three scales), an
// effector six (three goal angles, three goal translations).
NodeKeys KeyNodeLocked(SceneGraph& graph, SGBaseNode& node, const std::string& layer, double frame, bool effector)
{
    NodeKeys result;
    const char* rotation = effector ? "RotGoal" : "Rotation";
    // The angles come from the node's current quaternion, not from the driver's own RotX, RotY and
    // RotZ. They are read before the driver is looked up because a newly made driver starts from
    // them.
    const Math::Vec3 angles =
        node.ValueOf<Math::Quaternion>(rotation).ToEuler(Math::EulerRotationSequence::zyx);
    const std::string e2q = RotationDriverLocked(graph, node, rotation, angles, effector);

    // Returning false stops the channel loops. A refused write still returns true, so the
    // remaining channels are tried.
    const auto key = [&](const std::string& target, const char* channel, double value, bool wrap) {
        const std::optional<KeyWrite> written = KeyChannelLocked(graph, target, channel, layer, frame, value, wrap);
        if (!written) {
            result.failed = true;
            return false;
        }
        // Overwritten by each channel, whereas refused stays set once any channel meets it: if
        // eight channels update a key and the ninth inserts one, created ends up true.
        result.created = *written == KeyWrite::Inserted;
        result.refused = result.refused || *written == KeyWrite::Refused;
        return true;
    };
    const std::array<std::pair<const char*, double>, 3> rotations{
        {{"RotX", angles.x}, {"RotY", angles.y}, {"RotZ", angles.z}}};
    for (const auto& [channel, angle] : rotations)
        if (!key(e2q, channel, angle, true))
            return result;

    static constexpr const char* JointChannels[] = {"TransX", "TransY", "TransZ", "ScaleX", "ScaleY", "ScaleZ"};
    static constexpr const char* EffectorChannels[] = {"TransGoalX", "TransGoalY", "TransGoalZ"};
    // The two arrays differ in length and so in type; converting both to a span gives the
    // conditional one type and lets a single loop serve both.
    const std::span<const char* const> channels = effector ? std::span<const char* const>(EffectorChannels)
                                                           : std::span<const char* const>(JointChannels);
    for (const char* channel : channels)
        if (!key(node.GetUUID(), channel, node.ValueOf<double>(channel), false))
            return result;
    return result;
}

} // namespace

// Takes no lock itself, so the caller must hold the scene mutex. The list is passed by value
// because an empty one, meaning everything visible, is filled in here. Entries that are missing or
// not keyable are skipped without ending the command.
void CreateKeyForLocked(std::vector<std::string> uuids, bool updateGhosts)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    if (!graph.GetSGNode(graph.GetCurrentScene())) {
        spdlog::critical("No Scene exists, this should not happen!!! Returning from CreateKeyFor");
        return;
    }
    // Remembered before the list is filled, since it also picks the wording of the closing
    // message.
    const bool allVisible = uuids.empty();
    if (allVisible) {
        spdlog::info("Creating Key for Everything Visible in the scene");
        uuids = EverythingVisibleLocked(graph);
    }
    // Each node needs a layer to key into, so a stack with a base layer is made first when the
    // scene has no layer at all; otherwise the layer lookup in the loop would have nothing to
    // find.
    if (graph.GetUUIDsOfType(ToInt(TAVO::NodeType::AnimationLayer)).empty()) {
        graph.CreateAnimStackWithBaseLayer("", "");
        // Transforms find their stack through the scene's stored output: bring it up to date.
        if (SGBaseNode* scene = graph.GetSGNode(graph.GetCurrentScene()))
            (void)scene->ValueOf<bool>("ForceUpdate");
    }
    const SGBaseNode* timeline = graph.GetSGNode(graph.GetDefaultTimeline());
    // Read once, so that all nodes of the command are keyed at the same frame; without a timeline
    // that is frame 0.
    const double frame = timeline ? timeline->ValueOf<double>("CurrentFrameOut") : 0.0;
    spdlog::warn("Creating a key at FrameTime : {}", frame);

    bool keyed = false;
    bool created = false;
    bool refused = false;
    for (const std::string& uuid : uuids) {
        SGBaseNode* node = graph.GetSGNode(uuid);
        if (!node)
            continue;
        if (const auto object = node->GetObject(); object && object->GetName() == "DefaultOrientCube")
            continue;
        const bool effector = IsType(*node, TAVO::NodeType::IKEffector);
        if (!effector && !IsType(*node, TAVO::NodeType::Transform) && !IsType(*node, TAVO::NodeType::Joint))
            continue;
        const std::string layer = graph.GetAnimLayerAt(graph.GetCurrentAnimStackFor(uuid), 0);
        // Ends the command rather than skipping the node: keys of earlier nodes remain, but
        // neither the closing message nor the ghost update is reached. As this precedes the
        // TempEffector test, a temporary effector without a layer ends it too.
        if (layer.empty()) {
            spdlog::critical("CreateKeyFor(): Something is wrong we have a an Empty curALuuid, this will crash, returning\n");
            return;
        }
        if (effector && node->ValueOf<bool>("TempEffector"))
            continue;
        const NodeKeys keys = KeyNodeLocked(graph, *node, layer, frame, effector);
        if (keys.failed)
            return;
        keyed = true;
        // The last keyed node decides the wording: if the first node gets new keys and the second
        // only has its keys overwritten, the message says "Updated".
        created = keys.created;
        refused = refused || keys.refused;
    }

    // A refusal takes precedence over success, so this line appears even when other channels or
    // nodes were keyed.
    if (refused) {
        // One line for the whole command, however many channels met the layer.
        LogToGUI("<br><span style='color:orange'>Cannot key through a layer of weight 0</span>", true);
    } else if (keyed && allVisible) {
        LogToGUI(created ? "<br><span style='color:gray'>Created keys for </span><span style='color:red'>all "
                           "visible</span><span style='color:gray'> objects in the scene</span>"
                         : "<br><span style='color:gray'>Updated keys for </span><span style='color:red'>all "
                           "visible</span><span style='color:gray'> objects in the scene</span>",
                 false);
    } else if (keyed) {
        LogToGUI(created ? "<br><span style='color:gray'>Created keys for selected object(s)</span>"
                         : "<br><span style='color:gray'>Updated keys for selected object(s)</span>",
                 false);
    } else {
        // Reached when no entry was keyed: the list was empty even after the search for visible
        // objects, or every entry was skipped.
        LogToGUI("<br><span style='color:orange'>Could not create a key, please select a keyable object</span>", true);
    }
    if (updateGhosts)
        TAVOCentral::UpdateGhostsLocked();
}

// Needs the scene mutex held by the caller. The set drops duplicates, so two selected meshes under
// one parent yield that parent once, and the result comes out sorted by identifier rather than in
// selection order.
std::vector<std::string> KeyableSelectionLocked(bool withModified)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    std::set<std::string> keyable;
    // A transform or effector keys itself, a joint itself (and, when selected, its recruited chain),
    // a mesh its parent; other kinds nothing.
    const auto add = [&](const std::string& uuid, SGBaseNode& node, bool withChain) {
        switch (static_cast<TAVO::NodeType>(node.GetType())) {
        case TAVO::NodeType::Joint:
            if (withChain)
                for (const std::string& recruited : SG::GetRecruitedJointChain(uuid))
                    keyable.insert(recruited);
            [[fallthrough]];
        case TAVO::NodeType::Transform:
        case TAVO::NodeType::IKEffector:
            keyable.insert(uuid);
            break;
        case TAVO::NodeType::Mesh:
            // A mesh without a parent adds nothing.
            if (std::string parent = node.ValueOf<std::string>("Parent"); !parent.empty())
                keyable.insert(std::move(parent));
            break;
        default:
            break;
        }
    };
    for (const auto& [uuid, node] : graph.GetSGNodeMap())
        if (node && node->HasAttribute("SelectedOut") && node->ValueOf<bool>("SelectedOut"))
            add(uuid, *node, true);
    // Modified nodes pass false for the chain, so a joint that merely moved is keyed alone and
    // does not pull in its recruited joints.
    if (withModified)
        for (const std::string& uuid : graph.GetNewlyModifiedNodes())
            if (SGBaseNode* node = graph.GetSGNode(uuid))
                add(uuid, *node, false);
    return {keyable.begin(), keyable.end()};
}

// Locks the scene mutex itself, so call it without holding that mutex, as the mouse release does.
// With auto-key off and nothing selected, the empty list goes through and keys everything visible.
void CreateKeyForSelected()
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        const std::vector<std::string> uuids = KeyableSelectionLocked(AutoKey);
        // With auto-key on an empty set means nothing moved: no key, no line.
        if (!AutoKey || !uuids.empty())
            CreateKeyForLocked(uuids, true);
        // With auto-key on no store point is made here; the mouse release that triggers the keying
        // leaves that to the renderer. During playback none is made either.
        if (!AutoKey && !PlayRunning)
            graph.CreateStorePoint();
    }
    // The interface's reactions lock the scene themselves.
    emit graph.UpdateACsSignal(false);
    emit graph.TreeModelStructureChanged();
}

// The three hooks differ in locking: the first two take the scene mutex and must be called without
// it, while CreateKeyForLocked is for callers that already hold it.
void RegisterKeyHooks()
{
    namespace H = CommandHooks;
    H::CreateKeyForSelected.Register([] { CreateKeyForSelected(); });
    H::CreateKeyFor.Register([](const std::vector<std::string>& uuids) {
        std::scoped_lock lock(GlobalSceneMutex);
        CreateKeyForLocked(uuids, true);
    });
    H::CreateKeyForLocked.Register([](const std::vector<std::string>& uuids) { CreateKeyForLocked(uuids, true); });
}

} // namespace Keying

void TAVOCentral::createKeyForSelected()
{
    Keying::CreateKeyForSelected();
}

// Unlike createKeyForSelected, this neither makes a store point nor emits the interface signals;
// that is left to the caller.
void TAVOCentral::CreateKeyFor(std::vector<std::string> uuids, bool renderlock, bool updateghosts)
{
    // With renderlock the keying holds the mutex throughout, so no frame sees half the channels keyed.
    if (renderlock) {
        std::scoped_lock lock(GlobalSceneMutex);
        Keying::CreateKeyForLocked(std::move(uuids), updateghosts);
    } else {
        // Here the caller must already hold the scene mutex, because the keying does not lock.
        Keying::CreateKeyForLocked(std::move(uuids), updateghosts);
    }
}

} // namespace TAVO::Central

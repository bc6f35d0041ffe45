/*
 * Copies a skeleton out of the scene graph into a RagdollRecord and writes matrices back onto its
 * joints. ReadSkeleton resolves the root, AddChildren recurses to append the joints, and
 * ReadAnimation then samples the curves of the joints collected. After that the record holds only
 * plain values and UUIDs, no node pointers, so the two write functions find their nodes anew
 * through JointNode. ReadAnimation depends on the joint list being complete, and on the kept
 * values that ReadJoint stored.
 */
#include "physics/scene/SceneRagdoll.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/CurveLayerBlend.h"
#include "scenegraph/nodes/SGInterpBezierAC.h"

#include "core/curves/CurveKeys.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/animation/AnimationLayerType.h"
#include "core/objectmodel/base/BaseNode.h"

#include <cmath>
#include <set>
#include <unordered_set>

namespace TAVO::Physics {

using Math::Mat4x4;
using Math::Quaternion;
using Math::Vec3;
using SG::SceneGraph;
using SG::SGBaseNode;

namespace {

constexpr double DefaultFramesPerSecond = 24.0;

// Null for an empty UUID, for a node that is gone and for one of another type, so a caller needs
// only one test.
SGBaseNode* JointNode(SceneGraph& graph, const std::string& uuid)
{
    SGBaseNode* node = uuid.empty() ? nullptr : graph.GetSGNode(uuid);
    return node && node->GetType() == ToInt(NodeType::Joint) ? node : nullptr;
}

// Takes the values as they are at this moment; translation and rotation later stand in for
// channels that have no curve.
RagdollJoint ReadJoint(SGBaseNode& node, int parent)
{
    RagdollJoint joint;
    joint.uuid = node.GetUUID();
    joint.name = node.GetObject() ? node.GetObject()->GetName() : std::string();
    joint.parent = parent;
    joint.world = node.ValueOf<Mat4x4>("WorldTransform");
    joint.parentWorld = node.ValueOf<Mat4x4>("ParentWorldTransform");
    joint.local = node.ValueOf<Mat4x4>("InternalLTMatrix");
    joint.translation = {node.ValueOf<double>("TransX"), node.ValueOf<double>("TransY"), node.ValueOf<double>("TransZ")};
    joint.scale = {node.ValueOf<double>("ScaleX", 1.0), node.ValueOf<double>("ScaleY", 1.0),
                   node.ValueOf<double>("ScaleZ", 1.0)};
    joint.rotation = node.ValueOf<Quaternion>("Rotation");
    return joint;
}

// Pre-order below joint `index`; false once the record would pass MaxRagdollJoints.
bool AddChildren(SceneGraph& graph, int index, RagdollRecord& record, std::unordered_set<std::string>& seen)
{
    // A copy, not a reference: the push_back below can move the joints to new storage while this
    // loop still runs.
    const std::string uuid = record.joints[static_cast<std::size_t>(index)].uuid;
    for (const std::string& child : graph.GetChildren(uuid)) {
        SGBaseNode* node = JointNode(graph, child);
        // Skipping a non-joint also skips its subtree, as there is no recursion into it. The
        // `seen` set takes a joint reached twice only once, which also ends the recursion if the
        // children form a loop.
        if (!node || !seen.insert(child).second)
            continue;
        // Tested before the push, so a skeleton of exactly MaxRagdollJoints passes and the next
        // joint fails it.
        if (record.joints.size() >= MaxRagdollJoints)
            return false;
        record.joints.push_back(ReadJoint(*node, index));
        if (!AddChildren(graph, static_cast<int>(record.joints.size()) - 1, record, seen))
            return false;
    }
    return true;
}

using Curve = SG::SGInterpBezierAC<double>;

// The curve whose "OutVal" drives the node's attribute, or null.
Curve* DrivingCurve(SceneGraph& graph, const std::string& uuid, const char* attribute)
{
    // The first connected source that is a curve of doubles wins; sources of other kinds are
    // passed over.
    for (const std::string& source : graph.GetConnectedNodes(uuid, attribute, "OutVal"))
        if (auto* curve = dynamic_cast<Curve*>(graph.GetSGNode(source)))
            return curve;
    return nullptr;
}

// One channel of a joint: its curve (may be null) and the value it keeps without one.
struct Channel {
    Curve* curve = nullptr;
    double kept = 0.0;
    Math::CPs<double> keys;
    int layerType = SG::LayerAdditive;
    double weight = 1.0;
    double below = 0.0;

    // Has to run before At, which uses the layer values fetched here. Without a curve the keys
    // stay empty, so the channel adds no key times.
    void Read()
    {
        if (!curve)
            return;
        keys = curve->ValueOf<Math::CPs<double>>("ControlPoints");
        layerType = static_cast<int>(curve->ValueOf<Animation::AnimationLayerType>("AnimationLayerType"));
        weight = curve->ValueOf<double>("Weight");
        below = curve->ValueOf<double>("InVal");
        (void)curve->ValueOf<double>("OutVal"); // the curve object takes the keys it evaluates
    }
    // The curve's own value is only the input of the layer blend, which combines it with the
    // weight and the value below. A curve node without a curve object contributes 0 to that blend.
    double At(double frame) const
    {
        if (!curve)
            return kept;
        const auto object = curve->GetCurve();
        const double value = object ? object->Evaluate(frame, Math::InterpolationType::Bezier, true) : 0.0;
        return SG::BlendLayer(layerType, value, weight, below);
    }
};

// Gathers the key frames of six channels into one sorted set, then samples all six at each of
// those frames, so that every keyframe holds a full pose. A joint whose curves yield no finite key
// gets no entry.
void ReadAnimation(SceneGraph& graph, RagdollRecord& record)
{
    const double framesPerSecond = KeyFramesPerSecond(graph);
    for (std::size_t index = 0; index < record.joints.size(); ++index) {
        const RagdollJoint& joint = record.joints[index];
        if (!graph.HasAnimationCurves(joint.uuid))
            continue;
        Channel translation[3];
        const char* translationNames[] = {"TransX", "TransY", "TransZ"};
        for (int c = 0; c < 3; ++c) {
            translation[c].curve = DrivingCurve(graph, joint.uuid, translationNames[c]);
            translation[c].kept = joint.translation.At(c);
        }
        Channel rotation[3];
        const auto rotationDrivers = graph.GetConnectedNodes(joint.uuid, "Rotation", "Quat");
        // Only the first node that drives "Rotation" through its "Quat" is looked at. Without one
        // the three rotation channels stay empty and the joint's stored rotation is used.
        SGBaseNode* euler = rotationDrivers.empty() ? nullptr : graph.GetSGNode(rotationDrivers.front());
        const char* rotationNames[] = {"RotX", "RotY", "RotZ"};
        // One curve is enough to build the rotation from Euler angles; the angles without a curve
        // then supply the value kept on the driving node.
        bool rotationCurves = false;
        for (int c = 0; c < 3 && euler; ++c) {
            rotation[c].curve = DrivingCurve(graph, euler->GetUUID(), rotationNames[c]);
            rotation[c].kept = euler->ValueOf<double>(rotationNames[c]);
            rotationCurves = rotationCurves || rotation[c].curve;
        }
        // The set sorts and removes duplicates, which gives the ascending times the record
        // promises. Keys at 0 and 12 on "TransX" and at 12 and 24 on "RotZ" give frames 0, 12, 24,
        // or 0, 0.5 and 1 second at 24 frames per second.
        std::set<double> frames;
        for (Channel* channel : {&translation[0], &translation[1], &translation[2], &rotation[0], &rotation[1], &rotation[2]}) {
            channel->Read();
            // A NaN would break the ordering the set relies on, and an infinite knot would give an
            // infinite time.
            for (const auto& key : channel->keys.cps)
                if (std::isfinite(key.knot))
                    frames.insert(key.knot);
        }
        AnimatedJoint animated;
        animated.joint = static_cast<int>(index);
        for (const double frame : frames) {
            RagdollKeyframe key;
            key.time = static_cast<float>(frame / framesPerSecond);
            Quaternion q = rotationCurves
                               ? Quaternion::FromEulerDegrees(rotation[0].At(frame), rotation[1].At(frame), rotation[2].At(frame))
                               : joint.rotation;
            q.Normalize();
            const double values[4] = {q.x, q.y, q.z, q.w};
            for (int c = 0; c < 4; ++c)
                key.rotation[c] = static_cast<float>(values[c]);
            for (int c = 0; c < 3; ++c)
                key.translation[c] = static_cast<float>(translation[c].At(frame));
            animated.keyframes.push_back(key);
        }
        // Keeps the rule that an animated joint has at least one keyframe; the duration below
        // calls back() on the first one without a test.
        if (!animated.keyframes.empty())
            record.animation.push_back(std::move(animated));
    }
    record.duration = record.animation.empty() ? 0.0f : record.animation.front().keyframes.back().time;
}

// Does nothing when the joint is gone or lacks the attribute, so a run can go on while the scene
// changes.
void SetPhysicsMatrix(SceneGraph& graph, const std::string& uuid, const Mat4x4& matrix)
{
    if (SGBaseNode* node = JointNode(graph, uuid))
        if (auto* attribute = node->GetAttributeAs<Mat4x4>("WorldPhysicsTransform"))
            attribute->SetValue(matrix);
}

} // namespace

double KeyFramesPerSecond(SceneGraph& graph)
{
    SGBaseNode* timeline = graph.GetSGNode(graph.GetDefaultTimeline());
    const double fps = timeline ? timeline->ValueOf<double>("FPS", DefaultFramesPerSecond) : DefaultFramesPerSecond;
    // The result is above 0 in each case, so ReadAnimation can divide by it.
    return fps > 0.0 ? fps : DefaultFramesPerSecond; // NaN is not above 0 either
}

SkeletonRead ReadSkeleton(SceneGraph& graph, const std::string& skeletonUUID, RagdollRecord& record)
{
    // Cleared before any check, so a failed read cannot leave the joints of an earlier skeleton
    // behind.
    record = RagdollRecord();
    SGBaseNode* skeleton = skeletonUUID.empty() ? nullptr : graph.GetSGNode(skeletonUUID);
    SGBaseNode* root = skeleton ? JointNode(graph, skeleton->ValueOf<std::string>("Root")) : nullptr;
    if (!root)
        return SkeletonRead::NoSkeleton;
    // The root is entered by hand because AddChildren records only the children; otherwise a link
    // back to the root would add it a second time.
    std::unordered_set<std::string> seen{root->GetUUID()};
    record.joints.push_back(ReadJoint(*root, -1));
    if (!AddChildren(graph, 0, record, seen)) {
        // Drops the joints gathered up to the limit, so the caller gets a whole skeleton or none.
        record = RagdollRecord();
        return SkeletonRead::TooManyJoints;
    }
    ReadAnimation(graph, record);
    return SkeletonRead::Read;
}

void CopyWorldToPhysics(SceneGraph& graph, const RagdollRecord& record)
{
    for (const RagdollJoint& joint : record.joints)
        if (SGBaseNode* node = JointNode(graph, joint.uuid))
            SetPhysicsMatrix(graph, joint.uuid, node->ValueOf<Mat4x4>("WorldTransform"));
}

void WritePhysicsMatrices(SceneGraph& graph, const RagdollRecord& record, const std::vector<Mat4x4>& matrices)
{
    // Stops at the shorter of the two lists; joints without a matrix keep the value they had.
    for (std::size_t i = 0; i < record.joints.size() && i < matrices.size(); ++i)
        SetPhysicsMatrix(graph, record.joints[i].uuid, matrices[i]);
}

} // namespace TAVO::Physics

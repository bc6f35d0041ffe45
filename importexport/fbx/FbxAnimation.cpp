// The kit's animation stacks into AnimationStack and AnimationLayer nodes with Bezier curves: the
// first layer of each stack, translation, rotation (on an Euler-to-quaternion node) and scaling of
// every joint and transform. Keys are converted on the task pool; the scene graph is changed only on
// the calling thread, which holds GlobalSceneMutex.
#include "importexport/fbx/FBXLoader.h"
#include "importexport/common/ImportHelpers.h"

#include "scenegraph/core/CurveCreation.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/AnimNodeIO.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/tasks/TaskPool.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <iostream>

namespace TAVO::ImportExport {

namespace {

namespace AnimIO = SG::AnimIO;

// One transform property of one node on its way from the kit to the scene graph. The curve
// pointers are borrowed from the kit layer, so the kit scene must outlive the set; an axis without
// a curve stays null and its key list stays empty.
struct NodeCurveSet {
    std::string nodeUUID;
    std::array<const FbxKit::AnimCurve*, 3> curves{};
    ChannelKind kind = ChannelKind::Translation;
    std::array<Math::CPs<double>, 3> keys;
};

FbxKit::TransformProperty PropertyOf(ChannelKind kind)
{
    switch (kind) {
    case ChannelKind::Translation: return FbxKit::TransformProperty::Translation;
    case ChannelKind::Scale: return FbxKit::TransformProperty::Scaling;
    case ChannelKind::Rotation: return FbxKit::TransformProperty::Rotation;
    }
    // Reached only for a value outside the three enumerators.
    return FbxKit::TransformProperty::Translation;
}

// Key times in seconds land on the timeline's frames (fps frames per second), whatever rate the
// file was written at, so a clip keeps its duration.
void ConvertCurveChannels(double unitScale, double fps, NodeCurveSet& set)
{
    // Only translations are lengths. With a unit scale of 0.01 a translation key of 250 becomes
    // 2.5, while a rotation of 90 or a scale of 1 passes through unchanged.
    const double factor = set.kind == ChannelKind::Translation ? unitScale : 1.0;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const FbxKit::AnimCurve* curve = set.curves[axis];
        if (!curve)
            continue;
        set.keys[axis].cps.reserve(curve->keys.size());
        // At 24 frames per second a key at 0.5 seconds lands on frame 12. The product is not
        // rounded, so a key may fall between two frames.
        for (const FbxKit::AnimKey& key : curve->keys)
            AppendBezierKey(set.keys[axis], static_cast<double>(key.value) * factor, key.seconds * fps);
    }
}

} // namespace

// Works in three passes per stack: collect the nodes that can carry animation, gather their keyed
// curves by channel kind, then convert and write one kind at a time. FbxNode2Node must already be
// filled and its objects added to the scene graph, since curves are attached by node UUID.
void FBXLoader::ImportAnimationStacksLocked(const std::string& sceneUUID)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    const SG::SGBaseNode* timeline = graph.GetSGNode(graph.GetDefaultTimeline());
    double fps = timeline ? AnimIO::Read<double>(*timeline, "FPS") : 24.0;
    // The negated comparison also catches NaN, which a plain fps <= 0.0 would let through to every
    // key time.
    if (!(fps > 0.0) || !std::isfinite(fps))
        fps = 24.0;
    const int stacks = KitScene->GetSrcAnimStackCount();
    spdlog::warn("Number of ANIMATION STACKS: {}", stacks);
    // A file without animation still gets one stack with a base layer.
    if (stacks == 0) {
        graph.CreateAnimStackWithBaseLayer("", "");
        return;
    }
    for (int d = 0; d < stacks; ++d) {
        const FbxKit::AnimStack* kitStack = KitScene->animStacks[static_cast<std::size_t>(d)].get();
        if (!kitStack)
            continue;
        KitScene->SetCurrentAnimationStack(kitStack);
        std::cout << "Stack Name: " << kitStack->name << '\n';
        const bool first = d == 0;
        if (first)
            std::cout << "Setting As CurrentAnimation Stack\n";
        const auto [stack, layer] = CreateStackWithLayerLocked(graph, kitStack->name, sceneUUID, first);
        SG::SGBaseNode* stackNode = graph.GetSGNode(stack);
        SG::SGBaseNode* layerNode = graph.GetSGNode(layer);
        if (!stackNode || !layerNode)
            return;
        std::cout << "Created Animation Stack: " << d << '\n';
        spdlog::warn("Number of Layers in the Animation Stack: {}", kitStack->layers.size());
        if (!kitStack->layers.empty() && kitStack->layers.front()) {
            const FbxKit::AnimLayer& kitLayer = *kitStack->layers.front();
            const std::string firstLayer = graph.GetAnimLayerAt(stack, 0);
            // Joints and transforms with an attribute and a scene-graph node, in map order.
            std::vector<std::pair<FbxKit::Node*, std::string>> candidates;
            for (const auto& [kitNode, object] : FbxNode2Node) {
                if (!kitNode->GetNodeAttribute() || !object ||
                    (object->GetType() != ToInt(NodeType::Joint) && object->GetType() != ToInt(NodeType::Transform)))
                    continue;
                // An object without a scene-graph node has no UUID to attach curves to, so it is
                // left out.
                if (const SG::SGBaseNode* node = graph.GetSGNodeForBaseNode(object))
                    candidates.emplace_back(const_cast<FbxKit::Node*>(kitNode), node->GetUUID());
            }
            // Grouping by kind gives each pass below one list to convert as a batch and then
            // write.
            std::array<std::vector<NodeCurveSet>, 3> lists; // by ChannelKind
            for (const auto& [kitNode, uuid] : candidates) {
                // Runs before the GetCurve calls for this node, so the pointers and key counts are
                // taken from the layer as the conversion leaves it.
                kitNode->ResetPivotSetAndConvertAnimation(*KitScene, fps);
                for (ChannelKind kind : {ChannelKind::Translation, ChannelKind::Rotation, ChannelKind::Scale}) {
                    NodeCurveSet set;
                    set.nodeUUID = uuid;
                    set.kind = kind;
                    bool keyed = false;
                    for (int axis = 0; axis < 3; ++axis) {
                        set.curves[static_cast<std::size_t>(axis)] = kitLayer.GetCurve(kitNode, PropertyOf(kind), axis);
                        // One keyed axis is enough to keep the whole set: with keys on X alone, Y
                        // and Z go along with empty key lists. A property with no keys on any axis
                        // is dropped.
                        keyed = keyed || (set.curves[static_cast<std::size_t>(axis)] && set.curves[static_cast<std::size_t>(axis)]->KeyGetCount() > 0);
                    }
                    if (keyed)
                        lists[static_cast<std::size_t>(kind)].push_back(std::move(set));
                }
            }
            SG::CurveRun run; // every curve of the layer is fed by the same timeline and layer
            for (ChannelKind kind : {ChannelKind::Rotation, ChannelKind::Translation, ChannelKind::Scale}) {
                auto& list = lists[static_cast<std::size_t>(kind)];
                const double unitScale = UnitScale;
                // Each task changes only its own element and the list no longer grows, so the
                // tasks need no lock among themselves. The keys must be complete before the loop
                // below reads them.
                Tasks::RunInBatches(static_cast<int>(list.size()), [&](int i) {
                    ConvertCurveChannels(unitScale, fps, list[static_cast<std::size_t>(i)]);
                });
                // Writing stays serial on this thread because it changes the scene graph under the
                // caller's lock.
                for (const NodeCurveSet& set : list)
                    WriteChannelCurvesLocked(graph, set.nodeUUID, set.kind, set.keys, firstLayer, first, nullptr, &run);
            }
        }
        (void)AnimIO::Read<bool>(*stackNode, "ForceUpdate");
        (void)AnimIO::Read<bool>(*layerNode, "ForceUpdate");
    }
}

} // namespace TAVO::ImportExport

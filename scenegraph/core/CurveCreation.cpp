#include "scenegraph/core/CurveCreation.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/AnimNodeIO.h"
#include "scenegraph/nodes/CurveLayerBlend.h"
#include "scenegraph/nodes/SGInterpBezierAC.h"

#include "core/curves/CurveKeys.h"
#include "core/curves/InterpolationType.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/animation/AnimationLayerType.h"
#include "core/utils/Geometry.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string_view>
#include <vector>

namespace TAVO::SG {

namespace {

int LayerIndexOf(SceneGraph& graph, const std::string& curveUUID)
{
    SGBaseNode* curve = graph.GetSGNode(curveUUID);
    return curve ? AnimIO::Read<int>(*curve, "LayerIndex") : 0;
}

// The inputs a new curve takes from the timeline and its layer, in the order they are connected.
struct Feed {
    bool fromTimeline;
    const char* output;
    const char* input;
};
constexpr Feed Feeds[] = {{true, "CurrentFrameOut", "Frame"},
                          {false, "Self", "AnimLayer"},
                          {false, "AnimationLayerTypeOut", "AnimationLayerType"},
                          {false, "WeightOut", "Weight"},
                          {false, "LayerIndexOut", "LayerIndex"},
                          {false, "Self", "Parent"}};
static_assert(std::size(Feeds) == CurveRun::FeedCount);

// The registry's attribute of that name of a registered node, or null.
std::shared_ptr<SGBaseAttribute> RegisteredByName(SceneGraph& graph, const SGBaseNode& node, const char* name)
{
    const SGBaseAttribute* attribute = node.GetAttribute(name);
    return attribute ? graph.GetAttributeByUUID(attribute->GetUUIDString()) : nullptr;
}

} // namespace

std::unique_ptr<SGBaseNode> MakeUnregisteredCurve(const std::string& attributeName)
{
    return SceneGraph::MakeUnregisteredNode(ToInt(NodeType::InterpBezierAC), attributeName);
}

std::string CreateACForAttribute(const std::string& nodeUUID, const std::string& attributeName,
                                 const std::string& layerUUID, bool connect)
{
    return CreateACForAttribute(nodeUUID, attributeName, layerUUID, connect, nullptr);
}

std::string CreateACForAttribute(const std::string& nodeUUID, const std::string& attributeName,
                                 const std::string& layerUUID, bool connect, std::unique_ptr<SGBaseNode> madeAhead,
                                 CurveRun* run, FirstEvaluation firstEvaluation, SGBaseNode** made)
{
    if (made)
        *made = nullptr;
    SceneGraph& graph = *SceneGraph::GetInstance();
    // Found once: registering and connecting the curve takes no node away.
    SGBaseNode* target = graph.GetSGNode(nodeUUID);
    SGBaseAttribute* driven = target ? target->GetAttribute(attributeName) : nullptr;
    // Asked before anything is registered, so that a refused attribute leaves no stray curve behind.
    const std::vector<std::string> drivers =
        driven ? SceneGraph::GetConnectedNodes(*driven, "OutVal") : std::vector<std::string>();
    if (drivers.size() >= 2) {
        spdlog::critical("ERROR: More than 1 connected Animation Curve! Exiting.");
        return {};
    }
    if (!madeAhead)
        madeAhead = MakeUnregisteredCurve(attributeName);
    // The run's upstream nodes stay true through its own steps: registering a node that nothing is
    // connected to, connecting inputs of the new curve (it leads nowhere yet) and connecting the
    // curve to an attribute that is not upstream of them (else the connection is refused).
    const auto carry = [&](std::uint64_t before) {
        if (run)
            run->Carry(before, graph.GetConnectionGeneration());
    };
    std::uint64_t before = graph.GetConnectionGeneration();
    const std::string curve = graph.AddMadeNode(std::move(madeAhead), false);
    SGBaseNode* curveNode = graph.GetSGNode(curve);
    if (!curveNode)
        return {};
    if (made)
        *made = curveNode;
    carry(before);

    // The new curve's inputs, from nodes looked up once: an import makes hundreds of curves in a row.
    const std::string& timelineUUID = graph.GetDefaultTimelineRef(); // no step here makes another scene
    SGBaseNode* timeline = graph.GetSGNode(timelineUUID);
    SGBaseNode* layer = graph.GetSGNode(layerUUID);
    bool fed = timeline && layer;
    // The nodes upstream of the timeline and the layer, found once per run. The new curve is not
    // among them (nothing is connected to its outputs), so the cycle check of each input is a look-up.
    const std::vector<const SGBaseNode*>* upstream = nullptr;
    if (run && fed) {
        if (run->Timeline != timeline || run->Layer != layer || run->Generation != graph.GetConnectionGeneration()) {
            run->Timeline = timeline;
            run->Layer = layer;
            run->Upstream = graph.UpstreamOf({timeline, layer});
            for (std::size_t k = 0; k < CurveRun::FeedCount; ++k)
                run->Feeds[k] = RegisteredByName(graph, Feeds[k].fromTimeline ? *timeline : *layer, Feeds[k].output);
            run->Generation = graph.GetConnectionGeneration();
        }
        upstream = &run->Upstream;
    }
    const auto feedByName = [&](std::size_t k) {
        const Feed& f = Feeds[k];
        SGBaseNode* from = f.fromTimeline ? timeline : layer;
        if (!from) {
            graph.ConnectByName(f.fromTimeline ? timelineUUID : layerUUID, f.output, curve, f.input,
                                false); // refused, with its line
            fed = false;
            return;
        }
        const std::uint64_t start = graph.GetConnectionGeneration();
        if (graph.ConnectNodesByName(*from, f.output, *curveNode, f.input, false, upstream))
            carry(start);
        else
            fed = false;
    };
    // The feeds first..last in order. Within a run both ends are at hand (the source found once,
    // the input on the curve just registered, whose map holds the registry's attributes), and they
    // are connected as one batch; a feed with a missing end is refused by name, in its place.
    const auto feed = [&](std::size_t first, std::size_t last) {
        std::array<SceneGraph::ConnectionEnds, CurveRun::FeedCount> batch;
        std::size_t batched = 0;
        const auto connectBatch = [&] {
            if (batched == 0)
                return;
            const std::uint64_t start = graph.GetConnectionGeneration();
            const std::size_t connected = graph.ConnectAttributeBatch(batch.data(), batched, false, *upstream);
            if (connected != batched)
                fed = false;
            // Carried as one connection after another would carry it: up to a change not the batch's.
            if (graph.GetConnectionGeneration() == start + connected)
                carry(start);
            batched = 0;
        };
        const auto& inputs = curveNode->GetAttributes();
        const auto inputOf = [&](std::size_t k) -> const std::shared_ptr<SGBaseAttribute>* {
            const std::string_view name = Feeds[k].input;
            if (const auto* entry = inputs.FiledEntry(run->InputPlaces[k]); entry && entry->first == name)
                return &entry->second;
            const auto found = inputs.find(name);
            if (found == inputs.end())
                return nullptr;
            run->InputPlaces[k] = inputs.FiledIndex(found);
            return &found->second;
        };
        for (std::size_t k = first; k <= last; ++k) {
            const std::shared_ptr<SGBaseAttribute>* source = upstream ? &run->Feeds[k] : nullptr;
            const std::shared_ptr<SGBaseAttribute>* input = source && *source ? inputOf(k) : nullptr;
            if (input && *input) {
                batch[batched++] = {source, input};
                continue;
            }
            connectBatch();
            feedByName(k);
        }
        connectBatch();
    };
    feed(0, CurveRun::FeedCount - 2);
    graph.GetUndoHistory().RecordNewNode(*curveNode); // AddNewNodeToStorePoint without the look-up

    // A curve of this node class finds the attribute without a search by name.
    auto* typed = dynamic_cast<SGInterpBezierAC<double>*>(curveNode);
    if (SGAttribute<std::string>* outAttrib = typed ? typed->OutAttribUUIDAttribute()
                                                    : curveNode->GetAttributeAs<std::string>("OutAttribUUID"))
        outAttrib->SetValue(driven ? driven->GetUUIDString() : std::string());
    const int newIndex = layer ? AnimIO::Read<int>(*layer, "LayerIndex") : 0;
    feed(CurveRun::FeedCount - 1, CurveRun::FeedCount - 1); // "Parent"

    if (drivers.empty()) {
        if (connect) {
            if (target) {
                // Fed by the timeline and the layer alone, the curve has their upstream nodes as its own.
                const std::vector<const SGBaseNode*>* curveUpstream = nullptr;
                if (upstream && fed && run->Generation == graph.GetConnectionGeneration())
                    curveUpstream = upstream;
                before = graph.GetConnectionGeneration();
                // Both ends are at hand (a missing one is refused by name, with its line).
                const SGBaseAttribute* out = typed ? typed->OutValAttribute() : curveNode->GetAttribute("OutVal");
                if (firstEvaluation == FirstEvaluation::OnConnect || !out || !driven) {
                    if (graph.ConnectNodesByName(*curveNode, "OutVal", *target, attributeName, false, curveUpstream))
                        carry(before);
                } else if (graph.ConnectWithoutPull(*out, *driven, false, curveUpstream)) {
                    carry(before);
                    // What the pull's evaluation would have left that the caller's keys would change.
                    if (typed)
                        typed->AnswerStashRequest();
                }
            } else {
                graph.ConnectByName(curve, "OutVal", nodeUUID, attributeName, false); // refused, with its line
            }
        }
        return curve;
    }

    const std::string& top = drivers.front();
    if (newIndex < LayerIndexOf(graph, top)) {
        // Down the chain to the lowest curve whose layer is above the new one.
        std::string above = top;
        for (std::size_t step = 0; step < graph.GetSGNodeMap().size(); ++step) {
            const std::vector<std::string> below = graph.GetConnectedNodes(above, "InVal", "OutVal");
            if (below.size() != 1)
                break;
            if (LayerIndexOf(graph, below.front()) <= newIndex) {
                graph.DisConnectByName(below.front(), "OutVal", above, "InVal", false);
                graph.ConnectByName(below.front(), "OutVal", curve, "InVal", false);
                break;
            }
            above = below.front();
        }
        graph.ConnectByName(curve, "OutVal", above, "InVal", false);
    } else if (connect) {
        graph.DisConnectByName(top, "OutVal", nodeUUID, attributeName, false);
        graph.ConnectByName(top, "OutVal", curve, "InVal", false);
        graph.ConnectByName(curve, "OutVal", nodeUUID, attributeName, false);
        std::cout << "Created Connection Outval -> " << attributeName << "\n";
    }
    return curve;
}

namespace {

using CurveNode = SGInterpBezierAC<double>;

// One curve of a chain as it evaluates at another frame: its keys (brought up to date by pulling its
// output), its interpolation and its layer's type and weight.
struct LayerTerm {
    CurveNode* node = nullptr;
    double below = 0.0; // the value arriving at its "InVal"
    double out = 0.0;   // its "OutVal" at the frame
};

double EvaluateAt(CurveNode& node, double frame, double below)
{
    (void)AnimIO::Read<double>(node, "OutVal");
    const auto curve = node.GetCurve();
    const auto interpolation = AnimIO::Read<Math::InterpolationType>(node, "InterpolationType");
    const double value = curve ? curve->Evaluate(frame, interpolation, true) : 0.0;
    const int layerType = static_cast<int>(AnimIO::Read<Animation::AnimationLayerType>(node, "AnimationLayerType"));
    return BlendLayer<double>(layerType, value, AnimIO::Read<double>(node, "Weight"), below);
}

// The chain that drives the attribute, bottom first, evaluated at frame; empty when one curve does
// not drive it alone.
std::vector<LayerTerm> ChainAt(SceneGraph& graph, const std::string& nodeUUID, const std::string& attributeName,
                               double frame)
{
    std::vector<LayerTerm> chain;
    const std::vector<std::string> top = graph.GetConnectedNodes(nodeUUID, attributeName, "OutVal");
    if (top.size() != 1)
        return chain;
    std::string uuid = top.front();
    // A chain longer than the graph has nodes can only be a loop (a damaged file).
    for (std::size_t step = 0; step <= graph.GetSGNodeMap().size(); ++step) {
        auto* node = dynamic_cast<CurveNode*>(graph.GetSGNode(uuid));
        if (!node)
            break;
        chain.push_back({node});
        const std::vector<std::string> below = graph.GetConnectedNodes(uuid, "InVal", "OutVal");
        if (below.size() != 1)
            break;
        uuid = below.front();
    }
    std::reverse(chain.begin(), chain.end());
    double below = chain.empty() ? 0.0 : AnimIO::Read<double>(*chain.front().node, "InVal");
    for (LayerTerm& term : chain) {
        term.below = below;
        term.out = EvaluateAt(*term.node, frame, below);
        below = term.out;
    }
    return chain;
}

} // namespace

KeyWrite CreateKeyOnAC(const std::string& nodeUUID, const std::string& attributeName, double frame, double target,
                       bool wrapAngle, const std::string& curveUUID)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    auto* curve = dynamic_cast<CurveNode*>(graph.GetSGNode(curveUUID));
    if (!curve)
        return KeyWrite::Refused;

    const std::vector<LayerTerm> chain = ChainAt(graph, nodeUUID, attributeName, frame);
    const double top = chain.empty() ? 0.0 : chain.back().out;
    const auto own = std::find_if(chain.begin(), chain.end(), [&](const LayerTerm& t) { return t.node == curve; });
    double in = 0.0;
    double out = 0.0;
    if (own != chain.end()) {
        in = own->below;
        out = own->out;
    } else {
        in = AnimIO::Read<double>(*curve, "InVal");
        out = EvaluateAt(*curve, frame, in);
    }

    Math::CPs<double> keys = AnimIO::Read<Math::CPs<double>>(*curve, "ControlPoints");
    std::stable_sort(keys.cps.begin(), keys.cps.end(), Math::KnotLess<double>);
    const Math::ControlPoint<double>* previous = nullptr;
    Math::ControlPoint<double>* existing = nullptr;
    for (Math::ControlPoint<double>& key : keys.cps) {
        if (std::abs(key.knot - frame) < 1e-5) {
            existing = &key;
            break;
        }
        if (key.knot < frame)
            previous = &key;
    }

    double value = 0.0;
    if (wrapAngle && previous) {
        value = previous->value + Common::ShortestAngleDifference(target, previous->value);
    } else {
        const double weight = AnimIO::Read<double>(*curve, "Weight");
        if (weight == 0.0)
            return KeyWrite::Refused;
        value = ((target - top) + (out - in)) / weight;
    }

    Math::ControlPoint<double> key;
    if (existing)
        key = *existing;
    key.value = key.tanIn = key.tanOut = value;
    key.knot = frame;
    key.knotTanIn = frame - 1.0;
    key.knotTanOut = frame + 1.0;
    if (existing) {
        *existing = key;
    } else {
        keys.cps.push_back(key);
        std::stable_sort(keys.cps.begin(), keys.cps.end(), Math::KnotLess<double>);
    }

    auto& list = keys.cps;
    const auto at = std::find_if(list.begin(), list.end(),
                                 [&](const Math::ControlPoint<double>& k) { return Math::ControlPointsEqual(k, key); });
    if (at != list.end()) {
        Math::ControlPoint<double>& k = *at;
        if (at != list.begin()) {
            Math::ControlPoint<double>& p = *(at - 1);
            const double dt = (k.knot - p.knot) / 5.0;
            const double dv = (k.value - p.value) / 5.0;
            k.knotTanIn = k.knot - dt;
            k.tanIn = k.value - dv;
            p.knotTanOut = p.knot + dt;
            p.tanOut = p.value + dv;
        }
        if (at + 1 != list.end()) {
            Math::ControlPoint<double>& n = *(at + 1);
            const double dt = (n.knot - k.knot) / 5.0;
            const double dv = (n.value - k.value) / 5.0;
            k.knotTanOut = k.knot + dt;
            k.tanOut = k.value + dv;
            n.knotTanIn = n.knot - dt;
            n.tanIn = n.value - dv;
        }
    }

    AnimIO::Write(*curve, "ControlPoints", keys);
    // The write does not mark the keys dirty, so the curve would not read them; the explicit pushes
    // (this curve, every curve above it in the chain, the Euler node) rewrite the attribute now.
    if (SGBaseAttribute* written = curve->GetAttribute("ControlPoints"))
        written->MarkDirty();
    std::vector<CurveNode*> pushed{curve};
    if (own != chain.end())
        for (auto above = own + 1; above != chain.end(); ++above)
            pushed.push_back(above->node);
    for (CurveNode* node : pushed) {
        AnimIO::Write(*node, "ForceUpdateOutput", true);
        (void)AnimIO::Read<bool>(*node, "ForceUpdate");
    }
    // An Euler-to-quaternion node follows the same rule for its rotation.
    if (SGBaseNode* owner = graph.GetSGNode(nodeUUID); owner && owner->GetType() == ToInt(NodeType::Euler2QuatNode)) {
        AnimIO::Write(*owner, "ForceUpdateOutput", true);
        (void)AnimIO::Read<bool>(*owner, "ForceUpdate");
    }
    return existing ? KeyWrite::Rewritten : KeyWrite::Inserted;
}

} // namespace TAVO::SG

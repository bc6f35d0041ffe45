#pragma once
// Curve creation shared by every keying path (key commands, the importers, pose transfer): a new
// animation-curve node for one scalar attribute of one node in one animation layer, spliced into that
// attribute's chain of layer curves (ordered by "LayerIndex", lowest at the bottom). The caller holds
// GlobalSceneMutex.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TAVO::SG {

class SGBaseAttribute;
class SGBaseNode;

// Makes a curve node named after the attribute, fed by the default timeline's "CurrentFrameOut" and by
// the layer (its "Self", "AnimationLayerTypeOut", "WeightOut", "LayerIndexOut"), records it as new for
// the next store point and keeps the target attribute's UUID in its "OutAttribUUID". Then:
// - nothing drives the attribute yet: with connect, the curve's "OutVal" drives it;
// - one curve D drives it and the new layer's index is below D's: the curve goes into the chain below
//   the lowest curve whose layer is above it;
// - D's layer index is not above the new one: with connect, the curve goes on top of D and drives the
//   attribute; without, it stays out of the chain.
// Answers the curve's UUID. Two or more curves driving the attribute: a critical line and an empty
// answer (the curve made stays, wired to timeline and layer only).
std::string CreateACForAttribute(const std::string& nodeUUID, const std::string& attributeName,
                                 const std::string& layerUUID, bool connect);
// What a run of curve creations (an import's curves of one layer) carries from one to the next: the
// nodes upstream of the timeline and the layer that feed every new curve, found once and kept while
// the wiring changes only by the run's own steps, so that connecting each new curve to its
// attribute needs no cycle search of its own. Any other change of the wiring in between (another
// thread's, while an import lets the scene mutex go) makes the next curve find them again.
struct CurveRun {
    const SGBaseNode* Timeline = nullptr;
    const SGBaseNode* Layer = nullptr;
    std::vector<const SGBaseNode*> Upstream; // SceneGraph::UpstreamOf the two
    std::uint64_t Generation = 0;            // the connection generation at which Upstream holds
    // The registry's attributes of the timeline and the layer that feed every new curve, in the order
    // the curve's inputs are connected (null where one is missing), found with Upstream.
    static constexpr std::size_t FeedCount = 6;
    std::array<std::shared_ptr<SGBaseAttribute>, FeedCount> Feeds;
    // Where each of those inputs was filed in the last curve's attribute map (AttributeMap::FiledIndex):
    // curves are made alike, so the next one's is looked at there first, and checked by its name.
    std::array<std::uint32_t, FeedCount> InputPlaces{};

    // For a step of the caller's own that changed the wiring from generation `before` to `now` and
    // leaves Upstream true (it connected nothing that leads to a node in it): Upstream is kept.
    void Carry(std::uint64_t before, std::uint64_t now)
    {
        if (Generation == before)
            Generation = now;
    }
};

// When a new curve that drives an attribute nothing drove yet (the first case above) is first
// evaluated; a curve spliced into a chain is pulled by it as it is connected, either way.
enum class FirstEvaluation {
    OnConnect, // the attribute pulls the curve's value (without keys) as they are connected
    // The caller gives the curve its keys next and then reads the attribute (or the curve): the
    // connection does not pull, and the curve answers its stash request at once, with the keys it
    // was made with, as the evaluation on connecting would have. Everything ends as with OnConnect
    // followed by the same steps, with one evaluation fewer.
    AfterKeys,
};

// The same with a curve node made ahead by MakeUnregisteredCurve (before the caller took the lock),
// which is registered instead of a new one; a null one is made here. A caller making many curves in
// one layer passes the same run to each. A given `made` is set to the registered curve node (null
// when the answer is empty), so that the caller need not look it up by its UUID.
std::string CreateACForAttribute(const std::string& nodeUUID, const std::string& attributeName,
                                 const std::string& layerUUID, bool connect, std::unique_ptr<SGBaseNode> madeAhead,
                                 CurveRun* run = nullptr, FirstEvaluation firstEvaluation = FirstEvaluation::OnConnect,
                                 SGBaseNode** made = nullptr);
// An unregistered curve node for attributeName (SceneGraph::MakeUnregisteredNode); no lock needed.
std::unique_ptr<SGBaseNode> MakeUnregisteredCurve(const std::string& attributeName);

enum class KeyWrite {
    Inserted,  // a new key at the frame
    Rewritten, // the key within 1e-5 of the frame got the new value
    Refused,   // the curve's layer has weight 0: no key value can bring the attribute to the target
};

// Writes one key into curve (a curve of the chain that drives the node's attribute) at `frame`, so
// that the top of the chain gives `target` there: the layers' terms are those of the chain evaluated
// at `frame` (the timeline does not move), so a key written away from the current frame is as right
// as one written at it. With wrapAngle and an earlier key, the key is instead the angle equal to
// target modulo 360 nearest to that key's value. The key's handles, and those of its neighbours
// facing it, point at the neighbours at a fifth of each span; a key without neighbours has flat
// handles one frame either side. The keys are written in one set (recorded for the next store
// point), marked dirty and pushed into the chain at once. A curve that is not in the chain is keyed
// as if it were the chain alone.
KeyWrite CreateKeyOnAC(const std::string& nodeUUID, const std::string& attributeName, double frame, double target,
                       bool wrapAngle, const std::string& curveUUID);

} // namespace TAVO::SG

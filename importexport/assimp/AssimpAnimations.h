#pragma once
// The animations of an assimp scene into animation stacks, layers and Bezier curve nodes. Every
// animation becomes a stack with one layer "BaseAnimLayer" under the imported scene; every channel
// naming a joint or transform of the import becomes curves in that layer: one per animated axis of
// translation and scale, and for rotation one per Euler angle on an Euler-to-quaternion node that
// drives the node's "Rotation". Channels are matched and their keys converted (on the task pool)
// before the scene mutex is taken; the curve nodes are made a few channels at a time with it let
// go, and under it only the stacks, layers and curves are registered and wired.
#include "importexport/common/ImportHelpers.h"

#include "core/curves/CurveKeys.h"

#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct aiNodeAnim;
struct aiScene;

namespace TAVO::Base {
class BaseNode;
}

namespace TAVO::ImportExport {

// The keys of one channel of one kind, per axis X, Y, Z, for the imported object it animates.
struct ChannelKeys {
    std::shared_ptr<Base::BaseNode> object;
    const aiNodeAnim* channel = nullptr;
    ChannelKind kind = ChannelKind::Translation;
    std::array<Math::CPs<double>, 3> axes;
};

// fps / ticksPerSecond. A rate of 0 (the file states none) or one that is not a finite positive
// number falls back to 25 ticks per second with a warning, so key times stay finite.
double FramesPerTick(double fps, double ticksPerSecond);

// Fills record.axes from its channel: translation keys times unitScale, scale keys as they are,
// rotation keys as Euler angles (degrees) unwrapped so consecutive keys never jump by more than 180.
// Key times are ticks times framesPerTick; inner keys get handles a fifth of the way to their
// neighbours, the outer ones flat handles one frame away. Touches only the record.
void ConvertChannelKeys(ChannelKeys& record, double framesPerTick, double unitScale);

// The animations of a file, converted: per animation its name and its channel records, rotations
// first, then translations, then scales.
struct PreparedAnimation {
    std::string name;
    std::vector<ChannelKeys> records;
};
struct PreparedAnimations {
    bool any = false; // the file has animations (else the scene gets "AnimStack0")
    std::vector<PreparedAnimation> animations;
};

// Matches every channel by name to the joints and transforms among importedObjects (the first of a
// name in the set's order; a later channel of the same object replaces the earlier one), converts
// its keys at fps frames per second. Touches only the file's scene and the records; needs no lock.
PreparedAnimations PrepareAnimations(const aiScene& scene, const std::set<std::shared_ptr<Base::BaseNode>>& importedObjects,
                                     double fps, double unitScale);

// The stacks, layers and curves of the prepared animations below the Scene node sceneUUID (the first
// stack current, its curves driving their attributes at once); without animations "AnimStack0" with
// "BaseAnimLayer". The objects' scene-graph nodes exist. GlobalSceneMutex is taken in slices of
// about sliceMs (SlicedSceneHold), each ending after a whole channel, so that a long animation does
// not stop the viewport; the curve nodes of a few channels at a time are made with it let go, just
// before those channels are written. The caller must not hold it. Answers the longest slice in
// milliseconds.
double AddAnimationsInSlices(PreparedAnimations& prepared, const std::string& sceneUUID, double sliceMs);

} // namespace TAVO::ImportExport

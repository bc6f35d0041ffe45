#pragma once
// The animations of an assimp scene into animation stacks, layers and Bezier curve nodes. Every
// animation becomes a stack with one layer "BaseAnimLayer" under the imported scene; every channel
// naming a joint or transform of the import becomes curves in that layer: one per animated axis of
// translation and scale, and for rotation one per Euler angle on an Euler-to-quaternion node that
// drives the node's "Rotation". Keys are converted on the task pool; the scene graph is changed only
// by the calling thread, which holds GlobalSceneMutex.
#include "importexport/common/ImportHelpers.h"

#include "core/curves/CurveKeys.h"

#include <array>
#include <memory>
#include <set>
#include <string>

struct aiNodeAnim;
struct aiScene;

namespace TAVO::Base {
class BaseNode;
}

namespace TAVO::ImportExport {

// The keys of one channel of one kind, per axis X, Y, Z.
struct ChannelKeys {
    std::string nodeUUID;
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

// The stacks, layers and curves of every animation of scene below the Scene node sceneUUID (the
// first stack current, its curves driving their attributes at once); a scene without animations
// gets "AnimStack0" with "BaseAnimLayer". Channels are matched by name to the joints and transforms
// among importedObjects. The caller holds GlobalSceneMutex.
void AddAnimationsLocked(const aiScene& scene, const std::string& sceneUUID,
                         const std::set<std::shared_ptr<Base::BaseNode>>& importedObjects, double unitScale);

} // namespace TAVO::ImportExport

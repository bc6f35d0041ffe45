#pragma once
// Pieces both importers share: object-tree building, the joint maker, and the Bezier keys and curve
// nodes of imported animation channels.
#include "core/curves/CurveKeys.h"
#include "core/objectmodel/records/PixmapByteArray.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>

namespace TAVO::Base {
class BaseNode;
}
namespace TAVO::Skeleton {
class Joint;
}
namespace TAVO::SceneObj {
struct bindMatrices;
}
namespace TAVO::SG {
class SceneGraph;
class SGBaseNode;
struct CurveRun;
}

class QImage;
class QObject;

namespace TAVO::ImportExport {

// A loader's progress value and text: written by the job, read from the GUI thread; every access is
// serialised. Each change is followed by SceneGraph::UpdateProgressImport.
class ImportProgressPair {
public:
    // Text := text; value := value, or added to the current value; then the notification.
    void Set(const std::string& text, double value, bool add);
    double Value() const;
    std::string Text() const;
    // SceneGraph::AddSGNodesFromBaseNodes for nodes under the Scene node sceneUUID, its progress steps
    // published through this pair as they come (on the calling thread only). The caller holds
    // GlobalSceneMutex; context is the loader (the relay's owner while it runs).
    void AddSGNodesLocked(QObject* context, const std::string& sceneUUID,
                          const std::set<std::shared_ptr<Base::BaseNode>>& nodes);

private:
    mutable std::mutex Mutex;
    double Progress = 0.0;
    std::string ProgressText;
};

// GlobalSceneMutex taken in slices by a long import step: Pause, called between two whole steps,
// lets the lock go once the slice has held it for sliceMs, so that the viewport can draw a frame
// in between. The steps must leave the graph whole and look their nodes up again after a pause.
// Held from construction to destruction (or End); the caller must not hold it already.
class SlicedSceneHold {
public:
    explicit SlicedSceneHold(double sliceMs);
    ~SlicedSceneHold();
    SlicedSceneHold(const SlicedSceneHold&) = delete;
    SlicedSceneHold& operator=(const SlicedSceneHold&) = delete;

    void Pause();
    // Lets the lock go while work runs (work must not touch the graph), then takes it again: the
    // steps after it look their nodes up again, as after a pause.
    template <class Work>
    void WhileLetGo(Work&& work)
    {
        if (!Holding) {
            work();
            return;
        }
        Release();
        work();
        Take();
    }
    // Lets the lock go for good; answers the longest slice in milliseconds.
    double End();

private:
    void Take();
    void Release();

    double SliceMs;
    double LongestMs = 0.0;
    bool Holding = false;
    std::chrono::steady_clock::time_point Since;
};

// Writes a mesh node's bind list: "BindMatrices", "InterimBindMatTrans" (the same with identity
// matrices), "IsSkinableIn" when the list is not empty; then reads "ForceUpdate". Caller holds
// GlobalSceneMutex.
void WriteBindListLocked(SG::SGBaseNode& meshNode, const SceneObj::bindMatrices& list);

// A new AnimationStack named name with one "BaseAnimLayer" under the Scene node sceneUUID (current
// when first); empty UUIDs when a node could not be made. Caller holds GlobalSceneMutex.
std::pair<std::string, std::string> CreateStackWithLayerLocked(SG::SceneGraph& graph, const std::string& name,
                                                               const std::string& sceneUUID, bool first);

// image encoded in format ("JPG" or "PNG") with the default quality, as Base64 text.
QByteArray EncodeImageBase64(const QImage& image, const char* format);
// The texture file at path (a regular file only, read with the 256 MB allocation limit): a TGA
// through the TGA fallback, a ".jpg" holding PNG bytes on a second try; kept as JPG for a ".jpg"
// name, else PNG. Nothing when it cannot be read. Safe on task threads.
std::optional<SceneObj::QPixmapByteArray> ReadTextureImage(const std::string& path);

// The <channel> elements of a Collada file's animations (0 when it cannot be read): what the file
// declares, to tell when the reader dropped its animation. Reads the file as a stream, in bounded
// memory.
std::size_t CountDaeAnimationChannels(const std::string& path);

// child joins parent's child list and points back to it.
void AttachChild(const std::shared_ptr<Base::BaseNode>& parent, const std::shared_ptr<Base::BaseNode>& child);
// node and all its descendants into set (children first; the set orders by pointer).
void GatherNodes(const std::shared_ptr<Base::BaseNode>& node, std::set<std::shared_ptr<Base::BaseNode>>& set);

// A ball-and-socket joint with identity axes and orientation, IK weights 1, its constraint set from
// rotation, scale and translation. Without a scale the joint keeps (1, 1, 1).
std::shared_ptr<Skeleton::Joint> MakeImportedJoint(const std::string& name, const Math::Quaternion& rotation,
                                                   const Math::Vec3* scale, const Math::Vec3& translation);

// A key's handles flat, one frame either side of it: an end key's (or a lone one's).
inline void GiveFlatHandles(Math::ControlPoint<double>& key)
{
    key.tanIn = key.tanOut = key.value;
    key.knotTanIn = key.knot - 1.0;
    key.knotTanOut = key.knot + 1.0;
}
// A key's handles a fifth of the way to the keys before and after it.
inline void GiveFifthHandles(Math::ControlPoint<double>& key, double previousValue, double previousTime,
                             double nextValue, double nextTime)
{
    key.tanIn = key.value - (key.value - previousValue) / 5.0;
    key.knotTanIn = key.knot - (key.knot - previousTime) / 5.0;
    key.tanOut = key.value + (nextValue - key.value) / 5.0;
    key.knotTanOut = key.knot + (nextTime - key.knot) / 5.0;
}
// Appends a key with flat handles one frame away and gives the key before it, which now has both
// neighbours, handles a fifth of the way to them.
void AppendBezierKey(Math::CPs<double>& keys, double value, double time);
// The keys that count calls of AppendBezierKey would append to the empty list keys, key k of value
// valueAt(k) at time timeAt(k), each written once: both are asked once per key, in key order.
template <class ValueAt, class TimeAt>
void AppendBezierKeys(Math::CPs<double>& keys, std::size_t count, ValueAt&& valueAt, TimeAt&& timeAt)
{
    keys.cps.reserve(count);
    double previousValue = 0.0;
    double previousTime = 0.0;
    double value = count > 0 ? valueAt(std::size_t{0}) : 0.0;
    double time = count > 0 ? timeAt(std::size_t{0}) : 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        Math::ControlPoint<double>& key = keys.cps.emplace_back();
        key.value = value;
        key.knot = time;
        if (k + 1 < count) {
            const double nextValue = valueAt(k + 1);
            const double nextTime = timeAt(k + 1);
            if (k > 0)
                GiveFifthHandles(key, previousValue, previousTime, nextValue, nextTime);
            else
                GiveFlatHandles(key);
            previousValue = value;
            previousTime = time;
            value = nextValue;
            time = nextTime;
        } else {
            GiveFlatHandles(key);
        }
    }
}

enum class ChannelKind : int { Translation = 0, Scale = 1, Rotation = 2 };

// The nodes the curves of one channel may need, made before the caller takes GlobalSceneMutex so
// that the hold only registers and connects them: the Euler-to-quaternion node of a rotation and a
// curve per animated axis. Nodes left unused are destroyed with the record.
struct ChannelNodesMadeAhead {
    std::unique_ptr<SG::SGBaseNode> rotationDriver;
    std::array<std::unique_ptr<SG::SGBaseNode>, 3> curves;
};
// Those nodes for the object named objectName (no lock needed: the graph is not read).
ChannelNodesMadeAhead MakeChannelNodesAhead(const std::string& objectName, ChannelKind kind,
                                            const std::array<Math::CPs<double>, 3>& axes);

// Curves in layer for the animated axes (a non-empty key list each) of one kind of node nodeUUID:
// "TransX/Y/Z", "ScaleX/Y/Z", or for rotation "RotX/Y/Z" of the Euler-to-quaternion node that drives
// the node's "Rotation" (made with the node's rest angles when there is none). An existing curve of
// the layer is reused; a new one drives its attribute when connect is set. New nodes are taken from
// madeAhead where it has them. The keys become the curves' own (a caller done with them moves them
// in, and keys in time order are not copied). A caller writing many channels into one layer passes
// the same run to each (SG::CurveRun). Caller holds GlobalSceneMutex.
void WriteChannelCurvesLocked(SG::SceneGraph& graph, const std::string& nodeUUID, ChannelKind kind,
                              std::array<Math::CPs<double>, 3> axes, const std::string& layer, bool connect,
                              ChannelNodesMadeAhead* madeAhead = nullptr, SG::CurveRun* run = nullptr);

// One channel of a batch written by WriteChannelsCurvesLocked: what WriteChannelCurvesLocked takes
// for it (the keys are taken from *axes).
struct ChannelWrite {
    const std::string* nodeUUID = nullptr;
    ChannelKind kind = ChannelKind::Translation;
    std::array<Math::CPs<double>, 3>* axes = nullptr;
    ChannelNodesMadeAhead* madeAhead = nullptr;
};
// WriteChannelCurvesLocked for each channel in writes (same layer, connect and run), ending as
// channel after channel would.
void WriteChannelsCurvesLocked(SG::SceneGraph& graph, std::span<ChannelWrite> writes, const std::string& layer,
                               bool connect, SG::CurveRun* run = nullptr);

} // namespace TAVO::ImportExport

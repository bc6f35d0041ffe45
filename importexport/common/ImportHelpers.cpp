/*
 * Turns data read by an importer into scene objects and graph nodes: joints and object trees,
 * Bezier keys, texture bytes, bind lists, animation stacks and channel curves. The functions
 * ending in Locked change the graph and rely on the caller holding GlobalSceneMutex, which
 * SlicedSceneHold can take in slices. A channel's keys are built first, its nodes may be made
 * before the lock is taken, and WriteChannelsCurvesLocked then registers the nodes, moves the keys
 * in and evaluates from the curves towards the driven node. That order matters, because a node
 * evaluated too early hands on a stale value.
 */
#include "importexport/common/ImportHelpers.h"

#include "scenegraph/core/CurveCreation.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/AnimNodeIO.h"
#include "scenegraph/nodes/SGInterpBezierAC.h"

#include "core/Globals.h"
#include "core/math/Mat3x3.h"
#include "core/math/Mat4x4.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/skeleton/Joint.h"

#include "core/objectmodel/records/BindMatrices.h"
#include "core/utils/ImageLoading.h"

#include <spdlog/spdlog.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QXmlStreamReader>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

namespace TAVO::ImportExport {

using SG::SceneGraph;
using SG::SGBaseNode;

SlicedSceneHold::SlicedSceneHold(double sliceMs)
    : SliceMs(sliceMs)
{
    Take();
}

SlicedSceneHold::~SlicedSceneHold()
{
    End();
}

void SlicedSceneHold::Take()
{
    GlobalSceneMutex.lock();
    Holding = true;
    // The clock starts once the lock is obtained, so time spent waiting for it does not count
    // towards the slice.
    Since = std::chrono::steady_clock::now();
}

void SlicedSceneHold::Release()
{
    // Measured before the unlock and folded into the maximum that End returns. The callers make
    // sure that the lock is held, as unlocking a mutex that is not held is undefined.
    const std::chrono::duration<double, std::milli> held = std::chrono::steady_clock::now() - Since;
    LongestMs = std::max(LongestMs, held.count());
    Holding = false;
    GlobalSceneMutex.unlock();
}

void SlicedSceneHold::Pause()
{
    // With a slice of 8 ms, a call 5 ms in does nothing, while one at 9 ms lets go, takes the lock
    // again and restarts the clock. After End, Holding is false and the call has no effect.
    if (Holding && std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Since).count() >= SliceMs) {
        Release();
        Take();
    }
}

double SlicedSceneHold::End()
{
    // The test lets End be called by hand and again by the destructor; the second call only
    // returns the same maximum.
    if (Holding)
        Release();
    return LongestMs;
}
namespace AnimIO = SG::AnimIO;

void AttachChild(const std::shared_ptr<Base::BaseNode>& parent, const std::shared_ptr<Base::BaseNode>& child)
{
    parent->AddChild(child);
    child->SetParent(parent);
}

void GatherNodes(const std::shared_ptr<Base::BaseNode>& node, std::set<std::shared_ptr<Base::BaseNode>>& set)
{
    // A null node adds nothing. The walk does not consult the set before descending, so the nodes
    // must form a tree.
    if (!node)
        return;
    for (const auto& child : node->GetChildren())
        GatherNodes(child, set);
    set.insert(node);
}

std::shared_ptr<Skeleton::Joint> MakeImportedJoint(const std::string& name, const Math::Quaternion& rotation,
                                                   const Math::Vec3* scale, const Math::Vec3& translation)
{
    auto joint = std::make_shared<Skeleton::Joint>(name);
    joint->SetAnatomicalType(1);
    // Axes and orientation are reset before the transform is set, because the constraint is later
    // filled from that transform.
    if (const auto constraint = joint->GetAnatomicalJoint()) {
        Math::Mat3x3 axes;
        axes.SetIdentity();
        constraint->SetLocalAxisOfRotation(axes);
        constraint->SetOrientMatrix(Math::Mat4x4());
    }
    joint->SetRotation(rotation);
    if (scale)
        joint->SetScale(*scale);
    joint->SetTranslation(translation);
    joint->SetIKRotWeight(1.0);
    joint->SetIKTransWeight(1.0);
    // Runs after the setters above, since it reads the values back from the joint; that way a
    // joint given no scale passes on its own default. The joint's local transform is then
    // recomputed from the constraint, so the two agree.
    if (const auto constraint = joint->GetAnatomicalJoint()) {
        constraint->SetFromLocalRotation(joint->GetRotation(), joint->GetScale(), joint->GetTranslation());
        joint->UpdateLocalTransformFromConstraint();
    }
    return joint;
}

// Keys are expected in time order, since neighbours are taken by position in the list. With values
// 0, 5, 10 at times 0, 10, 20, the third call gives the middle key an incoming handle of 4 at time
// 8 and an outgoing one of 6 at time 12. The first and the last key keep their flat handles.
void AppendBezierKey(Math::CPs<double>& keys, double value, double time)
{
    Math::ControlPoint<double> key;
    key.value = value;
    key.knot = time;
    GiveFlatHandles(key);
    keys.cps.push_back(key);
    const std::size_t count = keys.cps.size();
    // With fewer than three keys none has a neighbour on both sides, so the flat handles stand.
    if (count < 3)
        return;
    const auto& previous = keys.cps[count - 3];
    const auto& next = keys.cps[count - 1];
    GiveFifthHandles(keys.cps[count - 2], previous.value, previous.knot, next.value, next.knot);
}

void ImportProgressPair::Set(const std::string& text, double value, bool add)
{
    {
        // The lock ends with this block, before the signal goes out: a slot run directly on this
        // thread may call Value or Text, and locking this non-recursive mutex twice would
        // deadlock.
        std::lock_guard lock(Mutex);
        ProgressText = text;
        Progress = add ? Progress + value : value;
    }
    emit SceneGraph::GetInstance()->UpdateProgressImport();
}

double ImportProgressPair::Value() const
{
    std::lock_guard lock(Mutex);
    return Progress;
}

std::string ImportProgressPair::Text() const
{
    std::lock_guard lock(Mutex);
    return ProgressText;
}

void ImportProgressPair::AddSGNodesLocked(QObject* context, const std::string& sceneUUID,
                                          const std::set<std::shared_ptr<Base::BaseNode>>& nodes)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    // The graph is handed pointers to these two locals and not to the members, which may only be
    // touched under Mutex. They start from the current values, so progress carries on from where
    // it stood.
    double stageProgress = Value();
    std::string stageText = Text();
    // A direct connection runs the relay on whichever thread emits the signal. Emissions from
    // other threads are ignored, because they would read the two locals while this thread may be
    // writing them.
    const auto jobThread = std::this_thread::get_id();
    const auto relay = QObject::connect(graph, &SceneGraph::UpdateProgressImport, context, [&, jobThread] {
        if (std::this_thread::get_id() != jobThread)
            return;
        std::lock_guard lock(Mutex);
        Progress = stageProgress;
        ProgressText = stageText;
    }, Qt::DirectConnection);
    graph->AddSGNodesFromBaseNodes(sceneUUID, nodes, &stageProgress, &stageText);
    // The relay refers to locals of this call, so it has to be gone before they are.
    QObject::disconnect(relay);
}

void WriteBindListLocked(SGBaseNode& meshNode, const SceneObj::bindMatrices& list)
{
    // Copied whole and then reset, so the interim list has the same entries in the same order as
    // the real one.
    SceneObj::bindMatrices interim = list;
    for (auto& entry : interim.entries)
        entry.matrix = Math::Mat4x4();
    meshNode.SetValueOf("BindMatrices", list);
    meshNode.SetValueOf("InterimBindMatTrans", interim);
    // An empty list leaves the flag as it was and does not clear it. The read of "ForceUpdate"
    // comes after all the writes, so that it sees the new lists.
    if (!list.entries.empty())
        meshNode.SetValueOf("IsSkinableIn", true);
    (void)meshNode.ValueOf<bool>("ForceUpdate");
}

std::pair<std::string, std::string> CreateStackWithLayerLocked(SceneGraph& graph, const std::string& name,
                                                               const std::string& sceneUUID, bool first)
{
    const std::string stack = graph.CreateNode(ToInt(NodeType::AnimationStack), name, false);
    const std::string layer = graph.CreateNode(ToInt(NodeType::AnimationLayer), "BaseAnimLayer", false);
    SGBaseNode* stackNode = graph.GetSGNode(stack);
    SGBaseNode* layerNode = graph.GetSGNode(layer);
    SGBaseNode* sceneNode = graph.GetSGNode(sceneUUID);
    // If one of the three nodes is not found, two empty strings are returned and nothing is
    // connected.
    if (!stackNode || !layerNode || !sceneNode)
        return {};
    graph.ConnectNodesByName(*stackNode, "Self", *layerNode, "Parent", false);
    AnimIO::Write<std::string>(*layerNode, "Parent", stack);
    // Read, extended and written back, so layers the stack already lists are kept.
    auto layers = AnimIO::Read<std::vector<std::string>>(*stackNode, "AnimLayers");
    layers.push_back(layer);
    AnimIO::Write(*stackNode, "AnimLayers", layers);
    graph.ConnectNodesByName(*sceneNode, "Self", *stackNode, "Parent", false);
    // Only the first stack becomes the current one; later stacks are added without changing the
    // scene's choice.
    if (first) {
        AnimIO::Write<std::string>(*sceneNode, "CurrentAnimStack", stack);
        (void)AnimIO::Read<bool>(*sceneNode, "ForceUpdate");
    }
    return {stack, layer};
}

std::size_t CountDaeAnimationChannels(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    QXmlStreamReader xml(&file);
    std::size_t channels = 0;
    // A depth, not a total: "channel" elements count only while it is above 0. Two animation
    // libraries with 3 and 2 channels give 5.
    int inAnimations = 0;
    // atEnd is also true after a parse error, so malformed XML ends the loop and the channels
    // counted up to there are returned.
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("library_animations"))
                ++inAnimations;
            else if (inAnimations > 0 && xml.name() == QLatin1String("channel"))
                ++channels;
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("library_animations")) {
            --inAnimations;
        }
    }
    return channels;
}

QByteArray EncodeImageBase64(const QImage& image, const char* format)
{
    QByteArray bytes;
    // The buffer writes straight into bytes, which therefore holds the encoded image once save
    // returns. With no file name to go by, format alone picks the encoder.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    spdlog::info("Buffer Size: {0}", bytes.size());
    return bytes.toBase64();
}

std::optional<SceneObj::QPixmapByteArray> ReadTextureImage(const std::string& path)
{
    // The last three characters, not the true suffix: "skin.jpg" gives "JPG", but "skin.jpeg"
    // gives "PEG" and is therefore stored as PNG. A path shorter than three characters is taken
    // whole, which keeps the subtraction from wrapping.
    std::string ext = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    // The unsigned char parameter matters: toupper is undefined for negative values, which bytes
    // of a UTF-8 name can be where char is signed.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Only regular files: a device, pipe or folder named by a file must not block or be read.
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::u8path(path), error)) {
        spdlog::warn("IMAGE IS STILL NULL WILL BE REMOVED FROM TEXINFO");
        return std::nullopt;
    }
    // In megabytes, and a setting of the whole process: it applies to other QImageReader uses as
    // well. An image that needs more comes back null and takes the failure path below.
    QImageReader::setAllocationLimit(256);
    const QString fileName = QString::fromStdString(path);
    QImage image = QImageReader(fileName).read();
    if (image.isNull()) {
        spdlog::info("+++++++++++++++ Image Was Null, Extension is: {0}", ext);
        if (ext == "TGA") {
            bool ok = false;
            // The result counts only when ok is set; otherwise it is replaced by a null image, so
            // that the check below refuses it.
            image = Common::LoadImageWithTGAFallback(path, ok);
            if (!ok)
                image = QImage();
        } else if (ext == "JPG") {
            image = QImageReader(fileName, "PNG").read(); // a PNG file under a .jpg name
        }
    }
    if (image.isNull()) {
        spdlog::warn("IMAGE IS STILL NULL WILL BE REMOVED FROM TEXINFO");
        return std::nullopt;
    }
    spdlog::info("QImage DATA Size: {0}x{1} ", image.width(), image.height());
    // Pixels are encoded anew whatever the source was, so a TGA ends up as PNG and a PNG found
    // under a .jpg name as JPG.
    const char* format = ext == "JPG" ? "JPG" : "PNG";
    return SceneObj::QPixmapByteArray{format, EncodeImageBase64(image, format)};
}

namespace {

// Rows are indexed by the value of ChannelKind and columns by axis, so [2][0] is "RotX". Changing
// the order of either the enum or the rows alone would send keys to the wrong attributes. The last
// row names attributes of the Euler-to-quaternion node, not of the animated node.
constexpr const char* const CurveNames[3][3] = {
    {"TransX", "TransY", "TransZ"}, {"ScaleX", "ScaleY", "ScaleZ"}, {"RotX", "RotY", "RotZ"}};

// Shared by the path that makes the node ahead and the one that makes it under the lock, so that
// both give the same name.
std::string RotationDriverName(const std::string& objectName)
{
    return objectName + "_E2QNode";
}

// The Euler-to-quaternion node that drives the node's rotation, made with the node's rest angles
// when there is none. The run's upstream nodes stay true through making it unless the node is among
// them: the new driver leads nowhere but to the node.
std::string RotationDriverLocked(SceneGraph& graph, SGBaseNode& node, std::unique_ptr<SGBaseNode> madeAhead,
                                 SG::CurveRun* run)
{
    SG::SGBaseAttribute* rotation = node.GetAttribute("Rotation");
    const std::vector<std::string> drivers =
        rotation ? SceneGraph::GetConnectedNodes(*rotation, "Quat") : std::vector<std::string>();
    if (drivers.size() > 1)
        spdlog::warn("Multiple Nodes are connected to Rotation Attribute of Joint, which should not be the case");
    // An existing driver is used as it stands: its angles are not rewritten, and a node made ahead
    // is destroyed on return. With several drivers the first one is taken.
    if (!drivers.empty())
        return drivers.front();

    if (!madeAhead) {
        const auto object = node.GetObject();
        madeAhead = SceneGraph::MakeUnregisteredNode(ToInt(NodeType::Euler2QuatNode),
                                                     RotationDriverName(object ? object->GetName() : std::string()));
    }
    // False without a run, and false when the node is itself upstream, because the new driver
    // would then be upstream too.
    const bool keepsUpstream =
        run && std::find(run->Upstream.begin(), run->Upstream.end(), &node) == run->Upstream.end();
    // Taken before the first change to the graph, so that the span given to Carry covers adding
    // the node and connecting it.
    const std::uint64_t before = graph.GetConnectionGeneration();
    const std::string e2q = graph.AddMadeNode(std::move(madeAhead), false);
    SGBaseNode* e2qNode = graph.GetSGNode(e2q);
    // The empty name tells the caller to skip this channel.
    if (!e2qNode)
        return {};
    // Read while the rotation is still the node's own. The angles are written and the driver
    // evaluated before "Quat" is connected, so that an axis without keys keeps its rest angle and
    // the node does not turn when the connection is made.
    const Math::Vec3 rest = AnimIO::Read<Math::Quaternion>(node, "Rotation").ToEuler(Math::EulerRotationSequence::zyx);
    AnimIO::Write(*e2qNode, "RotX", rest.x);
    AnimIO::Write(*e2qNode, "RotY", rest.y);
    AnimIO::Write(*e2qNode, "RotZ", rest.z);
    // Both new connections between nodes at hand; a missing timeline is refused by name, with its line.
    if (const SGBaseNode* timeline = graph.GetSGNode(graph.GetDefaultTimeline()))
        graph.ConnectNodesByName(*timeline, "CurrentFrameOut", *e2qNode, "Frame", false);
    else
        graph.ConnectByName(graph.GetDefaultTimeline(), "CurrentFrameOut", e2q, "Frame", false);
    (void)AnimIO::Read<bool>(*e2qNode, "ForceUpdate");
    graph.ConnectNodesByName(*e2qNode, "Quat", node, "Rotation", false);
    if (keepsUpstream)
        run->Carry(before, graph.GetConnectionGeneration());
    return e2q;
}

} // namespace

ChannelNodesMadeAhead MakeChannelNodesAhead(const std::string& objectName, ChannelKind kind,
                                            const std::array<Math::CPs<double>, 3>& axes)
{
    ChannelNodesMadeAhead made;
    if (kind == ChannelKind::Rotation)
        made.rotationDriver = SceneGraph::MakeUnregisteredNode(ToInt(NodeType::Euler2QuatNode), RotationDriverName(objectName));
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // An axis without keys keeps a null pointer; the writer skips the same axes, so no curve
        // is missed.
        if (!axes[axis].cps.empty())
            made.curves[axis] = SG::MakeUnregisteredCurve(CurveNames[static_cast<int>(kind)][axis]);
    }
    return made;
}

void WriteChannelCurvesLocked(SceneGraph& graph, const std::string& nodeUUID, ChannelKind kind,
                              std::array<Math::CPs<double>, 3> axes, const std::string& layer, bool connect,
                              ChannelNodesMadeAhead* madeAhead, SG::CurveRun* run)
{
    // A batch of one. The record points at the parameters of this call, which outlive the nested
    // call.
    ChannelWrite write{&nodeUUID, kind, &axes, madeAhead};
    WriteChannelsCurvesLocked(graph, std::span<ChannelWrite>(&write, 1), layer, connect, run);
}

void WriteChannelsCurvesLocked(SceneGraph& graph, std::span<ChannelWrite> writes, const std::string& layer,
                               bool connect, SG::CurveRun* run)
{
    // Each step is taken for every channel before the next: the steps' code is far larger than the
    // instruction cache, and taken in turn for each curve it was fetched again for each.
    struct Channel {
        // Stays null for an unknown node; target and curves then stay null as well, and the later
        // steps pass the channel over.
        SGBaseNode* node = nullptr;
        std::string driver;                  // a rotation's Euler-to-quaternion node
        // Points either at the caller's UUID or at driver in this same record. Null marks a
        // channel to skip.
        const std::string* target = nullptr; // the node whose attributes the curves drive
        SGBaseNode* driven = nullptr;
        // Null for an axis without keys, so the steps below need no second look at the key lists,
        // which are empty once moved.
        std::array<SGBaseNode*, 3> curves{};
    };
    // Sized once and not grown afterwards: growing would move the records and leave target
    // pointing at an old driver string.
    std::vector<Channel> channels(writes.size());
    for (std::size_t c = 0; c < writes.size(); ++c) {
        ChannelWrite& write = writes[c];
        Channel& channel = channels[c];
        channel.node = graph.GetSGNode(*write.nodeUUID);
        if (!channel.node)
            continue;
        if (write.kind == ChannelKind::Rotation) {
            // The node made ahead is moved out of the caller's record, which is left with a null
            // pointer in its place.
            channel.driver = RotationDriverLocked(graph, *channel.node,
                                                  write.madeAhead ? std::move(write.madeAhead->rotationDriver) : nullptr,
                                                  run);
            if (channel.driver.empty())
                continue;
            channel.target = &channel.driver;
            // Found once: making and connecting curves adds nodes but takes none away.
            channel.driven = graph.GetSGNode(channel.driver);
        } else {
            channel.target = write.nodeUUID;
            channel.driven = channel.node;
        }
    }
    for (std::size_t c = 0; c < writes.size(); ++c) {
        ChannelWrite& write = writes[c];
        Channel& channel = channels[c];
        if (!channel.target)
            continue;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            if ((*write.axes)[axis].cps.empty())
                continue;
            const char* attribute = CurveNames[static_cast<int>(write.kind)][axis];
            // A reference into the record, so that a curve found here, or one handed back through
            // the last argument of the creation call, is what the later steps see.
            SGBaseNode*& curveNode = channel.curves[axis];
            // A curve already in this layer for the attribute is reused, and its keys are replaced
            // below. Curves of other layers are not considered.
            curveNode = channel.driven ? graph.GetAnimCurveNodeInLayer(channel.driven, attribute, layer) : nullptr;
            // A new curve is evaluated first below, with its keys.
            if (!curveNode)
                (void)SG::CreateACForAttribute(*channel.target, attribute, layer, connect,
                                               write.madeAhead ? std::move(write.madeAhead->curves[axis]) : nullptr,
                                               run, SG::FirstEvaluation::AfterKeys, &curveNode);
        }
    }
    for (std::size_t c = 0; c < writes.size(); ++c) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            SGBaseNode* curveNode = channels[c].curves[axis];
            if (!curveNode)
                continue;
            // A curve of this node class finds its own attributes without a search by name.
            auto* made = dynamic_cast<SG::SGInterpBezierAC<double>*>(curveNode);
            // Other node classes are searched by attribute name. The result may be null, in which
            // case no keys are written or marked dirty.
            auto* keys = made ? made->KeysAttribute() : curveNode->GetAttributeAs<Math::CPs<double>>("ControlPoints");
            if (keys)
                keys->SetValue(std::move((*writes[c].axes)[axis]));
            // The curve writes its output only when the frame moves, and a write does not mark the
            // keys dirty: without both the channel keeps the value the curve gave before its keys
            // arrived (0) until the timeline moves.
            if (SG::SGAttribute<bool>* force = made ? made->ForceUpdateOutputAttribute()
                                                : curveNode->GetAttributeAs<bool>("ForceUpdateOutput"))
                force->SetValue(true);
            if (keys)
                keys->MarkDirty();
        }
    }
    // Evaluates every curve, new or reused, only after all channels have their keys, so that the
    // first evaluation of a new curve already sees them.
    for (const Channel& channel : channels) {
        for (SGBaseNode* curveNode : channel.curves) {
            if (!curveNode)
                continue;
            if (SG::SGAttribute<bool>* update = curveNode->ForceUpdateAttribute())
                (void)update->GetValue();
        }
    }
    // Without connect, new curves drive nothing, so there are no driven attributes to bring up to
    // date.
    if (!connect)
        return;
    for (std::size_t c = 0; c < writes.size(); ++c) {
        const Channel& channel = channels[c];
        if (!channel.driven)
            continue;
        // The driven attributes take the keyed values now. A curve evaluated again at the same frame
        // hands on what its attribute holds (so that a direct edit of it stands): had the attribute
        // not taken the value yet, the curve would take back the one it held before its keys, and
        // that is what a save would write.
        for (std::size_t axis = 0; axis < 3; ++axis) {
            if (channel.curves[axis])
                (void)AnimIO::Read<double>(*channel.driven, CurveNames[static_cast<int>(writes[c].kind)][axis]);
        }
        // The Euler-to-quaternion node likewise writes its "Quat" only when the frame moves: it
        // already wrote the rest rotation when it was made, so without a forced write the driven
        // rotation stays there instead of at the first keys. Its rotation takes the value at once,
        // as above.
        if (writes[c].kind == ChannelKind::Rotation) {
            // Follows the flow of data: the angles were read just above, then the driver is
            // evaluated, and last the node's "Rotation" takes the new "Quat". Reading "Rotation"
            // earlier would fetch the rest rotation again.
            AnimIO::Write(*channel.driven, "ForceUpdateOutput", true);
            (void)AnimIO::Read<bool>(*channel.driven, "ForceUpdate");
            (void)AnimIO::Read<Math::Quaternion>(*channel.node, "Rotation");
        }
    }
}

} // namespace TAVO::ImportExport

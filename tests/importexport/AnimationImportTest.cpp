// Animations: key conversion on channels built in memory, and the stacks, layers, curves and
// Euler-to-quaternion nodes that imported glTF, OBJ and BVH files give.
#include "importexport/assimp/AssimpAnimations.h"
#include "tests/importexport/ImportFixture.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/records/Color.h"
#include "core/objectmodel/records/PrimitiveInfo.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace TAVO::Testing {

using ImportExport::ChannelKeys;
using ImportExport::ChannelKind;
using ImportExport::ConvertChannelKeys;
using ImportExport::FramesPerTick;

namespace {

std::vector<double> ValuesOf(const Math::CPs<double>& keys)
{
    std::vector<double> values;
    for (const auto& key : keys.cps)
        values.push_back(key.value);
    return values;
}

std::vector<double> KnotsOf(const Math::CPs<double>& keys)
{
    std::vector<double> knots;
    for (const auto& key : keys.cps)
        knots.push_back(key.knot);
    return knots;
}

aiQuaternion AboutX(double degrees)
{
    const double half = degrees * M_PI / 360.0;
    return aiQuaternion(static_cast<float>(std::cos(half)), static_cast<float>(std::sin(half)), 0.0f, 0.0f);
}

// Nodes "Bone0" to "Bone<count - 1>", each the child of the one before, the first the scene's root.
std::vector<int> AddBoneChain(GltfWriter& gltf, int count)
{
    std::vector<int> nodes;
    for (int n = 0; n < count; ++n)
        nodes.push_back(gltf.AddNode({{"name", QString("Bone%1").arg(n)}}));
    for (int n = 1; n < count; ++n)
        gltf.AddChild(nodes[static_cast<std::size_t>(n - 1)], nodes[static_cast<std::size_t>(n)]);
    gltf.SetSceneNodes({nodes.front()});
    return nodes;
}

// A take of two keys (at 0 and 1 second) over a chain of bones "Bone0"...: Add gives bone n a
// channel of path ("rotation", "translation", "scale") with both keys' values in values.
struct TwoKeyTake {
    explicit TwoKeyTake(int bones)
        : nodes(AddBoneChain(gltf, bones)), input(gltf.AddFloats({0.0f, 1.0f}, "SCALAR", true))
    {
    }
    void Add(int n, const std::vector<float>& values, const char* type, const char* path)
    {
        channels.append(QJsonObject{{"sampler", samplers.size()},
                                    {"target", QJsonObject{{"node", nodes[static_cast<std::size_t>(n)]}, {"path", path}}}});
        samplers.append(QJsonObject{{"input", input}, {"output", gltf.AddFloats(values, type)}});
    }
    QByteArray Glb()
    {
        gltf.AddAnimation({{"name", "Take"}, {"samplers", samplers}, {"channels", channels}});
        return gltf.Glb();
    }

    GltfWriter gltf;
    std::vector<int> nodes;
    int input;
    QJsonArray samplers, channels;
};

} // namespace

TEST(AnimationKeys, RotationKeysAreUnwrappedEulerAngles)
{
    aiNodeAnim channel;
    channel.mNumRotationKeys = 3;
    channel.mRotationKeys = new aiQuatKey[3]{{0, AboutX(170)}, {1, AboutX(-170)}, {2, AboutX(-150)}};
    // A key of length 2 is the same rotation once normalised.
    channel.mRotationKeys[2].mValue = aiQuaternion(channel.mRotationKeys[2].mValue.w * 2, channel.mRotationKeys[2].mValue.x * 2, 0, 0);
    ChannelKeys record{nullptr, &channel, ChannelKind::Rotation, {}};
    ConvertChannelKeys(record, 10.0, 1.0);
    const auto values = ValuesOf(record.axes[0]);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_NEAR(values[0], 170.0, 1e-3);
    EXPECT_NEAR(values[1], 190.0, 1e-3);
    EXPECT_NEAR(values[2], 210.0, 1e-3);
    EXPECT_EQ(KnotsOf(record.axes[0]), (std::vector<double>{0, 10, 20}));
    for (double y : ValuesOf(record.axes[1]))
        EXPECT_NEAR(y, 0.0, 1e-6);
}

TEST(AnimationKeys, EachAngleIsUnwrappedAgainstItsOwnPreviousKey)
{
    // X turns on through +180 while Z turns back through -180: each axis keeps its own direction.
    const auto aboutZThenX = [](double x, double z) {
        const double half = z * M_PI / 360.0;
        return aiQuaternion(static_cast<float>(std::cos(half)), 0.0f, 0.0f, static_cast<float>(std::sin(half))) * AboutX(x);
    };
    aiNodeAnim channel;
    channel.mNumRotationKeys = 3;
    channel.mRotationKeys = new aiQuatKey[3]{
        {0, aboutZThenX(170, -170)}, {1, aboutZThenX(-170, 170)}, {2, aboutZThenX(-150, 150)}};
    ChannelKeys record{nullptr, &channel, ChannelKind::Rotation, {}};
    ConvertChannelKeys(record, 1.0, 1.0);
    const std::vector<double> expected[3] = {{170, 190, 210}, {0, 0, 0}, {-170, -190, -210}};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const auto values = ValuesOf(record.axes[axis]);
        ASSERT_EQ(values.size(), 3u) << axis;
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(values[k], expected[axis][k], 1e-3) << "axis " << axis << " key " << k;
        EXPECT_EQ(KnotsOf(record.axes[axis]), (std::vector<double>{0, 1, 2})) << axis;
    }
}

TEST(AnimationKeys, TranslationIsScaledScaleIsNotAndInnerKeysPointAFifthToTheirNeighbours)
{
    aiNodeAnim channel;
    channel.mNumPositionKeys = 3;
    channel.mPositionKeys = new aiVectorKey[3]{{0, {0, 0, 0}}, {10, {0, 10, 0}}, {20, {0, 0, 0}}};
    channel.mNumScalingKeys = 2;
    channel.mScalingKeys = new aiVectorKey[2]{{0, {1, 2, 1}}, {5, {1, 4, 1}}};

    ChannelKeys moves{nullptr, &channel, ChannelKind::Translation, {}};
    ConvertChannelKeys(moves, 1.0, 1.0);
    const auto& y = moves.axes[1].cps;
    ASSERT_EQ(y.size(), 3u);
    EXPECT_EQ(y[1].knotTanIn, 8.0);
    EXPECT_EQ(y[1].knotTanOut, 12.0);
    EXPECT_EQ(y[1].tanIn, 8.0);
    EXPECT_EQ(y[1].tanOut, 8.0);
    for (const auto* outer : {&y[0], &y[2]}) {
        EXPECT_EQ(outer->knotTanIn, outer->knot - 1.0);
        EXPECT_EQ(outer->knotTanOut, outer->knot + 1.0);
        EXPECT_EQ(outer->tanIn, outer->value);
        EXPECT_EQ(outer->tanOut, outer->value);
        EXPECT_EQ(outer->index, -1);
    }

    ChannelKeys halved{nullptr, &channel, ChannelKind::Translation, {}};
    ConvertChannelKeys(halved, 1.0, 0.5);
    EXPECT_EQ(ValuesOf(halved.axes[1]), (std::vector<double>{0, 5, 0}));

    ChannelKeys scales{nullptr, &channel, ChannelKind::Scale, {}};
    ConvertChannelKeys(scales, 2.0, 0.5);
    EXPECT_EQ(ValuesOf(scales.axes[1]), (std::vector<double>{2, 4}));
    EXPECT_EQ(KnotsOf(scales.axes[1]), (std::vector<double>{0, 10}));
}

// A whole list appended at once is the list that appending key by key gives, field for field, for
// lists too short to have inner keys and longer ones.
TEST(AnimationKeys, AListAppendedAtOnceEqualsTheOneAppendedKeyByKey)
{
    const std::vector<std::pair<double, double>> keys{{0.5, 0.0}, {-3.25, 1.0}, {7.0, 2.5}, {1e-3, 4.0},
                                                      {2.0, 4.5}, {-8.0, 10.0}};
    for (std::size_t count = 0; count <= keys.size(); ++count) {
        Math::CPs<double> byKey;
        for (std::size_t k = 0; k < count; ++k)
            ImportExport::AppendBezierKey(byKey, keys[k].first, keys[k].second);
        Math::CPs<double> atOnce;
        std::size_t asked = 0;
        ImportExport::AppendBezierKeys(
            atOnce, count, [&](std::size_t k) { return ++asked, keys[k].first; },
            [&](std::size_t k) { return keys[k].second; });
        EXPECT_EQ(asked, count);
        ASSERT_EQ(atOnce.cps.size(), count);
        for (std::size_t k = 0; k < count; ++k) {
            const auto& a = byKey.cps[k];
            const auto& b = atOnce.cps[k];
            EXPECT_TRUE(Math::ControlPointsEqual(a, b)) << count << " keys, key " << k;
            EXPECT_EQ(a.auxiliary, b.auxiliary) << count << " keys, key " << k;
        }
    }
}

TEST(AnimationKeys, FramesPerTickFallsBackToTwentyFiveTicksWhenTheFileStatesNoRate)
{
    LogCapture log;
    EXPECT_DOUBLE_EQ(FramesPerTick(24.0, 1000.0), 0.024);
    EXPECT_DOUBLE_EQ(FramesPerTick(30.0, 30.0), 1.0);
    EXPECT_FALSE(log.Contains("Animation states 1000 ticks per second: using 25"));
    for (double rate : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_DOUBLE_EQ(FramesPerTick(24.0, rate), 24.0 / 25.0) << rate;
    EXPECT_TRUE(log.Contains("Animation states 0 ticks per second: using 25"));
}

// Another thread finds the scene lock free while the work runs and held again once it is done; after
// End the work runs without taking it.
TEST(SlicedSceneHold, LetsTheLockGoForTheWorkAndHoldsItAgainAfter)
{
    const auto freeElsewhere = [] {
        bool taken = false;
        std::thread([&] {
            taken = GlobalSceneMutex.try_lock();
            if (taken)
                GlobalSceneMutex.unlock();
        }).join();
        return taken;
    };
    ImportExport::SlicedSceneHold hold(1000.0);
    EXPECT_FALSE(freeElsewhere());
    bool freeDuringWork = false;
    hold.WhileLetGo([&] { freeDuringWork = freeElsewhere(); });
    EXPECT_TRUE(freeDuringWork);
    EXPECT_FALSE(freeElsewhere());
    hold.End();
    EXPECT_TRUE(freeElsewhere());
    bool ran = false;
    hold.WhileLetGo([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(freeElsewhere());
}

// The stacks, layers, curves and Euler-to-quaternion nodes that imported files give.
using AnimationImport = ImportTest;

TEST_F(AnimationImport, TwoAnimationsGiveTwoStacksWithTheFirstCurrentAndDriving)
{
    Import(Write("character.gltf", SkinnedCharacter().Gltf()), 0.5);
    const std::string scene = CurrentScene();
    const auto stacks = StacksOf(scene);
    ASSERT_EQ(stacks.size(), 2u);
    EXPECT_EQ(NameOf(stacks[0]), "Walk");
    EXPECT_EQ(NameOf(stacks[1]), "Wave");
    EXPECT_EQ(Value<std::string>(scene, "CurrentAnimStackOut"), stacks[0]);
    const std::string walk = LayerOf(stacks[0]);
    const std::string wave = LayerOf(stacks[1]);
    EXPECT_EQ(NameOf(walk), "BaseAnimLayer");
    EXPECT_EQ(Value<std::vector<std::string>>(stacks[1], "AnimLayers"), std::vector<std::string>{wave});

    // Hips: a key at 1000 ticks (one second, 1000 ticks per second) lands on frame 24; the rotation
    // goes through its Euler-to-quaternion node, the translation is scaled, and both drive the joint.
    const std::string hips = NodeNamed("Hips");
    const std::string hipsE2Q = NodeNamed("Hips_E2QNode");
    EXPECT_EQ(Connected(hips, "Rotation", "Quat"), std::vector<std::string>{hipsE2Q});
    const std::string rotX = CurveOf(hipsE2Q, "RotX", walk);
    ASSERT_FALSE(rotX.empty());
    EXPECT_EQ(KnotsOf(KeysOf(rotX)), (std::vector<double>{0, 24}));
    const auto turn = ValuesOf(KeysOf(rotX));
    ASSERT_EQ(turn.size(), 2u);
    EXPECT_NEAR(turn[1], 90.0, 1e-3);
    const std::string transY = CurveOf(hips, "TransY", walk);
    ASSERT_FALSE(transY.empty());
    EXPECT_EQ(ValuesOf(KeysOf(transY)), (std::vector<double>{0.5, 1.0}));
    EXPECT_EQ(Connected(hips, "TransY", "OutVal"), std::vector<std::string>{transY});
    EXPECT_TRUE(CurveOf(hips, "TransY", wave).empty());
    // Right after the import, before the timeline moves, the joint stands where its first key puts it.
    EXPECT_NEAR(Value<double>(transY, "OutVal"), 0.5, 1e-9);
    EXPECT_NEAR(Value<double>(hips, "TransY"), 0.5, 1e-9);

    // Spine is animated by the second stack only: its curves wait in their layer, and its node keeps
    // the joint's rest angles (30 degrees about Z).
    const std::string spineE2Q = NodeNamed("Spine_E2QNode");
    const std::string rotZ = CurveOf(spineE2Q, "RotZ", wave);
    EXPECT_TRUE(rotZ.empty()); // not in the chain: found only through its layer's curves
    EXPECT_TRUE(Connected(spineE2Q, "RotZ", "OutVal").empty());
    EXPECT_NEAR(Value<double>(spineE2Q, "RotZ"), 30.0, 1e-4);
    EXPECT_NEAR(Value<double>(spineE2Q, "RotX"), 0.0, 1e-4);
    std::size_t waveCurves = 0;
    for (const std::string& curve : NodesNamed("RotZ")) {
        if (Value<std::string>(curve, "AnimLayer") == wave) {
            ++waveCurves;
            EXPECT_EQ(KnotsOf(KeysOf(curve)), (std::vector<double>{0, 12}));
        }
    }
    EXPECT_EQ(waveCurves, 1u);
}

// A long take: more keys than the loader converts on its own thread, so they are converted on the
// task pool. Every node's curves still get exactly that node's keys, in order.
TEST_F(AnimationImport, ALongTakeGivesEveryNodeItsOwnKeys)
{
    constexpr int Nodes = 4, Keys = 3000;
    GltfWriter gltf;
    const std::vector<int> nodes = AddBoneChain(gltf, Nodes);
    std::vector<float> times;
    for (int k = 0; k < Keys; ++k)
        times.push_back(static_cast<float>(k) / 24.0f);
    const int input = gltf.AddFloats(times, "SCALAR", true);
    QJsonArray samplers, channels;
    for (int n = 0; n < Nodes; ++n) {
        std::vector<float> moves, turns;
        for (int k = 0; k < Keys; ++k) {
            moves.insert(moves.end(), {0.0f, static_cast<float>(n * 10000 + k), 0.0f});
            const aiQuaternion turn = AboutX(n + 0.01 * k);
            turns.insert(turns.end(), {turn.x, turn.y, turn.z, turn.w});
        }
        samplers.append(QJsonObject{{"input", input}, {"output", gltf.AddFloats(moves, "VEC3")}});
        samplers.append(QJsonObject{{"input", input}, {"output", gltf.AddFloats(turns, "VEC4")}});
        const int node = nodes[static_cast<std::size_t>(n)];
        channels.append(QJsonObject{{"sampler", 2 * n}, {"target", QJsonObject{{"node", node}, {"path", "translation"}}}});
        channels.append(QJsonObject{{"sampler", 2 * n + 1}, {"target", QJsonObject{{"node", node}, {"path", "rotation"}}}});
    }
    gltf.AddAnimation({{"name", "Take"}, {"samplers", samplers}, {"channels", channels}});
    Import(Write("take.glb", gltf.Glb()));

    const std::string layer = LayerOf(StacksOf(CurrentScene()).front());
    for (int n = 0; n < Nodes; ++n) {
        const std::string node = NodeNamed("Bone" + std::to_string(n));
        const Math::CPs<double> moves = KeysOf(CurveOf(node, "TransY", layer));
        const Math::CPs<double> turns = KeysOf(CurveOf(NodeNamed("Bone" + std::to_string(n) + "_E2QNode"), "RotX", layer));
        ASSERT_EQ(moves.cps.size(), static_cast<std::size_t>(Keys)) << n;
        ASSERT_EQ(turns.cps.size(), static_cast<std::size_t>(Keys)) << n;
        for (int k = 0; k < Keys; k += 499) {
            const auto key = static_cast<std::size_t>(k);
            EXPECT_EQ(moves.cps[key].value, n * 10000 + k) << n << " " << k;
            EXPECT_NEAR(moves.cps[key].knot, k, 1e-3) << n << " " << k;
            EXPECT_NEAR(turns.cps[key].value, n + 0.01 * k, 1e-3) << n << " " << k;
            EXPECT_NEAR(turns.cps[key].knot, k, 1e-3) << n << " " << k;
        }
    }
}

// More channels than the loader makes nodes for at once, of all three kinds, so that the groups it
// makes them in cut across kinds and objects: each channel still gets curves and a rotation driver of
// its own, named after its object, carrying its own keys and driving its own attribute, and no node
// made for one channel turns up on another or twice. (The reader gives every animated node all three
// kinds: a kind the file does not animate holds one key, the node's rest value.)
TEST_F(AnimationImport, ManyChannelsOfMixedKindsEachGetTheirOwnCurves)
{
    constexpr int Nodes = 13;
    const auto moves = [](int n) { return n % 2 == 1; }; // translation channels on odd nodes
    const auto grows = [](int n) { return n % 3 == 0; }; // scale channels on every third
    TwoKeyTake take(Nodes);
    for (int n = 0; n < Nodes; ++n) {
        const aiQuaternion rest = AboutX(0.0), turn = AboutX(n + 1.0);
        take.Add(n, {rest.x, rest.y, rest.z, rest.w, turn.x, turn.y, turn.z, turn.w}, "VEC4", "rotation");
        if (moves(n))
            take.Add(n, {0.0f, 0.0f, 0.0f, 0.0f, 100.0f + n, 0.0f}, "VEC3", "translation");
        if (grows(n))
            take.Add(n, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 2.0f + n}, "VEC3", "scale");
    }
    Import(Write("mixed.glb", take.Glb()));

    const std::string layer = LayerOf(StacksOf(CurrentScene()).front());
    for (int n = 0; n < Nodes; ++n) {
        const std::string name = "Bone" + std::to_string(n);
        const std::string node = NodeNamed(name);
        const std::string driver = NodeNamed(name + "_E2QNode");
        EXPECT_EQ(Connected(node, "Rotation", "Quat"), std::vector<std::string>{driver}) << name;
        const std::string rotX = CurveOf(driver, "RotX", layer);
        ASSERT_FALSE(rotX.empty()) << name;
        EXPECT_EQ(Connected(driver, "RotX", "OutVal"), std::vector<std::string>{rotX}) << name;
        const auto turn = ValuesOf(KeysOf(rotX));
        ASSERT_EQ(turn.size(), 2u) << name;
        EXPECT_NEAR(turn[1], n + 1.0, 1e-3) << name;
        const std::string transY = CurveOf(node, "TransY", layer);
        ASSERT_FALSE(transY.empty()) << name;
        const std::vector<double> moved = moves(n) ? std::vector<double>{0.0, 100.0 + n} : std::vector<double>{0.0};
        EXPECT_EQ(ValuesOf(KeysOf(transY)), moved) << name;
        EXPECT_EQ(Connected(node, "TransY", "OutVal"), std::vector<std::string>{transY}) << name;
        const std::string scaleZ = CurveOf(node, "ScaleZ", layer);
        ASSERT_FALSE(scaleZ.empty()) << name;
        const std::vector<double> grown = grows(n) ? std::vector<double>{1.0, 2.0 + n} : std::vector<double>{1.0};
        EXPECT_EQ(ValuesOf(KeysOf(scaleZ)), grown) << name;
        EXPECT_EQ(Connected(node, "ScaleZ", "OutVal"), std::vector<std::string>{scaleZ}) << name;
    }
    // One curve per axis and kind of every node, and no other.
    for (const char* curve : {"RotX", "RotY", "RotZ", "TransX", "TransY", "TransZ", "ScaleX", "ScaleY", "ScaleZ"})
        EXPECT_EQ(NodesNamed(curve).size(), static_cast<std::size_t>(Nodes)) << curve;
}

// Right after an import of many channels (the loader writes them in groups that cut across kinds and
// objects), before the timeline moves, every joint stands at its first keys, which differ from its
// rest pose in all three kinds, and so does every curve's output; saved and opened again, the scene
// saves to the same bytes and stands there too.
TEST_F(AnimationImport, AfterAnImportOfManyChannelsEveryJointStandsAtItsFirstKeysAndIsSavedThere)
{
    constexpr int Nodes = 12;
    TwoKeyTake take(Nodes);
    for (int n = 0; n < Nodes; ++n) {
        const aiQuaternion first = AboutX(10.0 + n), second = AboutX(50.0 + n);
        take.Add(n, {first.x, first.y, first.z, first.w, second.x, second.y, second.z, second.w}, "VEC4", "rotation");
        take.Add(n, {0.0f, 5.0f + n, 0.0f, 0.0f, 50.0f, 0.0f}, "VEC3", "translation");
        take.Add(n, {1.0f, 1.0f, 2.0f + n, 1.0f, 1.0f, 9.0f}, "VEC3", "scale");
    }
    Import(Write("first-keys.glb", take.Glb()));

    for (const char* state : {"imported", "saved and opened"}) {
        if (std::string(state) != "imported") {
            // Every node evaluated, as the running program's first frame leaves them; opened, the
            // saved scene saves to the same bytes: it held what opening its file gives.
            SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
            {
                std::lock_guard lock(GlobalSceneMutex);
                for (const auto& [uuid, node] : graph.GetSGNodeMap())
                    (void)node->GetAttributeAs<bool>("ForceUpdate")->GetValue();
            }
            ASSERT_TRUE(graph.SaveToFile(PathOf("first-keys.pwz")));
            SG::SceneGraph::NewScene();
            ASSERT_TRUE(graph.LoadFromFile(PathOf("first-keys.pwz")));
            ASSERT_TRUE(graph.SaveToFile(PathOf("first-keys-again.pwz")));
            EXPECT_FALSE(FileBytes(PathOf("first-keys.pwz")).isEmpty());
            EXPECT_TRUE(FileBytes(PathOf("first-keys.pwz")) == FileBytes(PathOf("first-keys-again.pwz")));
        }
        const std::string layer = LayerOf(StacksOf(CurrentScene()).front());
        for (int n = 0; n < Nodes; ++n) {
            const std::string name = std::string(state) + ": Bone" + std::to_string(n);
            const std::string node = NodeNamed("Bone" + std::to_string(n));
            EXPECT_NEAR(Value<double>(node, "TransY"), 5.0 + n, 1e-6) << name;
            EXPECT_NEAR(Value<double>(CurveOf(node, "TransY", layer), "OutVal"), 5.0 + n, 1e-6) << name;
            EXPECT_NEAR(Value<double>(node, "ScaleZ"), 2.0 + n, 1e-6) << name;
            EXPECT_NEAR(Value<double>(CurveOf(node, "ScaleZ", layer), "OutVal"), 2.0 + n, 1e-6) << name;
            const std::string driver = NodeNamed("Bone" + std::to_string(n) + "_E2QNode");
            EXPECT_NEAR(Value<double>(CurveOf(driver, "RotX", layer), "OutVal"), 10.0 + n, 1e-3) << name;
            const aiQuaternion first = AboutX(10.0 + n);
            const Math::Quaternion rotation = Value<Math::Quaternion>(node, "Rotation");
            const double same = std::abs(rotation.x * first.x + rotation.y * first.y + rotation.z * first.z
                                         + rotation.w * first.w);
            EXPECT_NEAR(same, 1.0, 1e-6) << name;
        }
    }
}

namespace {
// The scene's nodes (by UUID: type and name) and connections, leaving out the undo history's own
// store points.
struct SceneShape {
    std::map<std::string, std::pair<int, std::string>> nodes;
    std::set<std::pair<std::string, std::string>> connections;
    bool operator==(const SceneShape&) const = default;
};

SceneShape ShapeOfScene()
{
    std::lock_guard lock(GlobalSceneMutex);
    SceneShape shape;
    for (const auto& [uuid, node] : SG::SceneGraph::GetInstance()->GetSGNodeMap()) {
        if (!node || node->GetType() == ToInt(NodeType::Diff))
            continue;
        shape.nodes[uuid] = {node->GetType(), node->GetObject() ? node->GetObject()->GetName() : std::string()};
        for (const auto& [name, attribute] : node->GetAttributes()) {
            if (!attribute->GetInfo().SourceUUID.empty())
                shape.connections.insert({attribute->GetInfo().SourceUUID, attribute->GetUUIDString()});
        }
    }
    return shape;
}
} // namespace

// The history restarts after an import (as the import job's end does), so an undo cannot take the
// import apart: it refuses, and the imported scene stays whole, wired and keyed.
TEST_F(AnimationImport, AnUndoAfterTheImportsHistoryRestartLeavesTheImportWhole)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    Import(Write("character.glb", SkinnedCharacter().Glb()));
    {
        std::lock_guard lock(GlobalSceneMutex);
        graph.InitStorePoints();
    }
    const SceneShape imported = ShapeOfScene();
    EXPECT_FALSE(graph.Undo());
    EXPECT_TRUE(ShapeOfScene() == imported);
    const std::string hips = NodeNamed("Hips");
    const std::string transY = CurveOf(hips, "TransY", LayerOf(StacksOf(CurrentScene()).front()));
    ASSERT_FALSE(transY.empty());
    EXPECT_EQ(ValuesOf(KeysOf(transY)), (std::vector<double>{1.0, 2.0}));
}

TEST_F(AnimationImport, WithAnimationsOffTheSceneHasNoStack)
{
    Import(Write("character.glb", SkinnedCharacter().Glb()), 1.0, false);
    EXPECT_TRUE(StacksOf(CurrentScene()).empty());
    EXPECT_TRUE(NodesNamed("Hips_E2QNode").empty());
}

TEST_F(AnimationImport, ObjGivesItsMeshMaterialAndTheEmptyStack)
{
    Write("box.mtl", "newmtl Red\nKd 1 0 0\nKs 0.5 0.5 0.5\nNs 10\nillum 2\n");
    Import(Write("box.obj", "mtllib box.mtl\no Box\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nusemtl Red\nf 1 2 3 4\n"));
    EXPECT_TRUE(MessageLines().empty());
    const auto stacks = StacksOf(CurrentScene());
    ASSERT_EQ(stacks.size(), 1u);
    EXPECT_EQ(NameOf(stacks[0]), "AnimStack0");
    EXPECT_EQ(NameOf(LayerOf(stacks[0])), "BaseAnimLayer");
    const std::string red = NodeNamed("Red");
    EXPECT_EQ(TypeOf(red), ToInt(NodeType::Material));
    EXPECT_EQ(Value<Color>(red, "Diffuse"), Color(1, 0, 0, 1));
    bool found = false;
    for (const auto& [uuid, node] : SG::SceneGraph::GetInstance()->GetSGNodeMap()) {
        if (node->GetType() != ToInt(NodeType::Mesh))
            continue;
        const auto faces = Value<SceneObj::PrimitiveInfo>(uuid, "PrimitiveInfos");
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_EQ(faces[0].indices, (std::vector<int32_t>{0, 1, 2, 3}));
        EXPECT_EQ(Value<std::vector<std::string>>(uuid, "Materials"), std::vector<std::string>{red});
        found = true;
    }
    EXPECT_TRUE(found);
}

TEST_F(AnimationImport, BvhGivesItsNodeTreeAndCurves)
{
    Import(Write("walk.bvh", "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n"
                             "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
                             "  JOINT Spine\n  {\n    OFFSET 0 1 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
                             "    End Site\n    {\n      OFFSET 0 1 0\n    }\n  }\n}\n"
                             "MOTION\nFrames: 3\nFrame Time: 0.0416666667\n"
                             "0 0 0 0 0 0 0 0 0\n0 1 0 0 0 0 0 45 0\n0 2 0 0 0 0 0 90 0\n"));
    EXPECT_TRUE(MessageLines().empty());
    EXPECT_EQ(ChildNames(NodeNamed("Rootnode")), std::vector<std::string>{"Hips"});
    EXPECT_EQ(ChildNames(NodeNamed("Hips"))[0], "Spine");
    const auto stacks = StacksOf(CurrentScene());
    ASSERT_EQ(stacks.size(), 1u);
    const std::string layer = LayerOf(stacks[0]);
    const std::string hipsY = CurveOf(NodeNamed("Hips"), "TransY", layer);
    ASSERT_FALSE(hipsY.empty());
    EXPECT_EQ(ValuesOf(KeysOf(hipsY)), (std::vector<double>{0, 1, 2}));
    const auto knots = KnotsOf(KeysOf(hipsY)); // frame k at 24 ticks per second and 24 FPS
    ASSERT_EQ(knots.size(), 3u);
    for (std::size_t k = 0; k < knots.size(); ++k)
        EXPECT_NEAR(knots[k], static_cast<double>(k), 1e-6);
    const std::string spineX = CurveOf(NodeNamed("Spine_E2QNode"), "RotX", layer);
    ASSERT_FALSE(spineX.empty());
    const auto angles = ValuesOf(KeysOf(spineX));
    ASSERT_EQ(angles.size(), 3u);
    EXPECT_NEAR(angles[2], 90.0, 1e-3);
}

} // namespace TAVO::Testing

namespace TAVO::Testing {

namespace {

const char* const TriangleStl = "solid tri\nfacet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 1 0 0\n"
                                "  vertex 0 1 0\n endloop\nendfacet\nendsolid tri\n";
const char* const TriangleUsda = "#usda 1.0\ndef Xform \"Root\"\n{\n  def Mesh \"Tri\"\n  {\n    int[] faceVertexCounts = [3]\n"
                                 "    int[] faceVertexIndices = [0, 1, 2]\n"
                                 "    point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]\n  }\n}\n";

} // namespace

class SingleTriangleImport : public AnimationImport {
protected:
    void ExpectOneTriangleAndTheEmptyStack(const std::string& name, const char* text)
    {
        Import(Write(name, text));
        EXPECT_TRUE(MessageLines().empty());
        std::vector<std::string> meshes;
        {
            std::lock_guard lock(GlobalSceneMutex);
            meshes = SG::SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(NodeType::Mesh));
        }
        ASSERT_EQ(meshes.size(), 1u);
        const auto faces = Value<SceneObj::PrimitiveInfo>(meshes[0], "PrimitiveInfos");
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_EQ(faces[0].indices, (std::vector<int32_t>{0, 1, 2}));
        const auto stacks = StacksOf(CurrentScene());
        ASSERT_EQ(stacks.size(), 1u);
        EXPECT_EQ(NameOf(stacks[0]), "AnimStack0");
    }
};

TEST_F(SingleTriangleImport, StlGivesItsMeshAndTheEmptyStack)
{
    ExpectOneTriangleAndTheEmptyStack("triangle.stl", TriangleStl);
}

TEST_F(SingleTriangleImport, UsdGivesItsMeshAndTheEmptyStackWhereTheLibraryReadsUsd)
{
    if (!Assimp::Importer().IsExtensionSupported("usda"))
        GTEST_SKIP() << "the installed assimp " << "has no USD reader";
    ExpectOneTriangleAndTheEmptyStack("triangle.usda", TriangleUsda);
}

} // namespace TAVO::Testing

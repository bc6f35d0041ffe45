// The FBX loader's animation import through the recording fake: stacks and layers, key times in the
// kit's 30 frames per second, Bezier handles, translation units, Euler-to-quaternion drivers.
#include "tests/importexport/FbxKitFake.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"

#include <cmath>

namespace TAVO::Testing {

namespace {

using FbxKit::AttributeType;
using FbxKit::TransformProperty;

// Adds one curve for a single channel, where 0, 1 and 2 stand for X, Y and Z, and fills it with
// keys timed in seconds. Channels without a call stay without a curve, which several tests rely
// on.
void Keys(FbxKit::AnimLayer& layer, const FbxKit::Node& node, TransformProperty property, int channel,
          std::vector<std::pair<double, float>> secondsAndValues)
{
    auto& curve = layer.CreateCurve(&node, property, channel);
    for (const auto& [seconds, value] : secondsAndValues)
        curve.keys.push_back({seconds, value});
}

// The returned layer is owned by the stack, and the stack by the scene, so the reference holds as
// long as the scene keeps the stack.
FbxKit::AnimLayer& AddStack(FbxKit::Scene& scene, const std::string& name)
{
    auto stack = std::make_shared<FbxKit::AnimStack>();
    stack->name = name;
    stack->layers.push_back(std::make_shared<FbxKit::AnimLayer>("Base"));
    scene.animStacks.push_back(stack);
    return *stack->layers.front();
}

// Rotation keys are not found on the joint itself but on a node with RotX, RotY and RotZ, whose
// "Quat" output feeds the joint's "Rotation". Tests find that node through Drivers and then look
// for curves on it.
class FbxAnimationImport : public FbxImportTest {
protected:
    // The nodes whose "Quat" drives the node's "Rotation".
    std::vector<std::string> Drivers(const std::string& node) const { return Connected(node, "Rotation", "Quat"); }
};

} // namespace

// Key times in seconds land on the timeline's frames (24 a second here), whatever the file's rate.
TEST_F(FbxAnimationImport, KeysLandOnTheTimelinesFramesWithHandlesAFifthOfTheSpan)
{
    ImportFake([](FbxKit::Scene& scene) {
        FbxKit::Node& hips = AddNode(scene, "Hips", AttributeType::Skeleton);
        FbxKit::AnimLayer& layer = AddStack(scene, "Walk");
        // Frames 0, 10, 20 in seconds; values in centimetres.
        Keys(layer, hips, TransformProperty::Translation, 0, {{0.0, 0.0f}, {10.0 / 24.0, 1000.0f}, {20.0 / 24.0, 4000.0f}});
        Keys(layer, hips, TransformProperty::Scaling, 1, {{1.0, 2.0f}});
    });
    const auto stacks = StacksOf(CurrentScene());
    ASSERT_EQ(stacks.size(), 1u);
    EXPECT_EQ(NameOf(stacks[0]), "Walk");
    // The imported stack must also be the scene's current one, not merely exist.
    EXPECT_EQ(Value<std::string>(CurrentScene(), "CurrentAnimStackOut"), stacks[0]);
    const std::string layer = LayerOf(stacks[0]);
    // The file calls this layer "Base"; the imported layer has the loader's own name.
    EXPECT_EQ(NameOf(layer), "BaseAnimLayer");
    const std::string hips = NodeNamed("Hips");

    const auto moves = KeysOf(CurveOf(hips, "TransX", layer)).cps;
    ASSERT_EQ(moves.size(), 3u);
    // 10/24 s times 24 frames a second gives frame 10.
    EXPECT_NEAR(moves[1].knot, 10.0, 1e-9);
    EXPECT_NEAR(moves[1].value, 10.0, 1e-4);     // 1000 cm
    EXPECT_NEAR(moves[1].tanIn, 8.0, 1e-4);      // 10 - (10 - 0) / 5
    EXPECT_NEAR(moves[1].tanOut, 16.0, 1e-4);    // 10 + (40 - 10) / 5
    // Handle times follow the same fifth as the values: 10 - (10 - 0) / 5 = 8 and 10 + (20 - 10) /
    // 5 = 12.
    EXPECT_NEAR(moves[1].knotTanIn, 8.0, 1e-9);
    EXPECT_NEAR(moves[1].knotTanOut, 12.0, 1e-9);
    // The outer keys have no neighbour on one side. The first key's incoming handle keeps the
    // key's value and sits one frame before it, at -1; the last key's outgoing handle sits one
    // frame after it, at 21.
    EXPECT_EQ(moves[0].tanIn, moves[0].value);
    EXPECT_NEAR(moves[0].knotTanIn, -1.0, 1e-9);
    EXPECT_NEAR(moves[2].knotTanOut, 21.0, 1e-9);
    // Only the X channel was keyed, so no curve may appear for Y.
    EXPECT_TRUE(CurveOf(hips, "TransY", layer).empty());

    const auto scales = KeysOf(CurveOf(hips, "ScaleY", layer)).cps;
    ASSERT_EQ(scales.size(), 1u);
    EXPECT_NEAR(scales[0].knot, 24.0, 1e-9); // a key at 1 s
    EXPECT_EQ(scales[0].value, 2.0);          // scales are not unit-scaled
}

TEST_F(FbxAnimationImport, RotationKeysDriveOneEulerNodeWithRestAnglesOnTheOtherAxes)
{
    ImportFake([](FbxKit::Scene& scene) {
        FbxKit::Node& spine = AddNode(scene, "Spine", AttributeType::Skeleton);
        // Only Y is keyed below, in both stacks, so X and Z have to keep these rest angles.
        spine.lclRotation = {10, 0, 30};
        FbxKit::AnimLayer& walk = AddStack(scene, "Walk");
        Keys(walk, spine, TransformProperty::Rotation, 1, {{0.0, 5.0f}, {1.0, 45.0f}});
        FbxKit::AnimLayer& wave = AddStack(scene, "Wave");
        Keys(wave, spine, TransformProperty::Rotation, 1, {{0.0, -5.0f}});
        FbxKit::Node& lamp = AddNode(scene, "Lamp", AttributeType::Light);
        Keys(walk, lamp, TransformProperty::Translation, 0, {{0.0, 1.0f}});
        Keys(walk, *scene.GetRootNode(), TransformProperty::Translation, 0, {{0.0, 1.0f}});
    });
    const std::string spine = NodeNamed("Spine");
    const auto drivers = Drivers(spine);
    ASSERT_EQ(drivers.size(), 1u); // both stacks share it
    EXPECT_EQ(NameOf(drivers[0]), "Spine_E2QNode");
    // The unkeyed axes are plain values on the driver. Without them the first evaluated key would
    // turn the joint to 0 on X and Z.
    EXPECT_NEAR(Value<double>(drivers[0], "RotX"), 10.0, 1e-6);
    EXPECT_NEAR(Value<double>(drivers[0], "RotZ"), 30.0, 1e-6);
    const auto stacks = StacksOf(CurrentScene());
    ASSERT_EQ(stacks.size(), 2u);
    // One "RotY" curve in each stack's layer (the second one's waits unconnected), no "RotX".
    for (const std::string& stack : stacks) {
        const std::string layer = LayerOf(stack);
        std::size_t curves = 0;
        // CurveOf cannot serve here, since it would miss a curve that is not connected. Instead
        // every node named "RotY" is counted by the layer it says it belongs to.
        for (const std::string& curve : NodesNamed("RotY"))
            curves += Value<std::string>(curve, "AnimLayer") == layer ? 1 : 0;
        EXPECT_EQ(curves, 1u) << NameOf(stack);
        EXPECT_TRUE(CurveOf(drivers[0], "RotX", layer).empty()) << NameOf(stack);
    }
    EXPECT_NEAR(KeysOf(CurveOf(drivers[0], "RotY", LayerOf(stacks[0]))).cps[1].knot, 24.0, 1e-9);
    // Lights and the kit root take no animation.
    EXPECT_TRUE(CurveOf(NodeNamed("Lamp"), "TransX", LayerOf(stacks[0])).empty());
    // Both nodes were given keys above, so an empty result means the keys were ignored, not that
    // there were none.
    EXPECT_TRUE(CurveOf(NodeNamed("RootNode"), "TransX", LayerOf(stacks[0])).empty());
}

TEST_F(FbxAnimationImport, AJointStandsAtItsFirstKeysRightAfterTheImport)
{
    // The rest pose differs from the first keys; the timeline does not move after the import.
    ImportFake([](FbxKit::Scene& scene) {
        FbxKit::Node& arm = AddNode(scene, "Arm", AttributeType::Skeleton, nullptr, {0, 100, 0});
        arm.lclRotation = {0, 0, 0};
        FbxKit::AnimLayer& layer = AddStack(scene, "Lift");
        Keys(layer, arm, TransformProperty::Rotation, 0, {{0.0, 40.0f}, {1.0, 80.0f}});
        Keys(layer, arm, TransformProperty::Translation, 1, {{0.0, 300.0f}, {1.0, 400.0f}});
    });
    const std::string arm = NodeNamed("Arm");
    // The first key's 300 cm is 3.0 in scene units. A value of 4.0 would mean the last key was
    // applied, and any other that the curve had not yet driven the attribute.
    EXPECT_NEAR(Value<double>(arm, "TransY"), 3.0, 1e-9);
    // Only X is keyed, starting at 40 degrees; Y and Z rest at 0.
    const Math::Quaternion expected = Math::Quaternion::FromEulerDegrees(40, 0, 0);
    const Math::Quaternion rotation = Value<Math::Quaternion>(arm, "Rotation");
    EXPECT_NEAR(SameRotation(expected, rotation), 1.0, 1e-9);
}

TEST_F(FbxAnimationImport, WithoutStacksTheSceneGetsAnimStack0AndWithAnimationsOffNone)
{
    // The two passes differ only in the animations flag. The current scene is asked for again in
    // each, so the second pass must not see the first one's stack.
    for (const bool animations : {true, false}) {
        ImportFake([](FbxKit::Scene& scene) { AddNode(scene, "Hips", AttributeType::Skeleton); }, "walk.fbx", 1.0, animations);
        const auto stacks = StacksOf(CurrentScene());
        if (!animations) {
            // With animations off there is not even the default stack.
            EXPECT_TRUE(stacks.empty());
            continue;
        }
        ASSERT_EQ(stacks.size(), 1u);
        EXPECT_EQ(NameOf(stacks[0]), "AnimStack0");
        EXPECT_EQ(NameOf(LayerOf(stacks[0])), "BaseAnimLayer");
        EXPECT_EQ(Value<std::string>(CurrentScene(), "CurrentAnimStackOut"), stacks[0]);
    }
}

TEST_F(FbxAnimationImport, PreRotationIsFoldedIntoTheRotationAndItsKeys)
{
    ImportFake([](FbxKit::Scene& scene) {
        FbxKit::Node& arm = AddNode(scene, "Arm", AttributeType::Skeleton);
        // The pre-rotation and the keys turn about the same axis, so the angles simply add: keys
        // of 0 and 10 degrees become 90 and 100. With different axes the expected values could not
        // be found by addition.
        arm.preRotation = {0, 0, 90};
        FbxKit::AnimLayer& layer = AddStack(scene, "Lift");
        Keys(layer, arm, TransformProperty::Rotation, 2, {{0.0, 0.0f}, {1.0, 10.0f}});
    });
    const auto drivers = Drivers(NodeNamed("Arm"));
    ASSERT_EQ(drivers.size(), 1u);
    // The keys are read from the driver's curve, because the folded angles must be in the keys
    // themselves and not only in the joint's resulting rotation.
    const auto keys = KeysOf(CurveOf(drivers[0], "RotZ", LayerOf(StacksOf(CurrentScene())[0]))).cps;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_NEAR(keys[0].value, 90.0, 1e-4);
    EXPECT_NEAR(keys[1].value, 100.0, 1e-4);
}

} // namespace TAVO::Testing

/*
 * Pins the state in which lights, overlays, mirrorings, scenes, animation stacks, timelines and
 * layers are created, along with a few setter effects. Each test builds its own objects and reads
 * them back through getters. The one state shared between objects is the stack counter, which has
 * to be reset before stack numbers can be predicted.
 */
#include "core/objectmodel/animation/AnimationLayer.h"
#include "core/objectmodel/animation/AnimationStack.h"
#include "core/objectmodel/animation/TimeLine.h"
#include "core/objectmodel/scene/ImageOverlay.h"
#include "core/objectmodel/scene/Light.h"
#include "core/objectmodel/scene/Mirroring.h"
#include "core/objectmodel/scene/Scene.h"

#include <QImage>
#include <gtest/gtest.h>

#include <memory>

using namespace TAVO;

TEST(SceneObjects, NewLightDefaults)
{
    SceneObj::Light light("light");
    EXPECT_EQ(light.GetType(), 10);
    EXPECT_EQ(light.GetLightType(), 0);
    EXPECT_EQ(light.GetLightColor(), Color(1, 1, 1, 1));
    EXPECT_TRUE(light.GetIsCastingShadows());
    EXPECT_TRUE(light.GetEnabled());
    EXPECT_EQ(light.GetLightIntensity(), 2.0f);
    EXPECT_TRUE(light.GetScale().Equals(Math::Vec3(1, 1, 1)));
}

TEST(SceneObjects, OverlayStartsWithAWhiteFullHdJpg)
{
    SceneObj::ImageOverlay overlay("overlay");
    EXPECT_EQ(overlay.GetType(), 27);
    // This is 16/9 as a double, compared exactly, and equal to 1920 / 1080 of the image checked
    // below.
    EXPECT_EQ(overlay.GetAspect(), 1.7777777777777777);
    // Full intensity is 255 in this colour, while the light's colour uses 1.
    EXPECT_EQ(overlay.GetPencilColor(), Color(255, 0, 0, 255));
    EXPECT_TRUE(overlay.GetImage().name.empty());

    // The image data is Base64 text, so it has to be decoded before Qt can load it as a JPEG.
    const QByteArray jpg = QByteArray::fromBase64(overlay.GetImage().data);
    QImage image;
    ASSERT_TRUE(image.loadFromData(jpg, "JPG")) << "Qt's JPEG image plugin is needed";
    EXPECT_EQ(image.width(), 1920);
    EXPECT_EQ(image.height(), 1080);
    // Samples the first pixel, the centre and the last pixel. JPEG is lossy, so near-white from
    // 250 upwards is accepted instead of exactly 255.
    for (const QPoint p : {QPoint(0, 0), QPoint(960, 540), QPoint(1919, 1079)})
        EXPECT_GE(qGray(image.pixel(p)), 250);

    // Setting the width alone does not recompute the aspect.
    overlay.SetWidth(1000);
    EXPECT_EQ(overlay.GetAspect(), 1.7777777777777777);

    overlay.SetPosX(3);
    // The stash keeps the position as it was at this call, so the later move to 7 leaves the
    // stashed 3 alone.
    overlay.StashLocalParams();
    overlay.SetPosX(7);
    EXPECT_EQ(overlay.GetStashedPosX(), 3.0);
}

TEST(SceneObjects, MirroringAnnouncesItself)
{
    // The constructor itself prints the line, so capturing has to start before the object is made.
    testing::internal::CaptureStdout();
    SceneObj::Mirroring mirror("M");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Creating a New Mirroring Named: M\n");
    EXPECT_EQ(mirror.GetType(), 37);
}

TEST(SceneObjects, SceneRemembersTheCurrentStack)
{
    SceneObj::Scene scene("scene");
    EXPECT_TRUE(scene.GetCurrentAnimStack().empty());
    scene.SetCurrentAnimStack("UUID");
    EXPECT_EQ(scene.GetCurrentAnimStack(), "UUID");
    EXPECT_EQ(scene.GetType(), 32);
}

TEST(SceneObjects, StackNumbersCountUpAndIgnoreDestruction)
{
    // The counter outlives the stacks, and other tests in the same process may have advanced it.
    // Resetting it makes the numbers below start at 0.
    Animation::AnimationStack::ResetStackCounter();
    auto first = std::make_unique<Animation::AnimationStack>("s0");
    auto second = std::make_unique<Animation::AnimationStack>("s1");
    auto third = std::make_unique<Animation::AnimationStack>("s2");
    EXPECT_EQ(first->GetStackNumber(), 0);
    EXPECT_EQ(second->GetStackNumber(), 1);
    EXPECT_EQ(third->GetStackNumber(), 2);
    // Two stacks remain alive, yet the next one gets 3: the number counts creations and a freed
    // number is not handed out again.
    second.reset();
    EXPECT_EQ(Animation::AnimationStack("s3").GetStackNumber(), 3);
}

TEST(SceneObjects, TimelineAndLayerDefaults)
{
    Animation::TimeLine timeline("tl");
    EXPECT_EQ(timeline.GetEndFrame(), 100.0);
    EXPECT_EQ(timeline.GetFPS(), 24.0);
    EXPECT_EQ(timeline.GetSnapping(), 1.0);
    EXPECT_EQ(timeline.GetStartFrame(), 0.0);
    EXPECT_EQ(timeline.GetPlaybackSpeedFactor(), 0.0);
    // An end before the start frame of 0 is stored as given, without clamping.
    timeline.SetEndFrame(-5);
    EXPECT_EQ(timeline.GetEndFrame(), -5.0);

    Animation::AnimationLayer layer("layer");
    EXPECT_EQ(layer.GetAnimationLayerType(), Animation::AnimationLayerType::Additive);
    EXPECT_EQ(layer.GetWeight(), 1.0);
    EXPECT_FALSE(layer.GetMute());
    EXPECT_EQ(layer.GetLayerIndex(), 0);
    EXPECT_EQ(layer.GetColor(), Color(0, 0, 0, 1));
}

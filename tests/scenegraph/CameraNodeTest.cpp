// Camera and stored-camera nodes: the view and projection they build from their inputs, the
// navigation inputs that act only when marked dirty, and a view captured, stored and restored.
#include "SpatialNodeFixture.h"

#include "core/objectmodel/NodeType.h"
#include "scenegraph/nodes/SGCamStore.h"
#include "scenegraph/nodes/SGCamera.h"

#include <cmath>

namespace TAVO::Testing {

using namespace SG;
namespace {

using Math::Mat4x4;
using Math::Vec3;

void ExpectNear(const Vec3& v, const Vec3& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(v.x, expected.x, tolerance);
    EXPECT_NEAR(v.y, expected.y, tolerance);
    EXPECT_NEAR(v.z, expected.z, tolerance);
}

class CameraNodeTest : public SpatialNodeTest {
protected:
    void SetUp() override
    {
        SpatialNodeTest::SetUp();
        Camera = dynamic_cast<SGCamera*>(Make(ToInt(NodeType::Camera), "Cam"));
        ASSERT_NE(Camera, nullptr);
        Evaluate(Camera);
    }
    // Writes an unconnected input and marks it dirty, as the viewport does, then evaluates.
    template <class T>
    void Drive(const std::string& name, const T& value)
    {
        auto* attribute = Attr<T>(Camera, name);
        attribute->SetValue(value);
        attribute->MarkDirty();
        Evaluate(Camera);
    }
    Vec3 EyeOut() { return Get<Vec3>(Camera, "EyeOut"); }
    Vec3 CenterOut() { return Get<Vec3>(Camera, "CenterOut"); }

    SGCamera* Camera = nullptr;
};

TEST_F(CameraNodeTest, CreatedThroughFactoryWithItsAttributesAndDefaultView)
{
    EXPECT_EQ(Camera->GetType(), ToInt(NodeType::Camera));
    for (const char* name : {"Eye", "Center", "Up", "Fov", "Aspect", "Znear", "Zfar", "TiltX", "TiltY", "PanX", "PanY",
                             "Zoom", "StashCurrentView", "UseOrtho", "Parent"})
        EXPECT_EQ(Camera->GetAttribute(name)->GetDirection(), Input) << name;
    for (const char* name : {"ProjectionMatrixOut", "ModelViewMatrixOut", "EyeOut", "CenterOut", "UpOut"}) {
        EXPECT_EQ(Camera->GetAttribute(name)->GetDirection(), Output) << name;
        EXPECT_FALSE(Camera->GetAttribute(name)->IsUndoable()) << name;
    }
    for (const char* name : {"Fov", "Aspect", "Znear", "Zfar"})
        EXPECT_FALSE(Camera->GetAttribute(name)->IsUndoable()) << name;
    EXPECT_TRUE(Camera->GetAttribute("TiltX")->IsUndoable());
    EXPECT_DOUBLE_EQ(Get<double>(Camera, "Znear"), static_cast<double>(0.01f));

    // Eye (0, 3, 10) looking at the origin: rows of the view matrix as written out by hand.
    const double r = std::sqrt(109.0);
    const Mat4x4 view = Get<Mat4x4>(Camera, "ModelViewMatrixOut");
    const double expected[16] = {1, 0, 0, 0, 0, 10 / r, -3 / r, 0, 0, 3 / r, 10 / r, -r, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(view.m[i], expected[i], 1e-12) << i;

    auto* store = dynamic_cast<SGCamStore*>(Make(ToInt(NodeType::CamStore), "Store"));
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetType(), ToInt(NodeType::CamStore));
    EXPECT_EQ(store->GetAttribute("CameraUUID")->GetDirtyPolicy(), NeverDirty);
}

TEST_F(CameraNodeTest, InputsActOnlyWhenMarkedDirty)
{
    // A plain write of an unconnected Eye leaves the input clean: the camera does not move.
    Set(Camera, "Eye", Vec3(5, 5, 5));
    Evaluate(Camera);
    ExpectNear(EyeOut(), {0, 3, 10});

    // Zero tilt marked dirty does nothing, even away from the stashed view.
    Drive("Eye", Vec3(0, 0, 10));
    Drive("TiltX", 0.0);
    ExpectNear(EyeOut(), {0, 0, 10});

    // Zoom steps from the current view: 0.5 twice quarters the distance.
    Drive("Zoom", 0.5);
    ExpectNear(EyeOut(), {0, 0, 5});
    Drive("Zoom", 0.5);
    ExpectNear(EyeOut(), {0, 0, 2.5});
}

TEST_F(CameraNodeTest, PanIsRelativeToStashedViewAndShorterInOrthographic)
{
    Drive("Eye", Vec3(0, 0, 10));
    Camera->CaptureView();
    Drive("PanX", 0.1);
    ExpectNear(EyeOut(), {1, 0, 10});
    ExpectNear(CenterOut(), {1, 0, 0});
    // Repeated writes during one drag do not accumulate.
    Drive("PanX", 0.1);
    ExpectNear(EyeOut(), {1, 0, 10});

    Drive("UseOrtho", true);
    const Mat4x4 projection = Get<Mat4x4>(Camera, "ProjectionMatrixOut");
    EXPECT_NEAR(projection.m[5], 0.25, 1e-6); // h = 40 x 0.01 x 10 = 4
    Camera->CaptureView();
    Drive("PanX", 0.1);
    ExpectNear(EyeOut(), {1 + 1 / 1.5, 0, 10}, 1e-9);
}

TEST_F(CameraNodeTest, CapturedViewIsStoredAndRestored)
{
    auto* store = dynamic_cast<SGCamStore*>(Make(ToInt(NodeType::CamStore), "Store"));
    Set(store, "CameraUUID", Camera->GetUUID());

    // Nothing stored yet: restore refuses and changes nothing.
    EXPECT_FALSE(store->RestoreCameraView());

    Drive("Eye", Vec3(2, 4, 6));
    Drive("Zoom", 0.5); // moves the camera object only
    Camera->CaptureView();
    ExpectNear(Get<Vec3>(Camera, "Eye"), {1, 2, 3});
    EXPECT_DOUBLE_EQ(Get<double>(Camera, "Zoom"), 0.0);
    Set(store, "StoredSplineUpdated", true);
    Evaluate(store);
    ExpectNear(Get<Vec3>(store, "CamEye"), {1, 2, 3});
    ExpectNear(Get<Vec3>(store, "CamUp"), {0, 1, 0});

    // The user moves away; the stored view comes back, except an up vector stored as zero.
    Drive("Eye", Vec3(9, 9, 9));
    Drive("Up", Vec3(1, 0, 0));
    Set(store, "StoredSplineUpdated", false);
    Set(store, "CamUp", Vec3(0, 0, 0));
    Set(store, "StoredSplineUpdated", true);
    EXPECT_TRUE(store->RestoreCameraView());
    Evaluate(Camera);
    ExpectNear(EyeOut(), {1, 2, 3});
    ExpectNear(Get<Vec3>(Camera, "UpOut"), {1, 0, 0});

    // A store whose camera is gone refuses instead of writing into nothing.
    Set(store, "CameraUUID", std::string("00000000-0000-0000-0000-000000000001"));
    EXPECT_FALSE(store->RestoreCameraView());
}

} // namespace
} // namespace TAVO::Testing

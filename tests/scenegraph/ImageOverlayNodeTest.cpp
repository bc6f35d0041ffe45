// The image overlay node: defaults taken from a new overlay, what it copies into the overlay, the
// pass-through of the parent's world matrix, and the hand-over of its selection to the transform above.
#include "SpatialNodeFixture.h"

#include "scenegraph/nodes/SGImageOverlay.h"

#include "core/objectmodel/scene/ImageOverlay.h"

namespace TAVO::Testing {

using namespace SG;
namespace {

using Math::Mat4x4;
using SceneObj::ImageOverlay;
using SceneObj::QPixmapByteArray;

// Compared for equality with whole captured log lines in the last test, so any change to the
// node's wording has to be made here too.
const std::string ClimbError =
    "ERROR: SGImageOverlay Parent Search Reached the SGRoot without Encountering a parent SGTransform.";

// Every test starts from the same small chain, already evaluated once, and then changes inputs,
// calls Evaluate on the overlay and reads either the node's outputs or the ImageOverlay object
// behind it.
class ImageOverlayNodeTest : public SpatialNodeTest {
protected:
    // Root -> "MediaOverlay_0_Transform" -> [between] -> "MediaOverlay_0", wired as the overlay command does.
    void SetUp() override
    {
        SpatialNodeTest::SetUp();
        Transform = Make(2, "MediaOverlay_0_Transform");
        Overlay = Make(27, "MediaOverlay_0");
        ConnectSelfToParent(Graph->GetSGNode(Graph->GetRootUUID()), Transform);
        // The pair links "Self" to "Parent" and also "WorldTransform" to "ParentWorldTransform",
        // so the overlay receives the transform's matrix as well as its place in the hierarchy.
        ConnectParentPair(Transform, Overlay);
        Evaluate(Overlay);
        Evaluate(Transform);
    }
    // The returned reference outlives the temporary pointer and relies on the node holding its
    // object; it is fetched afresh at each use.
    ImageOverlay& Object() { return *std::dynamic_pointer_cast<ImageOverlay>(Overlay->GetObject()); }

    SGBaseNode* Transform = nullptr;
    SGBaseNode* Overlay = nullptr;
};

TEST_F(ImageOverlayNodeTest, NewNodeTakesTheOverlayDefaults)
{
    EXPECT_EQ(Overlay->GetType(), 27);
    EXPECT_NE(dynamic_cast<SGImageOverlay*>(Overlay), nullptr);
    // The transform above has not been moved, so the matrix passed through is still the identity.
    EXPECT_TRUE(Get<Mat4x4>(Overlay, "WorldTransform").Equals(Mat4x4()));
    EXPECT_FALSE(Get<bool>(Overlay, "SelectedOut"));
    EXPECT_EQ(Get<double>(Overlay, "PlaybackPos"), 0.0);
    EXPECT_FALSE(Get<bool>(Overlay, "Mute"));
    EXPECT_EQ(Get<int>(Overlay, "Width"), 1920);
    EXPECT_EQ(Get<int>(Overlay, "Height"), 1080);
    EXPECT_DOUBLE_EQ(Get<double>(Overlay, "Aspect"), 1920.0 / 1080.0);
    EXPECT_DOUBLE_EQ(Get<double>(Overlay, "Opacity"), 0.5);
    EXPECT_DOUBLE_EQ(Get<double>(Overlay, "Left"), 2.0);
    EXPECT_TRUE(Get<Color>(Overlay, "TransColor") == Color(213, 52, 235, 255));
    EXPECT_FALSE(Get<QPixmapByteArray>(Overlay, "Image").data.isEmpty());
    // The two playback requests stay out of undo; "KnotValue" is checked as the contrasting case.
    EXPECT_FALSE(Attr<bool>(Overlay, "PlayVideo")->IsUndoable());
    EXPECT_FALSE(Attr<double>(Overlay, "SeekPos")->IsUndoable());
    EXPECT_TRUE(Attr<double>(Overlay, "KnotValue")->IsUndoable());
}

TEST_F(ImageOverlayNodeTest, InputsReachTheOverlayUnchangedAndTheWorldMatrixPassesThrough)
{
    // Loaded values are stored as they come; their range is checked where they are used.
    Set(Overlay, "Width", -5);
    Set(Overlay, "Height", 0);
    Set(Overlay, "BrushSize", 1e9);
    Set(Overlay, "PosX", 0.25);
    Set(Overlay, "VideoFileName", std::string("clip.mp4"));
    Set(Overlay, "PencilColor", Color(0, 255, 0, 128));
    Set(Overlay, "IsActive", true);
    Set(Transform, "TransX", 3.0);
    // Evaluating the overlay alone is enough: the moved transform is read through the matrix
    // connection, which puts its TransX of 3 into element 12.
    Evaluate(Overlay);
    EXPECT_EQ(Object().GetWidth(), -5);
    EXPECT_EQ(Object().GetHeight(), 0);
    EXPECT_EQ(Object().GetBrushSize(), 1e9);
    EXPECT_EQ(Object().GetPosX(), 0.25);
    EXPECT_EQ(Object().GetVideoFileName(), "clip.mp4");
    EXPECT_TRUE(Object().GetPencilColor() == Color(0, 255, 0, 128));
    EXPECT_TRUE(Object().GetIsActive());
    EXPECT_TRUE(Get<Mat4x4>(Overlay, "WorldTransform").Equals(Get<Mat4x4>(Transform, "WorldTransform")));
    EXPECT_DOUBLE_EQ(Get<Mat4x4>(Overlay, "WorldTransform").m[12], 3.0);

    // The stash follows only a marked request.
    EXPECT_EQ(Object().GetStashedPosX(), 0.0);
    // Marks the request without changing its value; the next evaluation then copies PosX, 0.25,
    // over the stashed 0.0.
    Attr<bool>(Overlay, "StashLocalParams")->MarkDirty();
    Evaluate(Overlay);
    EXPECT_EQ(Object().GetStashedPosX(), 0.25);
}

TEST_F(ImageOverlayNodeTest, PictureIsReplacedOnlyWhenBytesOrNameDiffer)
{
    // Copying a QByteArray shares its buffer, so this copy has the same data address as the
    // overlay's picture and can identify it later.
    const QPixmapByteArray original = Object().GetImage();
    // Building from pointer and size makes a deep copy: equal bytes at a different address, which
    // lets the address checks tell a kept picture from a replaced one.
    QPixmapByteArray same{original.name, QByteArray(original.data.constData(), original.data.size())};
    Set(Overlay, "Image", same);
    Evaluate(Overlay);
    EXPECT_EQ(Object().GetImage().data.constData(), original.data.constData()); // still the first copy

    // Only the name differs here, yet the whole picture is taken over, as the address of the
    // second buffer shows.
    Attr<QPixmapByteArray>(Overlay, "Image")->SetValue(QPixmapByteArray{"renamed.jpg", same.data});
    Evaluate(Overlay);
    EXPECT_EQ(Object().GetImage().name, "renamed.jpg");
    EXPECT_EQ(Object().GetImage().data.constData(), same.data.constData());
}

TEST_F(ImageOverlayNodeTest, SelectionHandsOverToTheTransformOnlyInTheViewport)
{
    struct Case {
        bool inViewport;
        bool transformSelected;
    };
    // The viewport case has to come last, because the deselection after the loop starts from its
    // state: in the viewport with both nodes selected.
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.inViewport);
        Set(Overlay, "SelectedIn", false);
        Set(Transform, "SelectedIn", false);
        Set(Overlay, "IsInViewport", c.inViewport);
        // Settles the deselected state first, so that the next evaluation sees "SelectedIn" go
        // from false to true in both cases.
        Evaluate(Overlay);
        Set(Overlay, "SelectedIn", true);
        Evaluate(Overlay);
        EXPECT_TRUE(Get<bool>(Overlay, "SelectedOut"));
        EXPECT_EQ(Get<bool>(Transform, "SelectedIn"), c.transformSelected);
        EXPECT_EQ(Get<bool>(Transform, "SelectedOut"), c.transformSelected);
    }
    // Deselecting in the viewport deselects the transform too.
    Set(Overlay, "SelectedIn", false);
    Evaluate(Overlay);
    EXPECT_FALSE(Get<bool>(Transform, "SelectedOut"));
}

TEST_F(ImageOverlayNodeTest, MovingASelectedOverlayIntoTheViewportSelectsItsTransform)
{
    Set(Overlay, "SelectedIn", true);
    Evaluate(Overlay);
    EXPECT_FALSE(Get<bool>(Transform, "SelectedOut"));
    // "SelectedIn" stays true throughout; the change of "IsInViewport" alone must trigger the
    // hand-over.
    Set(Overlay, "IsInViewport", true);
    Evaluate(Overlay);
    EXPECT_TRUE(Get<bool>(Transform, "SelectedOut"));
}

TEST_F(ImageOverlayNodeTest, ClimbPassesOverOtherNodesAndReportsTheRoot)
{
    // A joint between overlay and transform is passed over.
    SGBaseNode* joint = Make(3, "Between");
    ConnectSelfToParent(Transform, joint);
    // Removes the direct hierarchy link, so that the way up from the overlay is "Between" and then
    // the transform. The matrix connection made in SetUp is left in place.
    Graph->DisConnectByName(Transform->GetUUID(), "Self", Overlay->GetUUID(), "Parent", false);
    ConnectSelfToParent(joint, Overlay);
    Set(Overlay, "IsInViewport", true);
    Set(Overlay, "SelectedIn", true);
    Evaluate(Overlay);
    EXPECT_TRUE(Get<bool>(Transform, "SelectedOut"));

    // Directly below the root there is no transform: one critical line per hand-over, own selection kept.
    SGBaseNode* lone = Make(27, "Lone");
    ConnectSelfToParent(Graph->GetSGNode(Graph->GetRootUUID()), lone);
    Set(lone, "IsInViewport", true);
    // Evaluated before the capture begins, so the log holds only what the two selection changes
    // below cause.
    Evaluate(lone);
    LogCapture log;
    Set(lone, "SelectedIn", true);
    Evaluate(lone);
    EXPECT_TRUE(Get<bool>(lone, "SelectedOut"));
    Set(lone, "SelectedIn", false);
    Evaluate(lone);
    const auto lines = log.Lines();
    // One line comes from selecting and one from deselecting; other log lines are not counted.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ClimbError), 2);
}

} // namespace
} // namespace TAVO::Testing

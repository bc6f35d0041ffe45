// The overlay commands: creating an overlay with its placement, pictures fitted into it (stretched or
// centred), the suffix rule, the option setters' lines and store points, saving, and the refusals
// that leave the overlay and the user's files as they were.
#include "app/central/OverlayCommands.h"
#include "tests/app/CentralFixture.h"

#include "core/Globals.h"
#include "core/math/Mat4x4.h"
#include "core/objectmodel/records/Color.h"
#include "core/objectmodel/records/PixmapByteArray.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>

#include <functional>
#include <mutex>

namespace TAVO::Testing {
namespace {

using SG::SceneGraph;
using SG::SGBaseNode;

// Runs the overlay commands of the controller against the live scene graph. A test creates an
// overlay, calls commands with its UUID and then looks in three places: the attributes of the
// node, the lines shown to the user and the graph's diff counter, which tells whether a store
// point was recorded. Pictures are written as real files into a temporary folder, and the answer
// of the save dialog is set beforehand. Because the message helper remembers how far it has read,
// setup lines have to be drained before a test judges the lines of a single command.
class OverlayCommandsTest : public CentralTest {
protected:
    SGBaseNode* Node(const QString& uuid) { return SceneGraph::GetInstance()->GetSGNode(uuid.toStdString()); }
    SceneObj::QPixmapByteArray ImageOf(const QString& uuid) { return Node(uuid)->ValueOf<SceneObj::QPixmapByteArray>("Image"); }
    // The attribute holds a JPEG as base64 text, so both layers are undone here. JPEG is lossy,
    // which is why tests compare these pixels with Near and not for equality.
    QImage PictureOf(const QString& uuid)
    {
        return QImage::fromData(QByteArray::fromBase64(ImageOf(uuid).data), "JPG");
    }
    // The bytes are BMP for a .bmp name and PNG for any other, whatever the suffix says. A file
    // called photo.jpeg therefore holds a readable PNG, and a refusal of it can come from its name
    // alone.
    QString WritePicture(const QString& name, const QImage& image)
    {
        const QString path = TempPath(name);
        EXPECT_TRUE(image.save(path, QFileInfo(name).suffix().toUpper() == "BMP" ? "BMP" : "PNG"));
        return path;
    }
    static QImage Solid(int w, int h, const QColor& c)
    {
        QImage image(w, h, QImage::Format_RGB888);
        image.fill(c);
        return image;
    }
    unsigned Steps() const { return SceneGraph::GetInstance()->GetDiffCounter(); }
    // Pending events are processed first, so that lines sent through queued signals have arrived.
    // The result is what was added since the last call; callers that discard it just move the
    // mark. The message list must not shrink between calls, since the mark is used as an offset
    // into it.
    std::vector<std::string> NewMessages()
    {
        QCoreApplication::processEvents();
        std::vector<std::string> all = Messages();
        std::vector<std::string> fresh(all.begin() + static_cast<long>(seen), all.end());
        seen = all.size();
        return fresh;
    }
    std::size_t seen = 0;
};

// Compares channel by channel and ignores alpha. The default tolerance of 12 absorbs the small
// shifts that scaling and JPEG compression cause.
bool Near(const QColor& a, const QColor& b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
        std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST_F(OverlayCommandsTest, AnOverlayIsCreatedAtTheCurrentFrameBelowItsOwnTransform)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    // The frame has to be set before the overlay is created, because the 7.0 expected below in
    // KnotValue and Frame comes from it.
    Central().setCurrentFrame(7.0);
    const QString first = Central().CreateImageOverlay();
    const QString second = Central().CreateImageOverlay();
    ASSERT_FALSE(first.isEmpty());
    SGBaseNode* overlay = Node(first);
    EXPECT_EQ(Central::TAVOCentral::GetNameForUUID(first), "MediaOverlay_0");
    EXPECT_EQ(Central::TAVOCentral::GetNameForUUID(second), "MediaOverlay_1");
    // The Parent attribute carries a UUID, so the chain can be followed by lookup: overlay, then
    // its own transform, then the root of the graph.
    const QString placement = QString::fromStdString(overlay->ValueOf<std::string>("Parent"));
    EXPECT_EQ(Central::TAVOCentral::GetNameForUUID(placement), "MediaOverlay_0_Transform");
    EXPECT_EQ(Node(placement)->ValueOf<std::string>("Parent"), graph.GetRootUUID());
    EXPECT_DOUBLE_EQ(overlay->ValueOf<double>("KnotValue"), 7.0);
    EXPECT_DOUBLE_EQ(overlay->ValueOf<double>("Frame"), 7.0) << "the frame follows the timeline";
    Node(placement)->SetValueOf("TransY", 2.0);
    // Element 13 is the Y translation of the matrix. The transform hangs from the root, so its
    // TransY of 2.0 arrives unchanged in the overlay's world matrix.
    EXPECT_DOUBLE_EQ(overlay->ValueOf<Math::Mat4x4>("WorldTransform").m[13], 2.0) << "the transform places it";
    EXPECT_TRUE(ShowedMessage("<br><span style='color:gray'>Created Media Overlay</span>"));
    Central().newScene();
    EXPECT_EQ(Central::TAVOCentral::GetNameForUUID(Central().CreateImageOverlay()), "MediaOverlay_2")
        << "a new scene does not restart the numbering";
}

TEST_F(OverlayCommandsTest, PicturesAreStretchedWhenLargerAndCentredOnWhiteWhenSmaller)
{
    // The colour edge at x = 2000 of 4000 lands at 2000 * 1920 / 4000 = 960. The probes at 950 and
    // 970 keep ten pixels away from it, where smoothing could mix the two colours.
    QImage halves(4000, 3000, QImage::Format_RGB888);
    halves.fill(Qt::red);
    for (int y = 0; y < 3000; ++y)
        for (int x = 2000; x < 4000; ++x)
            halves.setPixelColor(x, y, Qt::blue);
    const QImage stretched = Central::FitOverlayPicture(halves, 1920, 1080);
    ASSERT_EQ(stretched.size(), QSize(1920, 1080));
    EXPECT_TRUE(Near(stretched.pixelColor(950, 10), Qt::red));
    EXPECT_TRUE(Near(stretched.pixelColor(970, 1070), Qt::blue)) << "the halves meet at the middle: aspect not kept";

    // Centring leaves (1920 - 800) / 2 = 560 columns and (1080 - 600) / 2 = 240 rows before the
    // picture. It covers x 560 to 1359 and y 240 to 839, so the probes sit on its corner pixels
    // and one pixel outside them. Nothing is scaled, hence the exact colours.
    QImage small(800, 600, QImage::Format_ARGB32);
    small.fill(QColor(0, 200, 0, 0)); // alpha is dropped, the colour stays
    const QImage centred = Central::FitOverlayPicture(small, 1920, 1080);
    ASSERT_EQ(centred.size(), QSize(1920, 1080));
    EXPECT_EQ(centred.pixelColor(560, 240), QColor(0, 200, 0));
    EXPECT_EQ(centred.pixelColor(1359, 839), QColor(0, 200, 0));
    EXPECT_EQ(centred.pixelColor(559, 240), QColor(255, 255, 255));
    EXPECT_EQ(centred.pixelColor(1360, 839), QColor(255, 255, 255));
    EXPECT_EQ(centred.pixelColor(560, 239), QColor(255, 255, 255));

    // A picture that already has the target size must come back pixel for pixel. Both sides are in
    // RGB888, since images of different formats do not compare equal.
    const QImage same = Solid(1920, 1080, QColor(10, 20, 30));
    EXPECT_EQ(Central::FitOverlayPicture(same, 1920, 1080), same.convertToFormat(QImage::Format_RGB888));
}

TEST_F(OverlayCommandsTest, LoadingAPictureGoesByTheCompleteSuffix)
{
    const QString uuid = Central().CreateImageOverlay();
    // The picture of a fresh overlay serves as the reference: as long as the attribute equals it,
    // nothing was loaded.
    const SceneObj::QPixmapByteArray white = ImageOf(uuid);
    const unsigned before = Steps();
    const QString accepted = WritePicture("shot.final.png", Solid(800, 600, QColor(0, 0, 250)));
    Central().loadImageFor(uuid, accepted);
    ASSERT_FALSE(ImageOf(uuid) == white);
    // The small picture is centred, so the middle shows its blue while a point near the corner
    // shows the white border.
    EXPECT_TRUE(Near(PictureOf(uuid).pixelColor(960, 540), QColor(0, 0, 250)));
    EXPECT_TRUE(Near(PictureOf(uuid).pixelColor(100, 100), Qt::white));
    EXPECT_GT(Steps(), before) << "a store point";
    EXPECT_EQ(Central().GetConfig("ImagePath"), QFileInfo(accepted).absolutePath());

    const SceneObj::QPixmapByteArray loaded = ImageOf(uuid);
    (void)NewMessages();
    // The content could be decoded, so an unchanged picture and an empty message list show that
    // the name decided, and that this refusal is silent.
    const QString jpeg = WritePicture("photo.jpeg", Solid(100, 100, Qt::red));
    Central().loadImageFor(uuid, jpeg);
    EXPECT_EQ(ImageOf(uuid), loaded) << "JPEG is not one of the suffixes";
    EXPECT_TRUE(NewMessages().empty());

    // No such file is created here. The command just records the path for a video, without opening
    // a picture.
    Central().loadImageFor(uuid, TempPath("clip.mov"));
    EXPECT_EQ(Node(uuid)->ValueOf<std::string>("VideoFileName"), TempPath("clip.mov").toStdString());
    EXPECT_EQ(ImageOf(uuid), loaded) << "a video leaves the picture";
}

TEST_F(OverlayCommandsTest, RefusedPicturesLeaveTheOverlayAsItWas)
{
    const QString uuid = Central().CreateImageOverlay();
    SGBaseNode* overlay = Node(uuid);
    const SceneObj::QPixmapByteArray white = ImageOf(uuid);
    const QString good = WritePicture("good.png", Solid(64, 64, Qt::red));
    // The suffix passes, so the refusal has to come from decoding. The angle brackets in the name
    // check that it is escaped before it goes into the HTML of the message line.
    QFile junk(TempPath("bad<b>.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is no picture");
    junk.close();
    (void)NewMessages();
    // Taken after the setup and compared once at the end, so it covers the refusals together.
    // Writing Width and Height directly does not move the counter.
    const unsigned steps = Steps();

    Central().loadImageFor(uuid, junk.fileName());
    std::vector<std::string> lines = NewMessages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("color:red"), std::string::npos);
    EXPECT_NE(lines[0].find("bad&lt;b&gt;.png"), std::string::npos) << lines[0];
    EXPECT_EQ(ImageOf(uuid), white);

    // A zero, a negative and an oversized dimension. The picture itself is good, so the size of
    // the overlay is the reason for the refusal, and the line names the overlay and not the file.
    for (auto [width, height] : {std::pair{0, 1080}, std::pair{1920, -4}, std::pair{9000, 1080}}) {
        SCOPED_TRACE(width);
        overlay->SetValueOf("Width", width);
        overlay->SetValueOf("Height", height);
        Central().loadImageFor(uuid, good);
        lines = NewMessages();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("color:red"), std::string::npos);
        EXPECT_NE(lines[0].find("MediaOverlay_0"), std::string::npos) << lines[0];
        EXPECT_EQ(ImageOf(uuid), white);
    }
    // An unknown UUID is ignored without a line, unlike the refusals above.
    Central().loadImageFor("NO-SUCH-NODE", good);
    Central().setIOLeft("NO-SUCH-NODE", 3.0);
    Central().saveImageFor("NO-SUCH-NODE");
    EXPECT_TRUE(NewMessages().empty());
    EXPECT_EQ(Steps(), steps) << "no store point for a refusal";
}

TEST_F(OverlayCommandsTest, SavingWritesTheStoredJpegWholeOrReportsWhy)
{
    const QString uuid = Central().CreateImageOverlay();
    Central().loadImageFor(uuid, WritePicture("red.png", Solid(1920, 1080, Qt::red)));
    (void)NewMessages();
    // The name the save dialog will answer with; it must be set before the command asks for it.
    Dialogs->saveName = TempPath("out.jpg");
    Central().saveImageFor(uuid);
    QFile saved(Dialogs->saveName);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Byte equality with the decoded attribute shows that the stored JPEG is written as it is.
    // Encoding it again would change the bytes and lose quality.
    EXPECT_EQ(saved.readAll(), QByteArray::fromBase64(ImageOf(uuid).data)) << "no second compression";
    EXPECT_EQ(NewMessages(), std::vector<std::string>{"<br><span style='color:gray'>Overlay saved to : </span><span "
                                                       "style='color:green'>" +
                                                       Dialogs->saveName.toStdString() + "</span>"});
    EXPECT_EQ(Central().GetConfig("ImagePath"), QFileInfo(Dialogs->saveName).absolutePath());

    // The folder does not exist, so the file cannot be opened for writing. Exactly one red line
    // may appear, and no confirmation.
    Dialogs->saveName = TempPath("missing/folder/out.jpg");
    Central().saveImageFor(uuid);
    const std::vector<std::string> lines = NewMessages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("color:red"), std::string::npos) << "a failure, not a confirmation";
    EXPECT_FALSE(QFile::exists(Dialogs->saveName));

    // An empty name is what a cancelled dialog gives: neither a confirmation nor an error follows.
    Dialogs->saveName.clear();
    Central().saveImageFor(uuid);
    EXPECT_TRUE(NewMessages().empty()) << "cancelled";
}

TEST_F(OverlayCommandsTest, OptionSettersWriteTheirAttributeWithTheirLine)
{
    const QString uuid = Central().CreateImageOverlay();
    SGBaseNode* overlay = Node(uuid);
    // One row per call: what to run, which attribute it must write, the value expected there and
    // the text of its line. Where a switch has two rows, the second reverses the first, so both
    // directions are seen to write.
    const struct {
        std::function<void()> call;
        const char* attribute;
        // The type held here, bool or double, also selects how the attribute is read back in the
        // loop.
        QVariant value;
        const char* line; // empty: none
    } cases[] = {
        {[&] { Central().setIOLeft(uuid, 2.5); }, "Left", 2.5, "Set Media Overlay left value : 2.500000"},
        {[&] { Central().setIORight(uuid, 3.0); }, "Right", 3.0, "Set Media Overlay Right value : 3.000000"},
        {[&] { Central().setIOSeekPos(uuid, 0.25); }, "SeekPos", 0.25, "Media Overlay Seeking to : 0.250000"},
        {[&] { Central().setIOSync(uuid, true); }, "SynWithTimeline", true, "Media Overlay synced with timeline."},
        {[&] { Central().setIOSync(uuid, false); }, "SynWithTimeline", false, "Media Overlay unsycned."},
        {[&] { Central().setIOEnabled(uuid, false); }, "Enabled", false, "Image Overlay disabled"},
        {[&] { Central().setIOEnabled(uuid, true); }, "Enabled", true, "Image Overlay enabled"},
        {[&] { Central().setIOIsActive(uuid, true); }, "IsActive", true, "Image overlay set to always active"},
        {[&] { Central().setIOIsActive(uuid, false); }, "IsActive", false,
         "Image overlay 'always active' deactivated"},
        {[&] { Central().setIOIsInViewport(uuid, true); }, "IsInViewport", true, "Image Overlay is in 3D"},
        {[&] { Central().setIOIsInViewport(uuid, false); }, "IsInViewport", false, "Image Overlay is in 2D"},
        {[&] { Central().setIOMute(uuid, true); }, "Mute", true, "Media Overlay muted."},
        {[&] { Central().setIOMute(uuid, false); }, "Mute", false, "Media Overlay un-muted."},
        {[&] { Central().setIOPlayPause(uuid, true); }, "PlayVideo", true, ""},
    };
    (void)NewMessages();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        const unsigned before = Steps();
        c.call();
        if (c.value.typeId() == QMetaType::Bool)
            EXPECT_EQ(overlay->ValueOf<bool>(c.attribute), c.value.toBool());
        else
            EXPECT_DOUBLE_EQ(overlay->ValueOf<double>(c.attribute), c.value.toDouble());
        const std::vector<std::string> lines = NewMessages();
        // The whole list is compared, so a second line from the same call would fail as well.
        if (*c.line)
            EXPECT_EQ(lines, std::vector<std::string>{std::string("<br><span style='color:gray'>") + c.line + "</span>"});
        else
            EXPECT_TRUE(lines.empty());
        const std::string name = c.attribute;
        if (name != "Mute" && name != "SeekPos" && name != "PlayVideo") // these are not recorded for undo
            EXPECT_GT(Steps(), before) << "a store point";
    }
    Central().setPlayRunning(true);
    const unsigned playing = Steps();
    // Left and Right held 2.5 and 3.0 from the table, so 4.0 is a real change that a store point
    // would have recorded.
    Central().setIOLeft(uuid, 4.0);
    Central().setIORight(uuid, 4.0);
    EXPECT_EQ(Steps(), playing) << "no store point while playing";
    Central().setPlayRunning(false);
}

TEST_F(OverlayCommandsTest, ToolSettingsWriteOnlyTheirAttribute)
{
    const QString uuid = Central().CreateImageOverlay();
    SGBaseNode* overlay = Node(uuid);
    (void)NewMessages();
    // The six edits below are checked together against this count: they change recorded or
    // unrecorded state but take no store point of their own.
    const unsigned before = Steps();
    Central().setPencilColor(uuid, QColor(0, 255, 0));
    // Alpha 0 has to survive the conversion to the scene's colour type; the pencil colour above
    // gets the full 255.
    Central().setTransColor(uuid, QColor(255, 0, 255, 0));
    Central().setBrushSize(uuid, 4.0);
    Central().setOpacity(uuid, 0.75);
    Central().setIOForeBack(uuid, true);
    Central().SetImageOverlayKnotVal(uuid, 12.0);
    EXPECT_EQ(overlay->ValueOf<Color>("PencilColor"), Color(0, 255, 0, 255));
    EXPECT_EQ(overlay->ValueOf<Color>("TransColor"), Color(255, 0, 255, 0));
    EXPECT_DOUBLE_EQ(overlay->ValueOf<double>("BrushSize"), 4.0);
    EXPECT_DOUBLE_EQ(overlay->ValueOf<double>("Opacity"), 0.75);
    EXPECT_TRUE(overlay->ValueOf<bool>("IsBackground"));
    EXPECT_DOUBLE_EQ(overlay->ValueOf<double>("KnotValue"), 12.0);
    EXPECT_TRUE(NewMessages().empty());
    EXPECT_EQ(Steps(), before) << "they travel with the next store point";
}

} // namespace
} // namespace TAVO::Testing

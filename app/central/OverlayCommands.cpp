// Image and video overlays: creating one (the overlay node and the transform that places it), loading
// a picture or a video into it, saving its picture, and its display, playback and tool settings.
// Drawing, painting and video decoding belong to the overlay renderable; these commands only write
// the overlay's attributes. Each holds GlobalSceneMutex while it reads or writes the scene (never
// while a file dialog is open). A UUID that names no overlay changes nothing and posts nothing.
#include "app/central/OverlayCommands.h"

#include "app/central/CommandMessages.h"
#include "app/central/RememberedDirectory.h"
#include "app/central/TAVOCentral.h"
#include "app/central/UserDialogs.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/log/EscapeHtml.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/log/TAVOLogger.h"
#include "core/objectmodel/records/Color.h"
#include "core/objectmodel/records/PixmapByteArray.h"
#include "core/utils/AtomicFileWrite.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <spdlog/spdlog.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

namespace TAVO::Central {

namespace {

// Process-wide: MediaOverlay_0, MediaOverlay_1, ... also across new scenes.
int OverlayCounter = 0;
// Loading and saving use the same configuration key but separate objects, so each has its own
// remembered state.
RememberedDirectory LoadFolder("ImagePath");
RememberedDirectory SaveFolder("ImagePath");

// The largest picture side an overlay is filled to (its "Width" and "Height" come from files).
constexpr int MaxPictureSide = 8192;

// The overlay node the UUID names, or null; the caller holds GlobalSceneMutex.
SG::SGBaseNode* OverlayLocked(const QString& uuid)
{
    // An unknown UUID and a node of another type both give null, so callers need a single test.
    // The pointer is meant for use under the current lock; after releasing it, callers look the
    // node up again.
    SG::SGBaseNode* node = SG::SceneGraph::GetInstance()->GetSGNode(uuid.toStdString());
    return node && node->GetType() == ToInt(TAVO::NodeType::ImageOverlay) ? node : nullptr;
}

std::string OverlayName(const SG::SGBaseNode& node)
{
    const auto object = node.GetObject();
    // Falls back to the UUID when the node has no object. Escaped because the messages are shown
    // as HTML.
    return Logger::EscapeHtml(object ? object->GetName() : node.GetUUID());
}

std::string Escaped(const QString& path)
{
    return Logger::EscapeHtml(path.toStdString());
}

std::string Fixed(double value)
{
    char text[64];
    // Always six decimals: 0.5 gives "0.500000". snprintf cuts a very large value at 63 characters
    // instead of writing past the buffer.
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// One display or playback option: the attribute, whether the node re-evaluates at once, and the
// gray line (none when empty); then a store point (none while playing) and a panel rebuild.
template <class T>
void SetOverlayOption(const QString& uuid, const char* attribute, const T& value, bool forceUpdate,
                      const std::string& message)
{
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SGBaseNode* node = OverlayLocked(uuid);
    if (!node)
        return;
    // The value is written before the optional re-evaluation and the store point, so both see the
    // new setting.
    node->SetValueOf(attribute, value);
    if (forceUpdate)
        (void)node->ValueOf<bool>("ForceUpdate");
    if (!message.empty())
        Show("gray", message, false);
    StorePointUnlessPlayingLocked();
    emit SG::SceneGraph::GetInstance()->UpdateGUISignal(false);
}

// A tool setting: the attribute only; the change travels with the next store point.
template <class T>
void SetOverlayToolValue(const QString& uuid, const char* attribute, const T& value)
{
    // No re-evaluation, message or panel rebuild follows, in contrast to SetOverlayOption.
    std::scoped_lock lock(GlobalSceneMutex);
    if (SG::SGBaseNode* node = OverlayLocked(uuid))
        node->SetValueOf(attribute, value);
}

// Scales Qt's 0.0 to 1.0 fractions to 0 to 255 without rounding: 0.5 becomes 127.5. SetLightColor
// passes the fractions unscaled, so the two conversions are not interchangeable.
Color ColourFrom(const QColor& c)
{
    return Color(static_cast<float>(c.redF() * 255.0), static_cast<float>(c.greenF() * 255.0),
                 static_cast<float>(c.blueF() * 255.0), static_cast<float>(c.alphaF() * 255.0));
}

// A case-sensitive substring test, so the caller must pass an upper-case suffix. A complete suffix
// such as "V2.JPG", from photo.v2.jpg, still matches "JPG".
bool SuffixHas(const QString& suffix, std::initializer_list<const char*> kinds)
{
    for (const char* kind : kinds)
        if (suffix.contains(QLatin1String(kind)))
            return true;
    return false;
}

} // namespace

// The result always measures width x height, both of which must be at least 1. A picture too large
// in either direction is stretched to that size without keeping its proportions; otherwise it is
// centred unscaled on white.
QImage FitOverlayPicture(const QImage& picture, int width, int height)
{
    if (picture.width() > width || picture.height() > height)
        return picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB888);
    QImage fitted(width, height, QImage::Format_RGB888);
    fitted.fill(QColor(255, 255, 255));
    // Converted to four bytes per pixel so that each row can be read as an array of QRgb.
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    // The early return above guarantees a non-negative margin. An odd remainder is cut: 301 pixels
    // in 800 leave 499, and x0 is 249.
    const int x0 = static_cast<int>((width - source.width()) * 0.5);
    const int y0 = static_cast<int>((height - source.height()) * 0.5);
    for (int j = 0; j < source.height(); ++j) {
        const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(j));
        // Each row is fetched through scanLine because QImage pads rows to four-byte boundaries,
        // so width * 3 is not a reliable stride. The 3 * x0 skips the left margin at three bytes
        // per pixel.
        uchar* out = fitted.scanLine(j + y0) + 3 * x0;
        for (int i = 0; i < source.width(); ++i, out += 3) {
            // Alpha is dropped: the colour stays as stored.
            out[0] = static_cast<uchar>(qRed(in[i]));
            out[1] = static_cast<uchar>(qGreen(in[i]));
            out[2] = static_cast<uchar>(qBlue(in[i]));
        }
    }
    return fitted;
}

// Returns the new overlay's UUID, or an empty string when the busy check refuses the command.
QString TAVOCentral::CreateImageOverlay()
{
    if (IsBusyRefusing())
        return {};
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    std::string overlay;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        const std::string timeline = graph.GetDefaultTimeline();
        SG::SGBaseNode* timelineNode = graph.GetSGNode(timeline);
        // Without a timeline node the overlay gets knot value 0; otherwise it gets the frame
        // current at creation.
        const double frame = timelineNode ? timelineNode->ValueOf<double>("CurrentFrameOut") : 0.0;
        const std::string name = "MediaOverlay_" + std::to_string(OverlayCounter);
        overlay = graph.CreateNode(ToInt(TAVO::NodeType::ImageOverlay), name, false);
        if (SG::SGBaseNode* node = graph.GetSGNode(overlay))
            node->SetValueOf("KnotValue", frame);
        const std::string placement = graph.CreateNode(ToInt(TAVO::NodeType::Transform), name + "_Transform", false);
        // The hierarchy is root, transform, overlay. The transform's world matrix also feeds the
        // overlay, so moving the transform moves the overlay.
        graph.ConnectByName(graph.GetRootUUID(), "Self", placement, "Parent", false);
        graph.ConnectByName(placement, "Self", overlay, "Parent", false);
        graph.ConnectByName(placement, "WorldTransform", overlay, "ParentWorldTransform", false);
        // Connected only when the timeline exists; otherwise the overlay's Frame has no source.
        if (timelineNode)
            graph.ConnectByName(timeline, "CurrentFrameOut", overlay, "Frame", false);
        // Both nodes are registered before the store point below, so the overlay is not recorded
        // without the transform that places it.
        graph.AddNewNodeToStorePoint(placement);
        graph.AddNewNodeToStorePoint(overlay);
        ++OverlayCounter;
        Application::GlobalRenderer().FlagStructureChanged();
        StorePointUnlessPlayingLocked();
    }
    Show("gray", "Created Media Overlay", false);
    // The tree and the panel are refreshed once the lock's scope has closed and both nodes are
    // fully connected.
    UpdateTreeViewModel();
    emit graph.UpdateGUISignal(true);
    return QString::fromStdString(overlay);
}

// An empty fileName opens the file dialog; a given one is used directly. Pictures are fitted,
// encoded and stored in the node, while for videos only the path is stored.
void TAVOCentral::loadImageFor(QString uuid, QString fileName)
{
    spdlog::info("Calling loadImageFor");
    if (IsBusyRefusing())
        return;
    const QString folder = LoadFolder.ForDialog(*this);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        // Checked before the dialog, so the user is not asked for a file that has no overlay to go
        // to.
        if (!OverlayLocked(uuid))
            return;
    }
    if (fileName.isEmpty())
        fileName = GlobalUserDialogs().OpenFileName(
            QStringLiteral("Load Image"), folder, QStringLiteral("Image Files (*.png *jpg *bmp *.mp4 *.avi *.mkv *.mov)"));
    // Still empty means the dialog was cancelled.
    if (fileName.isEmpty())
        return;
    const QFileInfo file(fileName);
    // completeSuffix is everything after the first dot; upper case matches the kinds listed in the
    // tests below.
    const QString suffix = file.completeSuffix().toUpper();
    // Saved for whatever file was chosen, before its kind is known; the folder object itself is
    // updated only for pictures.
    SetConfig(QStringLiteral("ImagePath"), file.absolutePath());

    if (SuffixHas(suffix, {"JPG", "PNG", "BMP"})) {
        LoadFolder.path = file.absolutePath() + "/";
        int width = 0, height = 0;
        std::string name;
        {
            // Size and name are copied under a short lock, so that decoding, scaling and encoding
            // can run without holding up the scene.
            std::scoped_lock lock(GlobalSceneMutex);
            SG::SGBaseNode* node = OverlayLocked(uuid);
            if (!node)
                return;
            width = node->ValueOf<int>("Width");
            height = node->ValueOf<int>("Height");
            name = OverlayName(*node);
        }
        // The size comes from the scene file: the filled picture is allocated from it.
        if (width < 1 || height < 1 || width > MaxPictureSide || height > MaxPictureSide) {
            Show("red",
                 "Cannot load a picture into " + name + ": its size " + std::to_string(width) + " x " +
                     std::to_string(height) + " is outside 1 to " + std::to_string(MaxPictureSide),
                 true);
            return;
        }
        // A reader is used instead of loading straight into a QImage because it can say why
        // decoding failed.
        QImageReader reader(fileName);
        const QImage picture = reader.read();
        if (picture.isNull()) {
            LogToGUI("<br><span style='color:red'>Could not read the picture : </span><span style='color:green'>" +
                         Escaped(fileName) + "</span><span style='color:red'> (" +
                         Logger::EscapeHtml(reader.errorString().toStdString()) + ")</span>",
                     true);
            return;
        }
        QByteArray jpeg;
        // The buffer writes into jpeg, which must therefore outlive it, and it has to be open
        // before save is called.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!FitOverlayPicture(picture, width, height).save(&buffer, "JPG")) {
            Show("red", "Could not encode the picture for " + name, true);
            return;
        }
        SceneObj::QPixmapByteArray record;
        // The record holds the JPEG as base64 text; saveImageFor reverses exactly this step.
        record.data = jpeg.toBase64();
        {
            std::scoped_lock lock(GlobalSceneMutex);
            // Looked up again because the lock was released during decoding and the overlay may
            // have been deleted meanwhile. In that case the encoded picture is dropped.
            SG::SGBaseNode* node = OverlayLocked(uuid);
            if (!node)
                return;
            node->SetValueOf("Image", record);
            (void)node->ValueOf<bool>("ForceUpdate");
            StorePointUnlessPlayingLocked();
        }
        // Reached only after the new picture is in the node; every failure above returns first.
        Application::GlobalRenderer().FlagOverlayImagesChanged();
        return;
    }
    // A suffix matching neither list ends here with nothing loaded and no message.
    if (SuffixHas(suffix, {"MP4", "AVI", "MKV", "MOV"})) {
        std::scoped_lock lock(GlobalSceneMutex);
        if (SG::SGBaseNode* node = OverlayLocked(uuid)) {
            // Only the path is written: no re-evaluation is forced and no store point is taken
            // here.
            node->SetValueOf("VideoFileName", fileName.toStdString());
            spdlog::info("Loading a video file : {}", fileName.toStdString());
        }
    }
}

// Writes the overlay's stored picture to a chosen file. The scene is locked twice, before and
// after the dialog, but not while it is open.
void TAVOCentral::saveImageFor(QString uuid)
{
    const QString folder = SaveFolder.ForDialog(*this);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        // An unknown overlay ends the command before a dialog appears.
        if (!OverlayLocked(uuid))
            return;
    }
    const QString fileName =
        GlobalUserDialogs().SaveFileName(QStringLiteral("Save Image"), folder, QStringLiteral("Jpg Files (*.jpg)"));
    if (fileName.isEmpty())
        return;
    // Remembered as soon as a name is chosen, so the folder is kept even if the save then fails.
    SaveFolder.Remember(*this, fileName);
    SceneObj::QPixmapByteArray record;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SGBaseNode* node = OverlayLocked(uuid);
        // The overlay may have been removed while the dialog was open, so the first check no
        // longer counts.
        if (!node)
            return;
        // Copied out under the lock; decoding and writing the file then work on the copy alone.
        record = node->ValueOf<SceneObj::QPixmapByteArray>("Image");
    }
    // The stored bytes are a JPEG already: written as they are, once they are known to decode, so
    // the saved file loses nothing to a second compression.
    const QByteArray jpeg = QByteArray::fromBase64(record.data);
    // Doubles as the result: empty after the next step means the file was written.
    std::string error;
    // The decoded image is used only for this test and then discarded. Missing or damaged data
    // fails here, before the target file is touched.
    if (QImage::fromData(jpeg, "JPG").isNull())
        error = "the overlay holds no readable picture";
    else
        Common::WriteFileAtomically(fileName.toStdString(), jpeg, error);
    if (!error.empty()) {
        LogToGUI("<br><span style='color:red'>Could not save the overlay to : </span><span style='color:green'>" +
                     Escaped(fileName) + "</span><span style='color:red'> (" + Logger::EscapeHtml(error) +
                     ")</span>",
                 true);
        return;
    }
    LogToGUI("<br><span style='color:gray'>Overlay saved to : </span><span style='color:green'>" + Escaped(fileName) +
                 "</span>",
             false);
}

void TAVOCentral::setIOEnabled(QString uuid, bool val)
{
    SetOverlayOption(uuid, "Enabled", val, true, val ? "Image Overlay enabled" : "Image Overlay disabled");
}

void TAVOCentral::setIOIsActive(QString uuid, bool val)
{
    // No immediate re-evaluation, unlike Enabled: the new value is stored and takes effect when
    // the node is next evaluated or read.
    SetOverlayOption(uuid, "IsActive", val, false,
                     val ? "Image overlay set to always active" : "Image overlay 'always active' deactivated");
}

void TAVOCentral::setIOIsInViewport(QString uuid, bool val)
{
    // Like IsActive, stored without forcing the node to evaluate at once.
    SetOverlayOption(uuid, "IsInViewport", val, false, val ? "Image Overlay is in 3D" : "Image Overlay is in 2D");
}

void TAVOCentral::setIOMute(QString uuid, bool val)
{
    SetOverlayOption(uuid, "Mute", val, true, val ? "Media Overlay muted." : "Media Overlay un-muted.");
}

void TAVOCentral::setIOSync(QString uuid, bool val)
{
    SetOverlayOption(uuid, "SynWithTimeline", val, true,
                     val ? "Media Overlay synced with timeline." : "Media Overlay unsycned.");
}

void TAVOCentral::setIOPlayPause(QString uuid, bool val)
{
    // The renderable reports playing or pausing.
    SetOverlayOption(uuid, "PlayVideo", val, true, std::string());
}

void TAVOCentral::setIOLeft(QString uuid, double val)
{
    // The value is passed on as given. The message shows it with six decimals, so 0.25 reads
    // "0.250000".
    SetOverlayOption(uuid, "Left", val, true, "Set Media Overlay left value : " + Fixed(val));
}

void TAVOCentral::setIORight(QString uuid, double val)
{
    SetOverlayOption(uuid, "Right", val, true, "Set Media Overlay Right value : " + Fixed(val));
}

void TAVOCentral::setIOSeekPos(QString uuid, double val)
{
    // Each call that finds the overlay also requests a store point and a panel rebuild, so a
    // dragged slider causes one per step.
    SetOverlayOption(uuid, "SeekPos", val, true, "Media Overlay Seeking to : " + Fixed(val));
}

// Does not go through SetOverlayOption: the node is re-evaluated, but there is no store point, GUI
// message or panel rebuild, only a line on standard output.
void TAVOCentral::setIOForeBack(QString uuid, bool foreback)
{
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SGBaseNode* node = OverlayLocked(uuid);
    if (!node)
        return;
    node->SetValueOf("IsBackground", foreback);
    (void)node->ValueOf<bool>("ForceUpdate");
    std::cout << "Background Set to: " << (foreback ? 1 : 0) << "\n";
}

void TAVOCentral::setPencilColor(QString uuid, QColor color)
{
    // Stored on the 0 to 255 scale by ColourFrom, as is TransColor below; code reading either must
    // expect that range.
    SetOverlayToolValue(uuid, "PencilColor", ColourFrom(color));
}

void TAVOCentral::setTransColor(QString uuid, QColor color)
{
    SetOverlayToolValue(uuid, "TransColor", ColourFrom(color));
}

void TAVOCentral::setBrushSize(QString uuid, double size)
{
    SetOverlayToolValue(uuid, "BrushSize", size);
}

void TAVOCentral::setOpacity(QString uuid, double size)
{
    SetOverlayToolValue(uuid, "Opacity", size);
}

// Cursors form a stack, so each call with true needs a matching one with false. The cursor
// argument is ignored when val is false.
void TAVOCentral::set2DTool(bool val, QString cursor)
{
    if (val)
        pushCursor(cursor);
    else
        popCursor();
}

void TAVOCentral::SetImageOverlayKnotVal(QString uuid, double val)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        if (SG::SGBaseNode* node = OverlayLocked(uuid)) {
            // Replaces the frame stored when the overlay was created. No store point is taken
            // here.
            node->SetValueOf("KnotValue", val);
            (void)node->ValueOf<bool>("ForceUpdate");
        }
    }
    // Sent after the lock is released, and also when the UUID named no overlay.
    emit graph.UpdateGUISignal(true);
}

} // namespace TAVO::Central

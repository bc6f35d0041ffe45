/*
 * Feeds an overlay node's attributes into one render object and carries results back to the node:
 * painted pixels, placement and playback position. Picture loading hinges on loadedImageVersion,
 * which the constructor, UpdateImage and WriteBackPaintedImage share: it is the version of "Image"
 * that the working pixels already reflect. The player hinges on cachedVideoFile and cachedPlay,
 * with which DriveVideo turns lasting node values into commands given once per change. After
 * ReleaseRenderObjects the render object is null, and the methods then do nothing or return a
 * default.
 */
#include "renderer/renderables/ImageOverlayRenderable.h"

#include "core/log/TAVOLogger.h"
#include "core/objectmodel/records/Color.h"
#include "core/objectmodel/scene/ImageOverlay.h"
#include "renderer/objects/ImageOverlayRenderObject.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <cmath>

namespace TAVO::Renderer {

namespace {
constexpr const char* CouldNotLoad = "<br><span style='color:orange'>Could not load Media.</span>";
constexpr const char* NoPlayableMedia = "<br><span style='color:orange'>No playable media found.</span>";
constexpr const char* Playing = "<br><span style='color:gray'>Media Overlay playing video</span>";
constexpr const char* Pausing = "<br><span style='color:gray'>Media Overlay pausing video</span>";
} // namespace

// The node's present "PlayVideo" is taken as already handled, so DriveVideo gives a play or pause
// command at the next change and not at the first frame.
ImageOverlayRenderable::ImageOverlayRenderable(std::string nodeId_, QOpenGLShaderProgram* mainProgram,
                                               double viewportAspect)
    : BaseRenderable(static_cast<int>(GizmoKind::None)), nodeId(std::move(nodeId_)), program(mainProgram)
{
    object = std::make_unique<ImageOverlayRenderObject>();
    object->CreateGeometry(program, viewportAspect, 1.0);
    if (SG::SGBaseNode* node = Node()) {
        object->LoadImage(node->ValueOf<SceneObj::QPixmapByteArray>("Image"));
        // Remembered together with the load, so the first UpdateImage does not load the same
        // picture again.
        loadedImageVersion = imageVersion.Current(node);
        cachedPlay = node->ValueOf<bool>("PlayVideo");
    }
    object->SetName(nodeId);
}

ImageOverlayRenderable::~ImageOverlayRenderable()
{
    ReleaseRenderObjects();
}

// GL resources go before the object that knows them. A second call finds a null pointer and does
// nothing, so the destructor may follow an explicit release.
void ImageOverlayRenderable::ReleaseRenderObjects()
{
    if (object)
        object->ReleaseGL();
    object.reset();
}

BaseRenderObject* ImageOverlayRenderable::GetRenderObject()
{
    return object.get();
}

Mat4x4 ImageOverlayRenderable::GetWorldTransform()
{
    return object ? object->GetLocalTransform() : Mat4x4();
}

bool ImageOverlayRenderable::ToolsAllowed()
{
    SG::SGBaseNode* node = Node();
    return object && node && node->ValueOf<bool>("Enabled") && node->ValueOf<bool>("SelectedOut");
}

void ImageOverlayRenderable::PencilAt(double x, double y)
{
    if (!ToolsAllowed())
        return;
    SG::SGBaseNode* node = Node();
    // The brush size is doubled on its way: a "BrushSize" of 3 arrives as 6. EraserAt uses the
    // same factor, which keeps both tools equal for one setting.
    object->PaintAt(x, y, 2.0 * node->ValueOf<double>("BrushSize"), node->ValueOf<Color>("PencilColor"));
}

void ImageOverlayRenderable::EraserAt(double x, double y)
{
    if (!ToolsAllowed())
        return;
    object->EraseAt(x, y, 2.0 * Node()->ValueOf<double>("BrushSize"));
}

// Works from the stashed placement and not from the current one, so repeated calls during one drag
// do not add up: a stashed position of 0.2 moved by 0.05 gives 0.25 however often it is called,
// and a stashed scale of 2 with factor 1.5 gives 3. If the node's object is not an image overlay
// nothing is written, "Aspect" included.
void ImageOverlayRenderable::PlaceFromStash(const char* xName, double x, const char* yName, double y, double aspect,
                                            bool scale)
{
    if (!ToolsAllowed())
        return;
    SG::SGBaseNode* node = Node();
    const auto* overlay = dynamic_cast<const SceneObj::ImageOverlay*>(node->GetObjectRef().get());
    if (!overlay)
        return;
    node->SetValueOf(xName, scale ? overlay->GetStashedScaleX() * x : overlay->GetStashedPosX() + x);
    node->SetValueOf(yName, scale ? overlay->GetStashedScaleY() * y : overlay->GetStashedPosY() + y);
    node->SetValueOf("Aspect", aspect);
}

void ImageOverlayRenderable::MoveFromStash(double dx, double dy, double aspect)
{
    PlaceFromStash("PosX", dx, "PosY", dy, aspect, false);
}

void ImageOverlayRenderable::ScaleFromStash(double fx, double fy, double aspect)
{
    PlaceFromStash("ScaleX", fx, "ScaleY", fy, aspect, true);
}

// Reaches the render object alone. The node's "Aspect" stays as it is, and Update hands that value
// over again through SetPlacement.
void ImageOverlayRenderable::SetAspect(double aspect)
{
    if (object)
        object->SetAspect(aspect);
}

void ImageOverlayRenderable::UpdateImage()
{
    SG::SGBaseNode* node = Node();
    if (!object || !node || !node->ValueOf<bool>("Enabled"))
        return;
    const std::uint64_t version = imageVersion.Current(node);
    if (version == loadedImageVersion)
        return;
    // Noted before the bytes are compared, so a new version with equal bytes is examined once. A
    // disabled node returns earlier and leaves the number alone, so a picture changed meanwhile is
    // found after enabling.
    loadedImageVersion = version;
    const SceneObj::QPixmapByteArray stored = node->ValueOf<SceneObj::QPixmapByteArray>("Image");
    if (!(stored == object->Picture().SyncedRecord()))
        object->LoadImage(stored);
}

void ImageOverlayRenderable::RefreshRenderObject()
{
    if (object)
        object->EndStroke();
}

bool ImageOverlayRenderable::WriteBackPaintedImage()
{
    SG::SGBaseNode* node = Node();
    SceneObj::QPixmapByteArray record;
    if (!object || !node || !object->Picture().TakePaintedRecord(record))
        return false;
    node->SetValueOf("Image", record);
    (void)node->ValueOf<bool>("ForceUpdate");
    // The write above moves the version of "Image". Taking over the new number keeps UpdateImage
    // from treating our own write as a foreign change.
    loadedImageVersion = imageVersion.Current(node);
    return true;
}

// Needs a live render object, which Update has checked. The file is handled before the play
// switch, so a play request arriving together with a new file name is put to the new file.
void ImageOverlayRenderable::DriveVideo(SG::SGBaseNode& node)
{
    const std::string file = node.ValueOf<std::string>("VideoFileName");
    if (file != cachedVideoFile) {
        cachedVideoFile = file;
        object->SetVideoFile(file);
    }
    // Asked on each call and not just after a file change, so a failure that shows up some frames
    // later is still reported.
    if (object->TakeLoadFailure())
        LogToGUI(CouldNotLoad, true);

    const bool play = node.ValueOf<bool>("PlayVideo");
    if (play != cachedPlay) {
        if (object->HasMedia()) {
            if (play) {
                object->StartPlayback();
                LogToGUI(Playing, false);
            } else {
                object->PausePlayback();
                LogToGUI(Pausing, false);
            }
            cachedPlay = play;
        } else {
            LogToGUI(NoPlayableMedia, true);
            // Both the cached and the node's value become false, so the next frame sees no change
            // and the message is not repeated. The signal follows because the node was changed
            // from here and not from the GUI.
            cachedPlay = false;
            node.SetValueOf("PlayVideo", false);
            emit SG::SceneGraph::GetInstance()->UpdateGUISignal(false);
        }
    }
    object->SetMuted(node.ValueOf<bool>("Mute"));
    // The newest decoded frame reaches the texture here, inside the frame that holds the scene.
    if (object->UploadPendingVideoFrame())
        node.SetValueOf("PlaybackPos", object->PlaybackFraction());
}

void ImageOverlayRenderable::Update(Vec3, Vec3, Vec3, bool, bool)
{
    SG::SGBaseNode* node = Node();
    if (!object || !node)
        return;
    // The two picking methods test this same flag, so a disabled overlay cannot be hit.
    visible = node->ValueOf<bool>("Enabled");
    object->SetVisible(visible);
    if (!visible)
        return;
    const double frame = node->ValueOf<double>("Frame");
    const double knot = node->ValueOf<double>("KnotValue");
    const bool selected = node->ValueOf<bool>("SelectedOut");
    const float opacity = static_cast<float>(node->ValueOf<double>("Opacity"));
    const Color quad = object->GetQuadColor();
    if (quad.r != 1.0f || quad.g != 1.0f || quad.b != 1.0f || quad.a != opacity)
        object->SetQuadColor(1.0f, 1.0f, 1.0f, opacity);
    object->SetTransColor(node->ValueOf<Color>("TransColor"));

    const bool inViewport = node->ValueOf<bool>("IsInViewport");
    object->SetLocalTransform(inViewport ? node->ValueOf<Mat4x4>("WorldTransform") : Mat4x4());
    const bool active = node->ValueOf<bool>("IsActive");
    object->SetSelected(selected);
    object->SetInViewport(inViewport);
    object->SetPlacement(node->ValueOf<double>("PosX"), node->ValueOf<double>("PosY"), node->ValueOf<double>("ScaleX"),
                         node->ValueOf<double>("ScaleY"), node->ValueOf<double>("Aspect"));

    // Runs ahead of the tests that may skip drawing, so the player keeps following the node on
    // frames where the overlay is not shown.
    DriveVideo(*node);

    const bool shown = selected || active;
    // Here the timeline sets the position, so free playback is switched off. DriveVideo has
    // already run in this frame and answers the change in the next Update.
    if (node->ValueOf<bool>("SynWithTimeline")) {
        if (node->ValueOf<bool>("PlayVideo"))
            node->SetValueOf("PlayVideo", false);
        const double left = node->ValueOf<double>("Left"), right = node->ValueOf<double>("Right");
        // With KnotValue 100, Left 10 and Right 30 the range runs from 90 to 130, and frame 110
        // gives (110 - 90) / 40 = 0.5.
        const double start = knot - left;
        if ((frame < start || frame > knot + right) && !shown)
            return;
        const double span = left + right;
        const double fraction = span > 0.0 ? (frame - start) / span : 0.0;
        node->SetValueOf("SeekPos", fraction);
        object->SeekToFraction(fraction);
    } else {
        object->SeekToFraction(node->ValueOf<double>("SeekPos"));
        // Frames are doubles, hence the tolerance: with KnotValue 24, frame 24.005 is drawn and
        // 24.02 is not. The seek comes first, so it also happens on frames that are not drawn.
        if (!(std::abs(knot - frame) < 0.01) && !shown)
            return;
    }
    object->Draw();
}

bool ImageOverlayRenderable::IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4], double*, float*)
{
    return visible && object && object->IntersectRay(planePoints, planeNormals);
}

bool ImageOverlayRenderable::PickRay(Vec3 origin, Vec3 direction, double* distance, double, double)
{
    if (!visible || !object || !object->PickRay(origin, direction))
        return false;
    // The caller may pass null, and without a hit its value stays untouched.
    if (distance)
        *distance = object->GetNearHit();
    return true;
}

} // namespace TAVO::Renderer

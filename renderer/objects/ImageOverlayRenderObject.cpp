/*
 * Shows a picture of fixed pixel size, or the frames of a video, as a textured quad with a frame
 * around it, and lets the picture be painted, erased and picked. Both sources write into the same
 * texture, which CreateGeometry makes and which needs a current GL context. SetVideoFile starts a
 * load that OnMediaStatus or the load timer settles; a loaded video plays until the preview timer
 * pauses it. Decoded frames wait under frameMutex until UploadPendingVideoFrame puts the newest
 * into the texture, which keeps GL work off the decoder's thread. The placement is stored as plain
 * numbers and becomes the parent transform in Draw.
 */
#include "renderer/objects/ImageOverlayRenderObject.h"

#include "renderer/objects/VideoFrameImage.h"
#include "scenegraph/core/SceneGraph.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QUrl>
#include <QVector2D>
#include <QVector4D>
#include <QVideoSink>

#include <spdlog/spdlog.h>

#include <cmath>
#include <iostream>

namespace TAVO::Renderer {

// The frame around the quad: eight vertices, eight triangles 0.01 wide.
class OverlayBorder : public BaseRenderObject {
public:
    OverlayBorder() : BaseRenderObject("OverlayBorder") {}
    ~OverlayBorder() override { DestroyGLNames(); }

    void Build(QOpenGLShaderProgram* program_, double w, double h)
    {
        program = program_;
        // Shape comes first because it sizes the colour array that the loop then fills with
        // translucent white.
        Shape(w, h);
        for (int i = 0; i < 8; ++i)
            arrays.colours[i] = {1.0f, 1.0f, 1.0f, 0.4f, 0.0f};
        UploadArrays(arrays, GL_STATIC_DRAW, true);
    }
    // The vertex count stays at eight, so the new positions fit the existing buffer and the
    // colours and indices remain valid. Build must have run before.
    void Reshape(double w, double h)
    {
        Shape(w, h);
        MapAndCopy(*vertexBuffer, arrays.vertices.data(), static_cast<int>(arrays.vertices.size() * sizeof(VertexRecord)));
    }
    void DrawWith(const Mat4x4& model) { DrawIndexed(GL_TRIANGLES, 24, model); }

    double GetNearHit() override { return 0.0; }
    double GetFarHit() override { return 0.0; }
    void SetColor(double r, double g, double b, double a) override
    {
        colour = {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a), 0.0f};
        for (ColourRecord& c : arrays.colours)
            c = colour;
        UploadColours(arrays.colours.data(), static_cast<int>(arrays.colours.size()));
    }
    bool IntersectRay(const Vec3[4], const Vec3[4]) override { return false; }
    bool PickRay(Vec3, Vec3) override { return false; }
    void Draw() override {}
    void ReleaseGL() override {}

private:
    void Shape(double w, double h)
    {
        const double o = 0.01;
        // The outer corners come first and the inner ones after them in the same order, so outer
        // corner i belongs to inner corner i + 4. For w = h = 1 they lie at 1.01 and 1.
        const double corners[8][2] = {{-w - o, -h - o}, {-w - o, h + o}, {w + o, h + o}, {w + o, -h - o},
                                      {-w, -h},         {-w, h},         {w, h},         {w, -h}};
        arrays.vertices.resize(8);
        arrays.colours.resize(8);
        for (int i = 0; i < 8; ++i) {
            VertexRecord& v = arrays.vertices[i];
            v.position[0] = static_cast<float>(corners[i][0]);
            v.position[1] = static_cast<float>(corners[i][1]);
            v.position[2] = 0.0f;
            v.normal[2] = 1.0f;
        }
        // Six indices fill each side strip, in the order left, top, right, bottom.
        arrays.indices = {0, 1, 4, 4, 1, 5, 1, 2, 5, 5, 2, 6, 2, 3, 6, 6, 3, 7, 0, 4, 7, 7, 3, 0};
    }

    PrimitiveArrays arrays;
};

namespace {

// Null when no context is current on the calling thread; the callers then skip their GL work.
QOpenGLExtraFunctions* GL()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? context->extraFunctions() : nullptr;
}

} // namespace

ImageOverlayRenderObject::ImageOverlayRenderObject() : QObject(nullptr), BaseRenderObject("ImageOverlay")
{
    border = std::make_unique<OverlayBorder>();
    loadTimer.setSingleShot(true);
    previewTimer.setSingleShot(true);
    // The state check keeps a timeout from failing a load that has already been settled.
    connect(&loadTimer, &QTimer::timeout, this, [this] {
        if (mediaState == MediaState::Loading)
            FailLoad();
    });
    connect(&previewTimer, &QTimer::timeout, this, [this] { PausePlayback(); });
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    connect(this, &ImageOverlayRenderObject::videoPlaybackStarted, graph, &SG::SceneGraph::videoPlaybackStartedSlot);
    connect(this, &ImageOverlayRenderObject::videoPlaybackStopped, graph, &SG::SceneGraph::videoPlaybackStoppedSlot);
}

ImageOverlayRenderObject::~ImageOverlayRenderObject()
{
    if (player) {
        // No frame may reach the slot while the members go: the decoder stops and the player, its
        // sink and its output go before the frame mutex does.
        disconnect(sink.get(), nullptr, this, nullptr);
        player->stop();
        player->setVideoSink(nullptr);
        player.reset();
        sink.reset();
        audio.reset();
        // A frame the decoder's thread was handing over as the connection went has left the slot
        // once its lock is free: only then may the mutex and the frame go.
        std::scoped_lock lock(frameMutex);
    }
    // Deleting a texture needs a current context, so the call is skipped without one.
    if (QOpenGLExtraFunctions* f = GL(); f && texture)
        f->glDeleteTextures(1, &texture);
    DestroyGLNames();
}

void ImageOverlayRenderObject::BuildShapes(double w, double h)
{
    quad.vertices.resize(4);
    quad.colours.resize(4);
    const double positions[4][2] = {{-w, -h}, {-w, h}, {w, h}, {w, -h}};
    // v is 0 at the upper edge, so the first row of the uploaded pixels appears at the top of the
    // quad.
    const float texcoords[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        VertexRecord& v = quad.vertices[i];
        v.position[0] = static_cast<float>(positions[i][0]);
        v.position[1] = static_cast<float>(positions[i][1]);
        v.position[2] = 0.0f;
        v.normal[2] = 1.0f;
        v.texcoord[0] = texcoords[i][0];
        v.texcoord[1] = texcoords[i][1];
        // Taking the colour from quadColour lets a rebuild by SetAspect keep what SetQuadColor
        // last set.
        quad.colours[i] = {quadColour.r, quadColour.g, quadColour.b, quadColour.a, 0.0f};
    }
    quad.indices = {0, 2, 1, 0, 3, 2};
    // The quad is flat, so the z slab has no thickness and a hit has equal near and far distances:
    // a ray from z = 5 straight down the z axis gives 5 for both.
    boundingBox.FitVertices(quad.vertices);
}

void ImageOverlayRenderObject::CreateGeometry(QOpenGLShaderProgram* program_, double halfWidth, double halfHeight)
{
    program = program_;
    border->Build(program, halfWidth, halfHeight);
    BuildShapes(halfWidth, halfHeight);
    UploadArrays(quad, GL_STATIC_DRAW, true);
    QOpenGLExtraFunctions* f = GL();
    // A second call renews the geometry but keeps the texture, whose storage cannot be allocated
    // again once glTexStorage2D has fixed it.
    if (!f || texture)
        return;
    f->glGenTextures(1, &texture);
    f->glBindTexture(GL_TEXTURE_2D, texture);
    // A mipmap filter normally needs a full chain of levels; immutable storage with one level
    // counts as complete, so the texture can be sampled.
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    f->glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGB8, OverlayPicture::Width, OverlayPicture::Height);
    f->glBindTexture(GL_TEXTURE_2D, 0);
    // Fresh storage has undefined contents until the picture's pixels are copied in.
    UploadPixels();
}

// The half height is fixed at 1, so halfWidth alone sets the proportions: 1.5 gives a quad 3 wide
// and 2 high. The buffer is rewritten in place, so CreateGeometry must have run. The aspect used
// for placement is separate and comes from SetPlacement.
void ImageOverlayRenderObject::SetAspect(double halfWidth)
{
    border->Reshape(halfWidth, 1.0);
    BuildShapes(halfWidth, 1.0);
    MapAndCopy(*vertexBuffer, quad.vertices.data(), static_cast<int>(quad.vertices.size() * sizeof(VertexRecord)));
}

void ImageOverlayRenderObject::SetPlacement(double posX_, double posY_, double scaleX_, double scaleY_, double aspect_)
{
    posX = posX_;
    posY = posY_;
    aspect = aspect_;
    // A scale that is zero, negative or NaN is ignored and the previous one stays, so the
    // placement matrix cannot collapse or mirror the quad. The picture below receives the scales
    // that were kept, not the raw arguments.
    if (scaleX_ > 0.0)
        scaleX = scaleX_;
    if (scaleY_ > 0.0)
        scaleY = scaleY_;
    picture.SetPlacement(posX, posY, scaleX, scaleY);
}

void ImageOverlayRenderObject::SetQuadColor(float r, float g, float b, float a)
{
    // The colour is kept apart from the vertex colours because the list is empty until BuildShapes
    // has run.
    quadColour = {r, g, b, a};
    for (ColourRecord& c : quad.colours)
        c = {r, g, b, a, 0.0f};
    UploadColours(quad.colours.data(), static_cast<int>(quad.colours.size()));
}

void ImageOverlayRenderObject::SetTransColor(const Color& c)
{
    // Components come in as 0..255 and are kept as 0..1 for the shader: 51 becomes 0.2. EraseAt
    // scales them back.
    transColour[0] = c.r / 255.0f;
    transColour[1] = c.g / 255.0f;
    transColour[2] = c.b / 255.0f;
    transColour[3] = c.a / 255.0f;
}

void ImageOverlayRenderObject::UploadPixels()
{
    QOpenGLExtraFunctions* f = GL();
    if (!f || !texture)
        return;
    f->glBindTexture(GL_TEXTURE_2D, texture);
    // The RGB rows are tightly packed at three bytes per pixel, and the default alignment of 4
    // would expect padding whenever a row's length is not a multiple of 4. The default is restored
    // afterwards for other uploads.
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, OverlayPicture::Width, OverlayPicture::Height, GL_RGB, GL_UNSIGNED_BYTE,
                       picture.Pixels());
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    f->glBindTexture(GL_TEXTURE_2D, 0);
}

bool ImageOverlayRenderObject::LoadImage(const SceneObj::QPixmapByteArray& record)
{
    const bool decoded = picture.Load(record);
    // The upload happens whether or not decoding succeeded, so the texture matches what the
    // picture now holds; only the return value tells a failure.
    UploadPixels();
    return decoded;
}

namespace {
void ColourBytes(const Color& c, std::uint8_t out[3])
{
    const float components[3] = {c.r, c.g, c.b};
    // NaN is tested first because clamp would let it through and converting it to an integer is
    // undefined. Other values are clamped and lose their fraction: 300 becomes 255 and 12.7
    // becomes 12.
    for (int i = 0; i < 3; ++i)
        out[i] = std::isnan(components[i]) ? 0 : static_cast<std::uint8_t>(std::clamp(components[i], 0.0f, 255.0f));
}
} // namespace

void ImageOverlayRenderObject::PaintAt(double x, double y, double brushSize, const Color& colour)
{
    std::uint8_t rgb[3];
    ColourBytes(colour, rgb);
    // The whole picture is sent again, so this is done only when PaintAt reports true.
    if (picture.PaintAt(x, y, brushSize, rgb))
        UploadPixels();
}

void ImageOverlayRenderObject::EraseAt(double x, double y, double brushSize)
{
    std::uint8_t rgb[3];
    // The eraser hands over the transparency colour, the same one Draw passes as transColor,
    // converted back to 0..255.
    ColourBytes(Color{transColour[0] * 255.0f, transColour[1] * 255.0f, transColour[2] * 255.0f, 255.0f}, rgb);
    if (picture.EraseAt(x, y, brushSize, rgb))
        UploadPixels();
}

Mat4x4 ImageOverlayRenderObject::PlacementMatrix() const
{
    Mat4x4 p;
    p.m[0] = scaleX;
    p.m[5] = scaleY;
    // Translation sits in elements 12 and 13, the row-vector form. A quad from SetAspect is 2
    // high, so posY counts in unscaled quad heights: 0.25 moves it by 0.5. The horizontal shift
    // also takes the aspect: posX 0.25 with aspect 2 moves it by 1.
    p.m[12] = 2.0 * posX * aspect;
    p.m[13] = 2.0 * posY;
    return p;
}

void ImageOverlayRenderObject::Draw()
{
    QOpenGLExtraFunctions* f = GL();
    if (!visible || !program || !f)
        return;
    // This replaces any parent transform set from elsewhere. PickRay and IntersectRay do not
    // refresh it, so after SetPlacement it is the next Draw that brings it up to date.
    parentTransform = PlacementMatrix();
    const Mat4x4 model = WorldWithoutSize();
    // In their plane the frame's triangles wind clockwise and the quad's counter-clockwise, so
    // with culling on one of the two would disappear from either side.
    f->glDisable(GL_CULL_FACE);
    // The frame is drawn before the texture uniforms are switched on, so it keeps its plain vertex
    // colours.
    if (inViewport || selected)
        border->DrawWith(model);
    // Uniform values stay in the program object after release, so they still apply inside
    // DrawIndexed. For the same reason the switches are set back to 0 after the draw, or later
    // objects using this program would be drawn as overlays.
    program->bind();
    program->setUniformValue("useTransColor", 1);
    program->setUniformValue("transColor", QVector4D(transColour[0], transColour[1], transColour[2], transColour[3]));
    program->setUniformValue("material.sttiling", QVector2D(1.0f, 1.0f));
    program->setUniformValue("tex", 0);
    program->setUniformValue("useTexture", 1);
    program->setUniformValue("forOverlay", 1);
    program->release();
    GLint active = GL_TEXTURE0;
    // The active unit is remembered because binding to unit 0 changes it for whatever GL code runs
    // next.
    f->glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    f->glActiveTexture(GL_TEXTURE0);
    f->glBindTexture(GL_TEXTURE_2D, texture);
    DrawIndexed(GL_TRIANGLES, 6, model);
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glActiveTexture(static_cast<GLenum>(active));
    program->bind();
    program->setUniformValue("useTexture", 0);
    program->setUniformValue("forOverlay", 0);
    program->setUniformValue("useTransColor", 0);
    program->release();
    f->glEnable(GL_CULL_FACE);
}

void ImageOverlayRenderObject::SetColor(double r, double g, double b, double a)
{
    // Recolours the frame only, and only in the viewport; the quad's colour changes through
    // SetQuadColor.
    if (!inViewport)
        return;
    colour = {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a), 0.0f};
    border->SetColor(r, g, b, a);
}

bool ImageOverlayRenderObject::PickRay(Vec3 origin, Vec3 direction)
{
    // An overlay that is hidden or outside the viewport cannot be picked. The distances of an
    // earlier hit stay in the box, so they mean something only after a true result.
    if (!inViewport || !visible)
        return false;
    boundingBox.FitVertices(quad.vertices);
    return RayHitsBox(boundingBox, WorldWithoutSize(), origin, direction);
}

bool ImageOverlayRenderObject::IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4])
{
    if (!inViewport || !visible)
        return false;
    boundingBox.FitVertices(quad.vertices);
    return BoxInsidePlanes(boundingBox, WorldWithoutSize(), planePoints, planeNormals);
}

// ---- Video ----

void ImageOverlayRenderObject::MakePlayer()
{
    player = std::make_unique<QMediaPlayer>();
    sink = std::make_unique<QVideoSink>();
    audio = std::make_unique<QAudioOutput>();
    // Frames come from the decoder's thread: the slot only stores them (see the header).
    connect(sink.get(), &QVideoSink::videoFrameChanged, this, &ImageOverlayRenderObject::videoFrameChanged,
            Qt::DirectConnection);
    connect(player.get(), &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) { OnMediaStatus(static_cast<int>(status)); });
    player->setAudioOutput(audio.get());
    player->setVideoSink(sink.get());
    audio->setVolume(50.0f); // the scale ends at 1: full volume
}

void ImageOverlayRenderObject::SetVideoFile(const std::string& name)
{
    std::cout << "Setting Video File: " << name << "\n";
    videoFile = name;
    // An empty name clears the stored name only; an existing player keeps its source and state.
    if (name.empty())
        return;
    if (!player)
        MakePlayer();
    // A preview timer still running for the previous video would otherwise pause the new one.
    previewTimer.stop();
    // The state and flags are set before setSource because status changes may arrive during that
    // call, and OnMediaStatus ignores them unless a load is pending.
    mediaState = MediaState::Loading;
    loadFailureUnreported = false;
    lastSeekFraction = 0.0;
    loadTimer.start(LoadTimeoutMs);
    player->setSource(QUrl::fromLocalFile(QString::fromStdString(name)));
    // Setting the same file again changes no status and sends no signal, so the current status is
    // read directly. The state is tested first because a signal during setSource may already have
    // settled the load.
    if (mediaState == MediaState::Loading)
        OnMediaStatus(static_cast<int>(player->mediaStatus()));
}

void ImageOverlayRenderObject::OnMediaStatus(int status)
{
    // Buffering states also occur during later playback; without this check each would start the
    // preview again.
    if (mediaState != MediaState::Loading)
        return;
    switch (static_cast<QMediaPlayer::MediaStatus>(status)) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
        // A file the demuxer opens without finding a stream in it has nothing to show.
        if (!player->hasVideo() && !player->hasAudio()) {
            FailLoad();
            break;
        }
        // The state must be Loaded before StartPlayback, since HasMedia refuses to play otherwise.
        mediaState = MediaState::Loaded;
        loadTimer.stop();
        // A short run shows the first frames; the timer stands the video on its start again.
        StartPlayback();
        previewTimer.start(PreviewMs);
        break;
    case QMediaPlayer::InvalidMedia:
        FailLoad();
        break;
    // Statuses such as LoadingMedia decide nothing; the load stays pending until another status or
    // the load timer ends it.
    default:
        break;
    }
}

// Reached on a timeout, on invalid media and on a file without streams. The unreported flag is
// separate from the state, so the state can stay Failed after the failure has been collected.
void ImageOverlayRenderObject::FailLoad()
{
    loadTimer.stop();
    mediaState = MediaState::Failed;
    loadFailureUnreported = true;
    spdlog::warn("Could not load the video {}", videoFile);
}

// Reading clears the flag, so a caller that polls gets each failure once. A new SetVideoFile
// clears it as well.
bool ImageOverlayRenderObject::TakeLoadFailure()
{
    const bool failed = loadFailureUnreported;
    loadFailureUnreported = false;
    return failed;
}

bool ImageOverlayRenderObject::HasMedia() const
{
    return player && mediaState == MediaState::Loaded && (player->hasVideo() || player->hasAudio());
}

void ImageOverlayRenderObject::StartPlayback()
{
    if (!HasMedia())
        return;
    player->play();
    emit videoPlaybackStarted();
}

void ImageOverlayRenderObject::PausePlayback()
{
    // Stopping the timer first keeps a pending preview timeout from pausing and reporting a second
    // time. The stopped signal goes out even when there is no player.
    previewTimer.stop();
    if (player)
        player->pause();
    emit videoPlaybackStopped();
}

bool ImageOverlayRenderObject::IsPlaying() const
{
    return player && player->playbackState() == QMediaPlayer::PlayingState;
}

void ImageOverlayRenderObject::SeekToFraction(double f)
{
    if (std::isnan(f))
        f = 0.0;
    f = std::max(f, 0.0);
    // The end itself is never sought: a request for 1.0 in a video of 10000 ms goes to 9900 ms.
    if (f >= 1.0)
        f = 0.99;
    // The comparison is with the last requested fraction, not the playing position, so repeating
    // the same value does not pull a running video back.
    if (f != lastSeekFraction && player)
        player->setPosition(static_cast<qint64>(static_cast<double>(player->duration()) * f));
    lastSeekFraction = f;
}

void ImageOverlayRenderObject::SetMuted(bool muted)
{
    if (audio && audio->isMuted() != muted)
        audio->setMuted(muted);
}

double ImageOverlayRenderObject::PlaybackFraction() const
{
    // The duration is 0 while it is not yet known, which would divide by zero. Otherwise 2500 ms
    // of 10000 ms gives 0.25.
    if (!player || player->duration() <= 0)
        return 0.0;
    return static_cast<double>(player->position()) / static_cast<double>(player->duration());
}

void ImageOverlayRenderObject::videoFrameChanged(const QVideoFrame& frame)
{
    std::scoped_lock lock(frameMutex);
    // Only the newest frame is kept: one that has not been fetched yet is overwritten, so a slow
    // renderer drops frames instead of queueing them.
    pendingFrame = frame;
    framePending = true;
}

bool ImageOverlayRenderObject::UploadPendingVideoFrame()
{
    QVideoFrame frame;
    {
        // The lock covers only the handover; the slow conversion and upload run after it, so the
        // decoder's thread is not held up. Clearing pendingFrame also lets go of the stored
        // frame's buffer.
        std::scoped_lock lock(frameMutex);
        if (!framePending)
            return false;
        frame = pendingFrame;
        pendingFrame = QVideoFrame();
        framePending = false;
    }
    QImage image = VideoFrameToImage(frame);
    QOpenGLExtraFunctions* f = GL();
    // The frame has already been taken at this point, so one that cannot be converted or uploaded
    // is dropped and the texture keeps its former contents.
    if (image.isNull() || !f || !texture)
        return false;
    // The texture's size is fixed, so every frame is stretched to it regardless of its
    // proportions. The conversion comes last to guarantee four bytes per pixel in RGBA order,
    // whose rows always fit the alignment of 4.
    image = image.scaled(OverlayPicture::Width, OverlayPicture::Height, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .convertToFormat(QImage::Format_RGBA8888);
    f->glBindTexture(GL_TEXTURE_2D, texture);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The frame goes to the texture only and leaves the picture's pixels alone, so the next
    // UploadPixels, for example after a brush stroke, shows the picture again.
    f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, OverlayPicture::Width, OverlayPicture::Height, GL_RGBA, GL_UNSIGNED_BYTE,
                       image.constBits());
    f->glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

} // namespace TAVO::Renderer

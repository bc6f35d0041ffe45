#pragma once
// ImageOverlayRenderObject: the drawable of one image overlay: a textured quad (the picture or the
// current video frame) with a thin border frame, either fixed to the screen (drawn with the overlay
// camera, placed by PosX, PosY, ScaleX, ScaleY) or standing in the 3D scene at its local transform.
// It owns the working picture (OverlayPicture) that the pencil and eraser paint on, the texture, and
// the media player that decodes a video.
//
// Video: SetVideoFile starts loading and returns at once. The player's status signal starts a short
// preview (a 100 ms timer pauses it, so the first frames reach the texture and the video stands on
// its start); a load that fails, or that has not finished after 10 s, is reported once by
// TakeLoadFailure. Decoded frames arrive on the decoder's thread; the frame slot only keeps the
// latest one, and UploadPendingVideoFrame (inside the renderer's frame) converts and uploads it.
// Nothing here runs a nested event loop.
//
// Threads: everything but the frame slot runs on the render thread (GL calls with the viewport's
// context current); the player, its timers and signals belong to that thread.
#include "renderer/objects/BaseRenderObject.h"
#include "renderer/objects/OverlayPicture.h"
#include "renderer/objects/PrimitiveGeometry.h"

#include "core/objectmodel/records/Color.h"

#include <QObject>
#include <QTimer>
#include <QVideoFrame>

#include <memory>
#include <mutex>
#include <string>

class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

namespace TAVO::Renderer {

class OverlayBorder;

class ImageOverlayRenderObject : public QObject, public BaseRenderObject {
    Q_OBJECT
public:
    enum class MediaState { None, Loading, Loaded, Failed };
    static constexpr int LoadTimeoutMs = 10000;
    static constexpr int PreviewMs = 100;

    ImageOverlayRenderObject();
    ~ImageOverlayRenderObject() override;

    // Builds the quad (half width, half height), the border and the texture (context current).
    void CreateGeometry(QOpenGLShaderProgram* program, double halfWidth, double halfHeight);
    // New half width for a new viewport aspect (half height 1).
    void SetAspect(double halfWidth);
    // Scales not above 0 are ignored.
    void SetPlacement(double posX, double posY, double scaleX, double scaleY, double aspect);
    void SetSelected(bool selected_) { selected = selected_; }
    void SetInViewport(bool inViewport_) { inViewport = inViewport_; }
    bool IsInViewport() const { return inViewport; }
    void SetQuadColor(float r, float g, float b, float a);
    Color GetQuadColor() const { return quadColour; }
    // Components 0..255, kept as 0..1.
    void SetTransColor(const Color& colour);

    // The picture: see OverlayPicture. LoadImage uploads the pixels; a record that does not decode
    // leaves them as they were (false).
    bool LoadImage(const SceneObj::QPixmapByteArray& record);
    SceneObj::QPixmapByteArray EncodeImage() const { return picture.Encode(); }
    OverlayPicture& Picture() { return picture; }
    const OverlayPicture& Picture() const { return picture; }
    // Stroke points (normalised viewport coordinates); a point that painted re-uploads the texture.
    void PaintAt(double x, double y, double brushSize, const Color& colour);
    void EraseAt(double x, double y, double brushSize);
    void EndStroke() { picture.EndStroke(); }

    // ---- Video ----
    void SetVideoFile(const std::string& name);
    const std::string& GetVideoFile() const { return videoFile; }
    MediaState GetMediaState() const { return mediaState; }
    // True once after a load failed or timed out.
    bool TakeLoadFailure();
    bool HasMedia() const;
    // Plays only media with video or audio.
    void StartPlayback();
    void PausePlayback();
    // f below 0 seeks to the start, f >= 1 to 99 %; a fraction equal to the last one seeks nothing.
    void SeekToFraction(double f);
    void SetMuted(bool muted);
    bool IsPlaying() const;
    // Position / duration of the player (0 without a duration).
    double PlaybackFraction() const;
    // Converts and uploads the latest decoded frame, if one came since the last call: true then.
    bool UploadPendingVideoFrame();
    QMediaPlayer* Player() const { return player.get(); }

    // ---- BaseRenderObject ----
    double GetNearHit() override { return boundingBox.nearHit; }
    double GetFarHit() override { return boundingBox.farHit; }
    // Recolours the border, only while in the viewport.
    void SetColor(double r, double g, double b, double a) override;
    bool IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4]) override;
    bool PickRay(Vec3 origin, Vec3 direction) override;
    void Draw() override;
    // Nothing: the GL objects live until the destructor.
    void ReleaseGL() override {}

    GLuint TextureName() const { return texture; }
    // The placement matrix P (row-vector form) of the stored placement.
    Mat4x4 PlacementMatrix() const;

signals:
    void videoPlaybackStarted();
    void videoPlaybackStopped();

public slots:
    // Any thread: keeps the frame for the next UploadPendingVideoFrame.
    void videoFrameChanged(const QVideoFrame& frame);

private:
    void BuildShapes(double halfWidth, double halfHeight);
    void UploadPixels();
    void MakePlayer();
    void OnMediaStatus(int status);
    void FailLoad();

    OverlayPicture picture;
    std::unique_ptr<OverlayBorder> border;
    PrimitiveArrays quad;
    GLuint texture = 0;
    float transColour[4] = {0, 0, 0, 0};
    Color quadColour{1.0f, 1.0f, 1.0f, 1.0f};
    double posX = 0.0, posY = 0.0, aspect = 0.0, scaleX = 1.0, scaleY = 1.0;
    bool selected = false;
    bool inViewport = false;

    std::string videoFile;
    std::unique_ptr<QMediaPlayer> player;
    std::unique_ptr<QVideoSink> sink;
    std::unique_ptr<QAudioOutput> audio;
    QTimer loadTimer;
    QTimer previewTimer;
    MediaState mediaState = MediaState::None;
    bool loadFailureUnreported = false;
    double lastSeekFraction = 0.0;
    mutable std::mutex frameMutex;
    QVideoFrame pendingFrame; // guarded by frameMutex
    bool framePending = false; // guarded by frameMutex
};

} // namespace TAVO::Renderer

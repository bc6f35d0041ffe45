#pragma once
// Frame range, current frame, snapping, frame rate and playback settings. The setters
// store values as given; keeping them consistent is the callers' business.
#include "core/archive/ArchiveAccess.h"
#include "core/objectmodel/base/BaseNode.h"

namespace TAVO::Animation {

class TimeLine : public Base::BaseNode {
public:
    explicit TimeLine(std::string name);
    TimeLine(); // archive loading only: a blank object that the load fills
    friend struct TAVO::Persist::Access; // archive bodies (core/archive)

    double GetStartFrame() const { return StartFrame; }
    void SetStartFrame(double frame) { StartFrame = frame; }
    double GetPlaybackStartFrame() const { return PlaybackStartFrame; }
    void SetPlaybackStartFrame(double frame) { PlaybackStartFrame = frame; }
    double GetEndFrame() const { return EndFrame; }
    void SetEndFrame(double frame) { EndFrame = frame; }
    double GetPlaybackEndFrame() const { return PlaybackEndFrame; }
    void SetPlaybackEndFrame(double frame) { PlaybackEndFrame = frame; }
    double GetCurrentFrame() const { return CurrentFrame; }
    void SetCurrentFrame(double frame) { CurrentFrame = frame; }
    double GetSnapping() const { return Snapping; }
    void SetSnapping(double snapping) { Snapping = snapping; }
    double GetFPS() const { return FPS; }
    void SetFPS(double fps) { FPS = fps; }
    double GetPlaybackSpeedFactor() const { return PlaybackSpeedFactor; }
    void SetPlaybackSpeedFactor(double factor) { PlaybackSpeedFactor = factor; }

private:
    double StartFrame = 0.0;
    double PlaybackStartFrame = 0.0;
    double EndFrame = 100.0;
    double PlaybackEndFrame = 0.0;
    double CurrentFrame = 0.0;
    double Snapping = 1.0;
    double FPS = 24.0;
    double PlaybackSpeedFactor = 0.0;
};

} // namespace TAVO::Animation

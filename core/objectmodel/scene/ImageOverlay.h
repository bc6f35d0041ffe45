/*
 * Holds the state of one overlay as plain values: each setter stores its argument as given and
 * changes no other field, and the getters return copies. The named constructor makes the white
 * image and derives the aspect from the size; after that, callers keep image, size and aspect in
 * step. The stash is a second set of placement fields, which StashLocalParams overwrites and later
 * placement setters leave alone.
 */
#pragma once
// A reference image or video laid over the viewport: the image, its placement, the
// drawing colours (0..255 scale) and a stash of the placement for drags.
#include "core/archive/ArchiveAccess.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/records/Color.h"
#include "core/objectmodel/records/PixmapByteArray.h"

#include <cstdint>

namespace TAVO::SceneObj {

class ImageOverlay : public Base::BaseNode {
public:
    // Starts with a white Width x Height JPG as its image.
    explicit ImageOverlay(std::string name);
    ImageOverlay(); // archive loading only: a blank object that the load fills
    // Gives the archive code direct access to the private fields, past the setters.
    friend struct TAVO::Persist::Access; // archive bodies (core/archive)

    // The copy shares the encoded bytes until one side changes them, as QByteArray is
    // copy-on-write.
    QPixmapByteArray GetImage() const { return Image; }
    void SetImage(const QPixmapByteArray& image) { Image = image; }
    int GetWidth() const { return Width; }
    // Does not resize the image or recompute Aspect.
    void SetWidth(int width) { Width = width; }
    int GetHeight() const { return Height; }
    void SetHeight(int height) { Height = height; }
    double GetOpacity() const { return Opacity; }
    void SetOpacity(double opacity) { Opacity = opacity; }
    bool GetSelected() const { return Selected; }
    void SetSelected(bool selected) { Selected = selected; }
    Color GetPencilColor() const { return PencilColor; }
    void SetPencilColor(const Color& color) { PencilColor = color; }
    Color GetTransColor() const { return TransColor; }
    void SetTransColor(const Color& color) { TransColor = color; }
    double GetBrushSize() const { return BrushSize; }
    void SetBrushSize(double size) { BrushSize = size; }
    double GetPosX() const { return PosX; }
    void SetPosX(double x) { PosX = x; }
    double GetPosY() const { return PosY; }
    void SetPosY(double y) { PosY = y; }
    double GetScaleX() const { return ScaleX; }
    void SetScaleX(double x) { ScaleX = x; }
    double GetScaleY() const { return ScaleY; }
    void SetScaleY(double y) { ScaleY = y; }
    double GetAspect() const { return Aspect; }
    void SetAspect(double aspect) { Aspect = aspect; }
    bool GetIsBackground() const { return IsBackground; }
    void SetIsBackground(bool background) { IsBackground = background; }
    bool GetEnabled() const { return Enabled; }
    void SetEnabled(bool enabled) { Enabled = enabled; }
    bool GetIsActive() const { return IsActive; }
    void SetIsActive(bool active) { IsActive = active; }
    bool GetIsInViewport() const { return IsInViewport; }
    void SetIsInViewport(bool inViewport) { IsInViewport = inViewport; }
    std::string GetVideoFileName() const { return VideoFileName; }
    // Stores the name only; Image stays as it was.
    void SetVideoFileName(const std::string& fileName) { VideoFileName = fileName; }

    // Call it before changing the placement. Nothing here copies the stash back: a caller that
    // wants the old position reads GetStashedPosX and GetStashedPosY and passes them to the
    // setters.
    void StashLocalParams();
    double GetStashedPosX() const { return StashedPosX; }
    double GetStashedPosY() const { return StashedPosY; }
    double GetStashedScaleX() const { return StashedScaleX; }
    double GetStashedScaleY() const { return StashedScaleY; }

private:
    QPixmapByteArray Image;
    // Set before the constructor body runs, which sizes the white image from these two: 1920 x
    // 1080 x 3 = 6,220,800 bytes of pixels before encoding.
    int32_t Width = 1920;
    int32_t Height = 1080;
    double Opacity = 0.5;
    bool Selected = false;
    // Alpha is given too, since a default Color has alpha 0.
    Color PencilColor{255.0f, 0.0f, 0.0f, 255.0f};
    Color TransColor{213.0f, 52.0f, 235.0f, 255.0f};
    double BrushSize = 3.0;
    double PosX = 0.0;
    double PosY = 0.0;
    double ScaleX = 1.0;
    double ScaleY = 1.0;
    // The named constructor replaces this with 1920 / 1080, about 1.78.
    double Aspect = 1.0;
    // Until the first stash they hold the placement the overlay was built with.
    double StashedPosX = 0.0;
    double StashedPosY = 0.0;
    double StashedScaleX = 1.0;
    double StashedScaleY = 1.0;
    double StashedAspect = 1.0;
    bool IsBackground = false;
    bool Enabled = true;
    bool IsActive = false;
    bool IsInViewport = false;
    std::string VideoFileName;
};

} // namespace TAVO::SceneObj

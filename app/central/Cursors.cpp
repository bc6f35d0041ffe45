/*
 * Keeps the viewport's cursor pictures and a stack of cursor names whose back is the one shown.
 * BuildCursorTables loads each picture into two tables: one stays as loaded, the other is rescaled
 * from it whenever the size changes and is shared with the renderer. pushCursor and popCursor
 * change the stack and then Qt's override cursor, while enableCursor and disableCursor set and
 * remove that override. PushInitialCursor has to run first, since pushing onto an empty stack is
 * ignored.
 */
#include "app/central/Cursors.h"

#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"

#include <QCursor>
#include <QGuiApplication>

#include <algorithm>

namespace TAVO::Central {

namespace {

constexpr std::pair<const char*, const char*> kCursorImages[] = {
    {"Pointer", ":/qml/Cursors/CursorPointer.png"},
    {"PointerPlus", ":/qml/Cursors/CursorPointerPlus.png"},
    {"PointerBox", ":/qml/Cursors/CursorPointerBox.png"},
    {"Sketch", ":/qml/Cursors/CursorSketch.png"},
    {"Pencil", ":/qml/Cursors/CursorPencil.png"},
    {"Eraser", ":/qml/Cursors/CursorEraser.png"},
    {"ImageMove", ":/qml/Cursors/CursorImageMove.png"},
    {"ImageScale", ":/qml/Cursors/CursorImageScale.png"},
    {"CamTilt", ":/qml/Cursors/CursorCamTilt.png"},
    {"CamPan", ":/qml/Cursors/CursorCamPan.png"},
    {"Hover", ":/qml/Cursors/CursorPointerHover.png"},
    {"Cross", ":/qml/Cursors/CursorCross.png"},
};

// The hot spot is the picture's centre.
QCursor CursorOf(const std::string& name)
{
    return QCursor(GlobalCursorPixmaps()[name], -1, -1);
}

} // namespace

std::map<std::string, QPixmap>& GlobalCursorPixmaps()
{
    static std::map<std::string, QPixmap> pixmaps;
    return pixmaps;
}

std::map<std::string, QPixmap>& GlobalScaledCursorPixmaps()
{
    static std::map<std::string, QPixmap> pixmaps;
    return pixmaps;
}

std::deque<std::string>& GlobalCursorStack()
{
    static std::deque<std::string> stack;
    return stack;
}

double& CursorSize()
{
    static double size = 1.0;
    return size;
}

void BuildCursorTables()
{
    for (const auto& [name, resource] : kCursorImages) {
        QPixmap picture(QString::fromLatin1(resource));
        GlobalCursorPixmaps()[name] = picture;
        GlobalScaledCursorPixmaps()[name] = picture;
    }
    // The renderer gets a pointer to the static table, so pictures rescaled later in place reach
    // it without a second call.
    Application::GlobalRenderer().SetCursorPixmaps(&GlobalCursorPixmaps());
}

void PushInitialCursor()
{
    GlobalCursorStack().clear();
    GlobalCursorStack().push_back("Pointer");
}

void TAVOCentral::pushCursor(QString cursorName)
{
    auto& stack = GlobalCursorStack();
    const std::string name = cursorName.toStdString();
    // A name already on top is not pushed again, so repeated pushes of one cursor are undone by a
    // single pop.
    if (stack.empty() || stack.back() == name)
        return;
    stack.push_back(name);
    QGuiApplication::changeOverrideCursor(CursorOf(name));
}

void TAVOCentral::popCursor()
{
    auto& stack = GlobalCursorStack();
    // The bottom name is never popped, so surplus pops just show "Pointer" and the stack stays
    // usable for the next push.
    if (stack.size() < 2) {
        QGuiApplication::changeOverrideCursor(CursorOf("Pointer"));
        return;
    }
    stack.pop_back();
    QGuiApplication::changeOverrideCursor(CursorOf(stack.back()));
}

double& ScreenWidthInDevicePixels()
{
    static double width = 0.0;
    return width;
}

void RescaleCursors()
{
    const double width = ScreenWidthInDevicePixels() / TAVOCentral::GetWindowsScaleFactor();
    for (auto& [name, shown] : GlobalCursorPixmaps()) {
        // Scaling starts from the loaded copy each time, so repeated size changes do not add up to
        // a blurred picture.
        const QPixmap& source = GlobalScaledCursorPixmaps()[name];
        // Sized for the screen: 1.2 × the picture on a 3840-pixel-wide screen at cursor size 1.
        const int side = static_cast<int>(width / 3840.0 * 1.2 * CursorSize() * source.width());
        // On a 1920-pixel-wide screen with scale factor 1 and cursor size 1, a 64-pixel picture
        // gets 1920 / 3840 × 1.2 × 64 = 38.4, cut to 38 pixels.
        shown = source.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
}

void TAVOCentral::IncCursorSize()
{
    // Steps up and down are factors and do not cancel: from 1.0, one step up and one down gives
    // 0.99.
    ApplyCursorSize(std::min(CursorSize() * 1.1, 2.0));
}

void TAVOCentral::DecCursorSize()
{
    ApplyCursorSize(std::max(CursorSize() * 0.9, 0.5));
}

void TAVOCentral::SetCursorSize(double val)
{
    ApplyCursorSize(val);
}

double TAVOCentral::GetCursorSize() const
{
    return CursorSize();
}

void TAVOCentral::ApplyCursorSize(double size)
{
    // The size is stored first because RescaleCursors reads it from there.
    CursorSize() = size;
    RescaleCursors();
    SetConfig(QStringLiteral("CursorSize"), QString::asprintf("%f", size));
}

void TAVOCentral::enableCursor()
{
    // Qt stacks override cursors, so each call here needs its own disableCursor before the normal
    // cursor returns.
    if (!GlobalCursorStack().empty())
        QGuiApplication::setOverrideCursor(CursorOf(GlobalCursorStack().back()));
}

void TAVOCentral::disableCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

} // namespace TAVO::Central

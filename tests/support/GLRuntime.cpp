#include "tests/support/GLRuntime.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>

#include <X11/Xlib.h>

namespace TAVO::Testing {

std::string DisplayAbsence()
{
    const QString platform = QGuiApplication::platformName();
    if (platform != "offscreen" && platform != "xcb")
        return "the Qt platform \"" + platform.toStdString() + "\" draws no OpenGL here";
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        return "no DISPLAY is set";
    // A local display ":N[.S]" has its server's socket at /tmp/.X11-unix/XN; a remote one is taken as up.
    if (display.startsWith(':')) {
        const QString number = display.mid(1).section('.', 0, 0);
        const QString socket = "/tmp/.X11-unix/X" + number;
        if (!QFileInfo::exists(socket))
            return "no X server runs on " + display.toStdString() + " (no " + socket.toStdString() + ")";
    }
    return {};
}

bool QtHoldsDisplay()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 && x11->display();
}

namespace {

// Qt's offscreen platform opens the X display once, at the first context, and keeps a failed opening
// for the whole process. Xvfb resets (and refuses clients for a moment) whenever its last client
// leaves, which between short tests on a busy machine happens often. So before Qt's first try the
// display is opened here, with retries, and held until the process ends: the server has a client
// while Qt connects, and Qt connects to a server that just answered.
void HoldDisplay()
{
    static Display* held = nullptr;
    if (held)
        return;
    const QByteArray name = qgetenv("DISPLAY");
    for (int i = 0; i < GLAttempts && !held && DisplayAbsence().empty(); ++i) {
        held = XOpenDisplay(name.constData());
        if (!held)
            QThread::msleep(50u << i);
    }
}

} // namespace

bool RetryWhileDisplayUp(const std::function<bool()>& attempt)
{
    HoldDisplay();
    for (int i = 0; i < GLAttempts; ++i) {
        if (attempt())
            return true;
        if (i + 1 == GLAttempts || !DisplayAbsence().empty())
            break;
        QThread::msleep(50u << i);
    }
    return false;
}

std::string DisplayUpYet(const std::string& why)
{
    std::string text = why + ", although the display " + qEnvironmentVariable("DISPLAY").toStdString() +
                       " is up (tried " + std::to_string(GLAttempts) + " times)";
    if (!QtHoldsDisplay())
        text += "; Qt holds no connection to that display";
    return text;
}

} // namespace TAVO::Testing

/*
 * Watches events on their way through the application and turns user input into Qt signals.
 * Instance builds the filter and CreateSingleton hands that same object to QML, so C++ and QML
 * listen to one sender.
 */
#include "app/viewport/MouseEventSpy.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlEngine>

#include <iostream>

namespace TAVO::Application {

MouseEventSpy* MouseEventSpy::Instance()
{
    // The application object must exist before the first call, because the filter is installed on
    // it; later calls only return the pointer.
    static MouseEventSpy* instance = [] {
        auto* spy = new MouseEventSpy;
        std::cout << "created Instance" << std::endl;
        QCoreApplication::instance()->installEventFilter(spy);
        return spy;
    }();
    return instance;
}

QObject* MouseEventSpy::CreateSingleton(QQmlEngine*, QJSEngine*)
{
    MouseEventSpy* spy = Instance();
    // The engine must not delete the process's one instance.
    QQmlEngine::setObjectOwnership(spy, QQmlEngine::CppOwnership);
    return spy;
}

bool MouseEventSpy::eventFilter(QObject* watched, QEvent* event)
{
    if (event->spontaneous()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
            // A button release raises both signals, this one first.
            emit mouseEventDetected();
            if (event->type() == QEvent::MouseButtonRelease)
                emit mouseReleased();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace TAVO::Application

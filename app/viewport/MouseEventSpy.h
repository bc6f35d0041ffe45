#pragma once
// An application-wide event filter, published to QML as a singleton, that tells QML the user moved a
// mouse, pressed a key or turned the wheel (so QML can repaint and save the window geometry). Events
// the program sends itself give no signal; no event is consumed.
#include <QObject>

class QQmlEngine;
class QJSEngine;

namespace TAVO::Application {

class MouseEventSpy : public QObject {
    Q_OBJECT
public:
    // The QML singleton factory: makes the one instance and installs it on the application.
    static QObject* CreateSingleton(QQmlEngine* engine, QJSEngine* script);
    static MouseEventSpy* Instance();

signals:
    void mouseEventDetected();
    void mouseReleased();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MouseEventSpy() = default;
};

} // namespace TAVO::Application

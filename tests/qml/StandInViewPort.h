#pragma once
// A stand-in for the viewport item (registered as ViewPort 1.0 in the interface tests): it draws
// nothing and counts the window's calls.
#include <QQuickItem>

namespace TAVO::Testing {

class StandInViewPort : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(double t MEMBER T NOTIFY tChanged)
    Q_PROPERTY(double menuHeight MEMBER MenuHeight)
    Q_PROPERTY(int resizes MEMBER Resizes)
    Q_PROPERTY(int frameChecks MEMBER FrameChecks)
public:
    using QQuickItem::QQuickItem;
    Q_INVOKABLE void setMenuHeight(double height) { MenuHeight = height; }
    Q_INVOKABLE void ViewPortResize() { ++Resizes; }
    Q_INVOKABLE void closeWindow() {}
    Q_INVOKABLE void requestFrameIfChanged() { ++FrameChecks; }

signals:
    void tChanged();

private:
    double T = 0.0;
    double MenuHeight = 0.0;
    int Resizes = 0;
    int FrameChecks = 0;
};

} // namespace TAVO::Testing

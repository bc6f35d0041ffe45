#pragma once
// The start-up splash window: the picture, a message line, the version line, the logo and the
// product notice.
#include <QColor>
#include <QRect>
#include <QSplashScreen>
#include <QString>

namespace TAVO::Application {

class customSplashScreen : public QSplashScreen {
    Q_OBJECT
public:
    explicit customSplashScreen(const QPixmap& picture);

    void SetMessageRect(QRect rect, int alignment);
    void SetMessage(QString text, QColor colour);

protected:
    void drawContents(QPainter* painter) override;

private:
    QString Message;
    QColor MessageColour;
    int MessageAlignment = Qt::AlignLeft;
    QRect MessageRect;
};

} // namespace TAVO::Application

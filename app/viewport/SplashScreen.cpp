/*
 * Paints the start-up window's texts and logo over its picture, at places and sizes derived from
 * the window's own. SetMessage stores the text and colour and has the base class repaint, which
 * leads back to drawContents. SetMessageRect only stores its values, so they show at the next
 * repaint.
 */
#include "app/viewport/SplashScreen.h"

#include "app/central/TAVOCentral.h"

#include <QPainter>

namespace TAVO::Application {

customSplashScreen::customSplashScreen(const QPixmap& picture) : QSplashScreen(QPixmap())
{
    setPixmap(picture);
}

void customSplashScreen::SetMessageRect(QRect rect, int alignment)
{
    MessageRect = rect;
    MessageAlignment = alignment;
}

void customSplashScreen::SetMessage(QString text, QColor colour)
{
    Message = text;
    MessageColour = colour;
    showMessage(Message, MessageAlignment, MessageColour);
}

void customSplashScreen::drawContents(QPainter* painter)
{
    const QFont previous = painter->font();
    const int w = width();
    const int h = height();
    painter->setPen(MessageColour);
    painter->drawText(MessageRect, MessageAlignment, Message);

    QFont font(QStringLiteral("Arial"));
    font.setWeight(QFont::Normal);
    // The text is 20 pixels high at a width of 650 and 40 at 1300. Below a width of 33 the
    // division gives 0, which is not a valid pixel size, hence the minimum of 1.
    font.setPixelSize(std::max(1, (w * 20) / 650));
    painter->setFont(font);
    painter->setPen(QColor(8, 0, 122, 255));
    painter->drawText(QRect(int(0.5 * w), int(0.57 * h), int(0.3 * w), int(0.1 * h)), Qt::AlignCenter,
                      QStringLiteral("Version ") + Central::TAVOCentral::GetAppVersion());

    const int a = int(0.075 * h);
    const QPixmap logo = QPixmap(QStringLiteral(":/qml/Images/AppIconTrans.png"))
                             .scaled(a, a, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The logo ends where the notice begins: in a 650 x 400 window it is 30 pixels wide at x 311,
    // and the text starts at 341.
    painter->drawPixmap(int(w - 0.475 * w - 0.075 * h), int(0.72 * h), logo);

    font.setPixelSize(std::max(1, (w * 17) / 650));
    painter->setFont(font);
    painter->drawText(QRect(int(w - 0.475 * w), int(0.735 * h), int(0.475 * w), int(0.1 * h)), Qt::AlignLeft,
                      QStringLiteral("Posewright, 2026"));

    painter->setFont(previous);
    painter->setPen(MessageColour);
}

} // namespace TAVO::Application

import QtQuick

TipPage {
    title: "Important Keys... (F1 shows keyboard shorcuts)"
    captions: []
    images: ["Keys.png"]
}

// One page of the start-up tips: a title and up to three captions side by side. The pictures of the
// tips are not shipped; each column shows its caption alone.
import QtQuick

Rectangle {
    id: page
    property string title: ""
    property var captions: []
    property color tipTextColor: TAVOStyle.selectColor
    color: TAVOStyle.backgroundColor
    Text {
        id: titleText
        x: parent.width * 0.03
        y: parent.height * 0.04
        text: page.title
        color: page.tipTextColor
        font.family: TAVOStyle.fontFamily
        font.pixelSize: Math.max(1, 2.5 * TAVOStyle.fontPixelSize)
    }
    Row {
        anchors.top: titleText.bottom
        anchors.topMargin: page.height * 0.08
        width: page.width
        Repeater {
            model: page.captions
            delegate: Text {
                width: page.width / 3
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: modelData
                color: page.tipTextColor
                font.family: TAVOStyle.fontFamily
                font.pixelSize: Math.max(1, 1.5 * TAVOStyle.fontPixelSize)
            }
        }
    }
}

// A progress bar from 0 to 1 with a centred text.
import QtQuick
import QtQuick.Controls

ProgressBar {
    id: root
    property string progressText: ""
    property color progressTextColor: TAVOStyle.textColor
    from: 0
    to: 1
    background: Rectangle {
        implicitHeight: root.width * 0.05
        color: TAVOStyle.unselectColor
        radius: 3
        Text {
            anchors.centerIn: parent
            text: root.progressText
            color: root.progressTextColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
            z: 2
        }
    }
    contentItem: Item {
        Rectangle {
            width: root.visualPosition * root.width
            height: parent.height
            radius: 2
            color: TAVOStyle.selectColor
        }
    }
}

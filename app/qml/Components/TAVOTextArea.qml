// A read-only rich-text area; add() appends a line and can flash the background once. The bottom
// panel's message area is one.
import QtQuick
import QtQuick.Controls

ScrollView {
    id: root
    property color selectColor: TAVOStyle.selectColor
    property color unselectColor: TAVOStyle.unselectColor
    property color hoverColor: TAVOStyle.hoverColor
    property color textColor: TAVOStyle.textColor
    property color backgroundColor: TAVOStyle.backgroundColor
    property real fontPixelSize: TAVOStyle.fontPixelSize
    property bool readOnly: true
    property int charLimit: 0
    property bool selectByMouse: false
    property alias textarea: area
    property alias text: area.text

    anchors.fill: parent
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    ScrollBar.vertical.policy: ScrollBar.AlwaysOff

    function add(message, flash) {
        area.insert(area.length, message)
        if (flash)
            flashAnimation.restart()
    }

    TextArea {
        id: area
        textFormat: TextEdit.RichText
        horizontalAlignment: TextEdit.AlignLeft
        verticalAlignment: TextEdit.AlignTop
        wrapMode: TextEdit.Wrap
        readOnly: root.readOnly
        selectByMouse: root.selectByMouse
        color: root.textColor
        font.family: TAVOStyle.fontFamily
        font.pixelSize: Math.max(1, root.fontPixelSize)
        background: Rectangle {
            id: areaBackground
            color: root.unselectColor
        }
        // Text beyond the limit is cut off after every change.
        onTextChanged: {
            if (root.charLimit > 0 && length > root.charLimit)
                remove(root.charLimit, length)
        }
        Keys.onPressed: (event) => { if (TAVOStyle.handBackModifier(event, false)) event.accepted = true }
    }
    SequentialAnimation {
        id: flashAnimation
        ColorAnimation { target: areaBackground; property: "color"; to: root.selectColor; duration: 300 }
        ColorAnimation { target: areaBackground; property: "color"; to: root.unselectColor; duration: 300 }
    }
}

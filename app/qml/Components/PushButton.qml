// A text button of the kit: emits pushed on a click unless disabled.
import QtQuick
import QtQuick.Controls

Rectangle {
    id: root
    property string label: ""
    property color selectColor: TAVOStyle.selectColor
    property color unselectColor: TAVOStyle.unselectColor
    property color hoverColor: TAVOStyle.hoverColor
    property color textColor: TAVOStyle.textColor
    property color backgroundColor: TAVOStyle.backgroundColor
    property real fontPixelSize: 11
    property bool disabled: false
    property bool pressedState: false
    signal pushed()

    // An item lying where the button's parent lies, drawn before it: the face goes there (ControlFace).
    property Item faceLayer: null
    readonly property color faceColor: disabled ? TAVOStyle.disabledColor
                                                : (pressedState ? selectColor : (area.containsMouse ? hoverColor : unselectColor))

    width: 149
    height: 30
    radius: TAVOStyle.radfac
    color: faceLayer ? "transparent" : faceColor

    ControlFace { control: root; radius: root.radius; color: root.faceColor }

    Text {
        anchors.centerIn: parent
        text: root.label.replace(/\n/g, "<br>") // styled text would fold a line break into a space
        textFormat: Text.StyledText
        color: root.textColor
        font.family: TAVOStyle.fontFamily
        font.pixelSize: Math.max(1, root.fontPixelSize)
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onPressed: root.pressedState = true
        onReleased: root.pressedState = false
        onExited: root.pressedState = false
        onClicked: {
            if (!root.disabled)
                root.pushed()
        }
    }
}

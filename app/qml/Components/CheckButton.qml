// A toggle button: a click flips active and emits toggled.
import QtQuick
import QtQuick.Controls

Rectangle {
    id: root
    property string label: ""
    property bool active: false
    property color selectColor: TAVOStyle.selectColor
    property color unselectColor: TAVOStyle.unselectColor
    property color hoverColor: TAVOStyle.hoverColor
    property color textColor: TAVOStyle.textColor
    property color backgroundColor: TAVOStyle.backgroundColor
    property real fontPixelSize: 11
    property string fontName: TAVOStyle.fontFamily
    property bool useToolTip: true
    property string toolTip: ""
    signal toggled()

    // An item lying where the button's parent lies, drawn before it: the face goes there (ControlFace).
    property Item faceLayer: null
    readonly property color faceColor: !enabled ? TAVOStyle.disabledColor
                                                : (active ? selectColor : (area.containsMouse ? hoverColor : unselectColor))

    width: 149
    height: 30
    radius: TAVOStyle.radfac
    color: faceLayer ? "transparent" : faceColor

    ControlFace { control: root; radius: root.radius; color: root.faceColor }
    Text {
        anchors.centerIn: parent
        text: root.label
        textFormat: Text.StyledText
        color: root.textColor
        font.family: root.fontName
        font.pixelSize: Math.max(1, root.fontPixelSize)
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: {
            root.active = !root.active
            root.toggled()
        }
    }
    ToolTip.visible: useToolTip && toolTip !== "" && area.containsMouse
    ToolTip.text: toolTip
    ToolTip.delay: 500
    ToolTip.timeout: 5000
}

// The kit's text field: centred text, style colours, Alt and Control handed back to the keyboard
// handler.
import QtQuick
import QtQuick.Controls

TextField {
    id: root
    property color selectColor: TAVOStyle.selectColor
    property color unselectColor: TAVOStyle.unselectColor
    property color hoverColor: TAVOStyle.hoverColor
    property color textColor: TAVOStyle.textColor
    property color backgroundColor: TAVOStyle.backgroundColor
    property real fontPixelSize: TAVOStyle.fontPixelSize
    property real rad: TAVOStyle.radfac
    property bool allowCSAKeyPress: true

    text: "0"
    horizontalAlignment: TextInput.AlignHCenter
    color: enabled ? textColor : TAVOStyle.textDullColor
    font.family: TAVOStyle.fontFamily
    font.pixelSize: Math.max(1, fontPixelSize)
    selectByMouse: true
    Keys.onPressed: (event) => {
        if (allowCSAKeyPress && TAVOStyle.handBackModifier(event, false))
            event.accepted = true
    }
    // An item lying where the field's parent lies, drawn before it: the face goes there (ControlFace).
    property Item faceLayer: null
    readonly property color faceColor: !enabled ? TAVOStyle.disabledColor
                                                : (activeFocus ? selectColor : (hovered ? hoverColor : unselectColor))
    readonly property real faceBorderWidth: (activeFocus && !readOnly) ? TAVOStyle.selectionBorderWidth : 0

    background: Rectangle {
        radius: root.rad
        color: root.faceLayer ? "transparent" : root.faceColor
        border.color: TAVOStyle.selectionBorderColor
        border.width: root.faceLayer ? 0 : root.faceBorderWidth
    }
    ControlFace {
        control: root
        radius: root.rad
        color: root.faceColor
        border.color: TAVOStyle.selectionBorderColor
        border.width: root.faceBorderWidth
    }
}

// A short label and a number field (-500 ... 500, up to 4 decimals) side by side.
import QtQuick

Item {
    id: root
    property string label: "X"
    property real textPercentage: 0.1
    property alias text: field.text
    property real spacing: 0.00208333333 * TAVOStyle.screenWidth
    property color selectColor: TAVOStyle.selectColor
    property color unselectColor: TAVOStyle.unselectColor
    property color hoverColor: TAVOStyle.hoverColor
    property color textColor: TAVOStyle.textColor
    property color backgroundColor: TAVOStyle.backgroundColor
    property real textSpacingPercent: 0.05
    property real fontPixelSize: 11
    property alias field: field
    signal accepted()
    signal gainedFocus()
    signal lostFocus()

    width: 120
    height: 25
    Text {
        id: labelText
        width: root.width * root.textPercentage
        height: root.height
        text: root.label
        color: root.textColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: TAVOStyle.fontFamily
        font.pixelSize: Math.max(1, root.fontPixelSize)
    }
    TAVOTextField {
        id: field
        x: labelText.width + root.spacing
        width: root.width - x
        height: root.height
        fontPixelSize: root.fontPixelSize
        selectColor: root.selectColor
        unselectColor: root.unselectColor
        hoverColor: root.hoverColor
        textColor: root.textColor
        validator: DoubleValidator { bottom: -500.0; top: 500.0; decimals: 4; notation: DoubleValidator.StandardNotation }
        onAccepted: root.accepted()
        onActiveFocusChanged: activeFocus ? root.gainedFocus() : root.lostFocus()
    }
}

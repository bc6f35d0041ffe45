// A button of a PushRadioGroup: a click selects it in its group.
import QtQuick

Rectangle {
    id: root
    property string text: 'Button'
    property var radioGroup: null
    property color selectColor: TAVOStyle.selectColor
    property color unselectColor: TAVOStyle.unselectColor
    property color hoverColor: TAVOStyle.hoverColor
    property color textColor: TAVOStyle.textColor
    property color backgroundColor: TAVOStyle.backgroundColor
    property bool boldText: false
    property real fontPixelSize: 11
    property bool disabled: false
    signal clicked()

    width: 149
    height: 30
    // What the text needs, for layouts that size the button to it.
    implicitWidth: label.implicitWidth + 2 * TAVOStyle.radfac + 4
    radius: TAVOStyle.radfac
    // An item lying where the button's parent lies, drawn before it: the face goes there (ControlFace).
    property Item faceLayer: null
    readonly property color faceColor: disabled ? TAVOStyle.disabledColor
                                                : ((radioGroup && radioGroup.selected === root) ? selectColor
                                                                                                : (area.containsMouse ? hoverColor : unselectColor))
    color: faceLayer ? "transparent" : faceColor
    ControlFace { control: root; radius: root.radius; color: root.faceColor }
    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        color: root.textColor
        font.bold: root.boldText
        font.family: TAVOStyle.fontFamily
        font.pixelSize: Math.max(1, root.fontPixelSize)
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: {
            if (root.disabled)
                return
            root.clicked()
            if (root.radioGroup) {
                root.radioGroup.selected = root
                root.radioGroup.changed()
            }
        }
    }
}

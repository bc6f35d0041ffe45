// A label with a colour swatch; a click runs the controller's colour dialog. A cancelled dialog
// answers transparent black and changes nothing.
import QtQuick
import "CentralCall.js" as CentralCall

Rectangle {
    id: root
    property string label: ""
    property bool active: false
    property bool disabled: false
    property color selectColor: TAVOStyle.selectColor
    property color unselectColor: TAVOStyle.unselectColor
    property color hoverColor: TAVOStyle.hoverColor
    property color textColor: TAVOStyle.textColor
    property color backgroundColor: TAVOStyle.backgroundColor
    property real fontPixelSize: 11
    property color selectedColor: "white"
    property bool showAlpha: false
    signal colorChanged()

    width: 149
    height: 30
    radius: TAVOStyle.radfac
    // An item lying where the button's parent lies, drawn before it: the face goes there (ControlFace).
    property Item faceLayer: null
    property color faceColor: unselectColor
    color: faceLayer ? "transparent" : faceColor
    ControlFace { control: root; radius: root.radius; color: root.faceColor }

    Text {
        visible: root.label !== ""
        x: root.width * 0.07
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        color: root.textColor
        font.family: TAVOStyle.fontFamily
        font.pixelSize: Math.max(1, root.fontPixelSize)
    }
    Rectangle {
        width: root.width * 0.15
        height: root.height * 0.8
        x: (root.label !== "" ? root.width * 0.9 : root.width * 0.5) - width / 2
        anchors.verticalCenter: parent.verticalCenter
        radius: TAVOStyle.radfac
        color: root.disabled ? TAVOStyle.disabledColor : root.selectedColor
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        enabled: !root.disabled
        onPressed: root.faceColor = root.selectColor
        onReleased: root.faceColor = root.unselectColor
        onEntered: root.faceColor = root.hoverColor
        onExited: root.faceColor = root.unselectColor
        onClicked: {
            var central = TAVOStyle.centralObject
            if (!central)
                return
            var chosen = CentralCall.invoke(central, "ShowColDialog")
            if (chosen.r === 0 && chosen.g === 0 && chosen.b === 0 && chosen.a === 0)
                return
            root.selectedColor = chosen
            root.colorChanged()
        }
    }
}

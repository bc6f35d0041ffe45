// The timeline's ghost control: the main toggle, the two ghost modes (time frames, keys), the ghost
// step ("Res") and the ghost transparency. Every change goes to the controller at once.
import QtQuick
import QtQuick.Controls

Rectangle {
    id: root
    property var centralObject: null
    property bool active: false
    property bool modebool: false
    property alias resText: resField.text
    property alias resField: resField
    property alias transparency: transSlider.value
    property real fontPixelSize: TAVOStyle.fontPixelSizeSmall

    // An item lying where the control's parent lies, drawn before it: its faces go there (ControlFace).
    property Item faceLayer: null
    color: faceLayer ? "transparent" : TAVOStyle.backgroundColor
    radius: TAVOStyle.radfac
    ControlFace { control: root; radius: root.radius; color: TAVOStyle.backgroundColor }
    implicitWidth: 0.16 * TAVOStyle.screenWidth
    implicitHeight: 0.022 * TAVOStyle.screenHeight

    function toggleGhosts() {
        active = !active
        centralObject.SetGhostsVisible(active)
    }
    // Modes change only while ghosts are shown.
    function chooseMode(keys) {
        if (!active || modebool === keys)
            return
        modebool = keys
        centralObject.SetGhostMode(modebool)
    }
    function acceptRes() {
        centralObject.SetGhostSnap(Number(resField.text))
    }

    FaceLayer {
        id: faces
        origin: buttons
    }
    Row {
        id: buttons
        anchors.fill: parent
        spacing: 2
        CheckButton {
            id: toggleButton
            width: root.width * 0.22
            height: root.height
            label: "Ghosts"
            faceLayer: root.faceLayer ? root.faceLayer : faces
            toolTip: "Toggle Ghosts"
            fontPixelSize: root.fontPixelSize
            active: root.active
            onToggled: {
                active = Qt.binding(function() { return root.active })
                root.toggleGhosts()
            }
        }
        PushButton {
            id: timeMode
            width: root.width * 0.12
            height: root.height
            label: "T"
            faceLayer: root.faceLayer ? root.faceLayer : faces
            fontPixelSize: root.fontPixelSize
            disabled: !root.active
            pressedState: root.active && !root.modebool
            ToolTip.visible: timeArea.containsMouse
            ToolTip.text: "Ghosts on Time"
            MouseArea { id: timeArea; anchors.fill: parent; hoverEnabled: true; onClicked: root.chooseMode(false) }
        }
        PushButton {
            id: keyMode
            width: root.width * 0.12
            height: root.height
            label: "K"
            faceLayer: root.faceLayer ? root.faceLayer : faces
            fontPixelSize: root.fontPixelSize
            disabled: !root.active
            pressedState: root.active && root.modebool
            ToolTip.visible: keyArea.containsMouse
            ToolTip.text: "Ghosts on Keys"
            MouseArea { id: keyArea; anchors.fill: parent; hoverEnabled: true; onClicked: root.chooseMode(true) }
        }
        Text {
            height: root.height
            verticalAlignment: Text.AlignVCenter
            text: "Res"
            color: TAVOStyle.textColor
            font.pixelSize: Math.max(1, root.fontPixelSize)
        }
        TAVOTextField {
            id: resField
            z: 1 // drawn after the row's labels (a field's text is clipped on its own), placed as before
            faceLayer: root.faceLayer ? root.faceLayer : faces
            width: root.width * 0.14
            height: root.height
            text: "1"
            fontPixelSize: root.fontPixelSize
            // A step of 0 would make no time-frame ghosts.
            validator: DoubleValidator { bottom: 0.0001; top: 1000; decimals: 4; notation: DoubleValidator.StandardNotation }
            onAccepted: root.acceptRes()
        }
        TAVOSlider {
            id: transSlider
            faceLayer: root.faceLayer ? root.faceLayer : faces
            width: root.width * 0.3
            height: root.height
            from: 0.1
            to: 0.7
            value: 0.1
            toolTip: "Ghost Transparency"
            onMoved: root.centralObject.SetGhostTransVal(value)
        }
    }
}

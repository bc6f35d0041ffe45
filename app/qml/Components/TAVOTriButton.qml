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

    color: TAVOStyle.backgroundColor
    radius: TAVOStyle.radfac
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

    Row {
        anchors.fill: parent
        spacing: 2
        CheckButton {
            id: toggleButton
            width: root.width * 0.22
            height: root.height
            label: "Ghosts"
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

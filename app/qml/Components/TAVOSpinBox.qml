// An integer field between a minus and a plus button. Every way of changing it (typing, the buttons,
// the wheel) ends in commit(): read the text, clamp it to 0 ... 4999, write it back, valueModified.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

RowLayout {
    id: root
    property color selectColor: TAVOStyle.selectColor
    property color unselectColor: TAVOStyle.unselectColor
    property color hoverColor: TAVOStyle.hoverColor
    property color textColor: TAVOStyle.textColor
    property color backgroundColor: TAVOStyle.backgroundColor
    property real fontPixelSize: 11
    property bool disabled: false
    property int value: 50
    property alias text: field.text
    property bool toolTipsEnabled: false
    // An item lying where the box's parent lies, drawn before it: the field's face goes there (ControlFace).
    property Item faceLayer: null
    property string toolTip: ""
    signal valueModified()

    width: 90
    height: 25
    spacing: 0

    // Setting value from outside only shows it.
    onValueChanged: field.text = value.toString()

    function commit(text) {
        var parsed = parseInt(text, 10)
        if (isNaN(parsed))
            parsed = value
        // The field admits 5000; the largest value is 4999.
        value = Math.max(0, Math.min(4999, parsed))
        field.text = value.toString()
        valueModified()
    }

    FontPushButton {
        Layout.preferredWidth: 24
        Layout.preferredHeight: 24
        iconUnicode: "\uf146"
        fontPixelSize: 24
        enabled: !root.disabled
        onClicked: root.commit((root.value - 1).toString())
    }
    TAVOTextField {
        id: field
        faceLayer: root.faceLayer
        Layout.fillWidth: true
        Layout.fillHeight: true
        text: root.value.toString()
        fontPixelSize: root.fontPixelSize
        enabled: !root.disabled
        inputMethodHints: Qt.ImhDigitsOnly
        validator: IntValidator { bottom: 0; top: 5000 }
        onAccepted: root.commit(text)
        WheelHandler {
            onWheel: (event) => root.commit((root.value + (event.angleDelta.y > 0 ? 1 : -1)).toString())
        }
        ToolTip.visible: root.toolTipsEnabled && root.toolTip !== "" && hovered
        ToolTip.text: root.toolTip
    }
    FontPushButton {
        Layout.preferredWidth: 24
        Layout.preferredHeight: 24
        iconUnicode: "\uf0fe"
        fontPixelSize: 24
        enabled: !root.disabled
        onClicked: root.commit((root.value + 1).toString())
    }
}

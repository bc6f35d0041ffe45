// The kit's slider: the handle shows the value (or its fraction of the range), the wheel steps by
// 0.1, and valueStopped follows 200 ms after the last change.
import QtQuick
import QtQuick.Controls

Slider {
    id: root
    property bool percentage: false
    property bool showCenterText: true
    property real fontPixelSize: TAVOStyle.fontPixelSizeSmall
    property string toolTip: ""
    property bool useOverrideColor: false
    property color overrideColor: "darkorange"
    property bool showTextinHandle: true
    property bool useMouseWheel: true
    // The handle's text: one decimal, or the fraction of the range with percentage.
    readonly property string handleText: percentage ? ((value - from) / (to - from)).toFixed(1) : value.toFixed(1)
    signal mouseWheelUp()
    signal mouseWheelDown()
    signal valueStopped()

    readonly property real trackHeight: 0.00462962962 * TAVOStyle.screenHeight
    readonly property color partColor: !enabled ? "grey"
                                     : (useOverrideColor ? overrideColor
                                     : (pressed ? TAVOStyle.selectColor
                                     : (hovered ? TAVOStyle.hoverColor : TAVOStyle.unselectColor)))

    onValueChanged: stopTimer.restart()
    Timer {
        id: stopTimer
        interval: 200
        onTriggered: root.valueStopped()
    }
    Keys.onPressed: (event) => { if (TAVOStyle.handBackModifier(event, true)) event.accepted = true }

    // An item lying where the slider's parent lies, drawn before it: the track and the handle's face go
    // there (ControlFace).
    property Item faceLayer: null

    background: Rectangle {
        x: root.leftPadding
        y: root.topPadding + root.availableHeight / 2 - height / 2
        width: root.availableWidth
        height: root.trackHeight
        color: root.faceLayer ? "transparent" : root.partColor
    }
    handle: Rectangle {
        x: root.leftPadding + root.visualPosition * (root.availableWidth - width)
        y: root.topPadding + root.trackHeight / 2
        width: 0.01851851851 * TAVOStyle.screenHeight
        height: Math.max(1, root.height - root.trackHeight)
        radius: TAVOStyle.radfac
        color: root.faceLayer ? "transparent" : root.partColor
        Text {
            visible: root.showTextinHandle
            anchors.centerIn: parent
            text: root.handleText
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, root.fontPixelSize)
        }
    }
    ControlFace { control: root.background; faceLayer: root.faceLayer; color: root.partColor }
    ControlFace { control: root.handle; faceLayer: root.faceLayer; radius: root.handle.radius; color: root.partColor }
    WheelHandler {
        enabled: root.useMouseWheel
        onWheel: (event) => {
            if (event.angleDelta.y > 0) {
                root.mouseWheelUp()
                root.value = root.value + 0.1
            } else {
                root.mouseWheelDown()
                root.value = root.value - 0.1
            }
        }
    }
    ToolTip.visible: toolTip !== "" && hovered
    ToolTip.text: toolTip
    ToolTip.delay: 500
    ToolTip.timeout: 5000
}

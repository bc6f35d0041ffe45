// A marker on the timeline (an image overlay or a reference posture) at a time: pressing, dragging and
// releasing it report the time under it; the owner places it and turns times into positions.
import QtQuick
import QtQuick.Controls

Rectangle {
    id: root
    property string uuid: ""
    property real knotValue: 0
    property color iconColor: "gray"
    property real spanLeft: 0  // the overlay's span, in pixels relative to the marker (0: none)
    property real spanRight: 0
    property bool showBar: false
    readonly property bool hovered: area.containsMouse
    readonly property bool held: area.pressed
    signal markerPressed()
    signal markerMoved(real centreX)
    signal markerReleased()
    // A span handle dragged (or let go with the left button): its centre, relative to the marker's.
    signal spanMoved(bool left, real offset)
    signal spanReleased(bool left, real offset)

    width: 0.006 * TAVOStyle.screenWidth
    height: width * 1.6
    radius: width / 3
    color: iconColor
    border.color: TAVOStyle.textColor

    Rectangle {
        visible: root.showBar
        x: root.spanLeft + root.width / 2
        width: Math.max(0, root.spanRight - root.spanLeft)
        y: root.height
        height: 2
        color: root.iconColor
    }
    // The span's two ends, each a circular handle.
    Repeater {
        model: root.showBar ? [true, false] : []
        Rectangle {
            readonly property bool isLeft: modelData
            width: root.width
            height: width
            radius: width / 2
            x: (isLeft ? root.spanLeft : root.spanRight) + root.width / 2 - width / 2
            y: root.height + 1 - height / 2
            color: root.iconColor
            border.color: TAVOStyle.textColor
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton
                drag.target: parent
                drag.axis: Drag.XAxis
                onPositionChanged: if (pressed) root.spanMoved(parent.isLeft, parent.x + parent.width / 2 - root.width / 2)
                onReleased: root.spanReleased(parent.isLeft, parent.x + parent.width / 2 - root.width / 2)
            }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        drag.target: root
        drag.axis: Drag.XAxis
        onPressed: root.markerPressed()
        onPositionChanged: if (pressed) root.markerMoved(root.x + root.width / 2)
        onReleased: root.markerReleased()
    }
    ToolTip.visible: area.pressed
    ToolTip.text: knotValue.toFixed(2)
}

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
    signal markerPressed()
    signal markerMoved(real centreX)
    signal markerReleased()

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
    ToolTip.visible: area.containsMouse
    ToolTip.text: knotValue.toFixed(2)
}

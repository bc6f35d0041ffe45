// Placeholder of the timeline until the animation editing interface lands. It already holds the
// message area, which shows the log lines sent to the interface.
import QtQuick

Rectangle {
    id: root
    property var centralObject: null
    property real currentFrameTime: 0
    property real givenHeight: 130
    property var sgAllSettingsNodes: []
    property var sgImageOverlays: []
    property int sgIOLength: 0
    property var sgRefPoses: []
    property int sgRefPosLength: 0
    property alias msgtextarea: messages
    function drawtickEditor() {}
    function updateValues() {}
    function resetTimeline() {}
    color: TAVOStyle.backgroundColor

    Item {
        anchors.fill: parent
        anchors.margins: 4
        TAVOTextArea {
            id: messages
            fontPixelSize: TAVOStyle.fontPixelSize
        }
    }
}

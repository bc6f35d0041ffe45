// The scene tree's scrolling list. Modifier keys pressed after a click in the tree go back to the
// keyboard handler.
import QtQuick
import QtQuick.Controls

ScrollView {
    id: control
    property alias model: list.model
    property Component delegate
    property alias listView: list

    clip: true
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    ScrollBar.vertical.policy: ScrollBar.AlwaysOff

    ListView {
        id: list
        anchors.fill: parent
        cacheBuffer: 10000
        delegate: control.delegate
        Keys.onPressed: (event) => { if (TAVOStyle.handBackModifier(event, true)) event.accepted = true }
    }
}

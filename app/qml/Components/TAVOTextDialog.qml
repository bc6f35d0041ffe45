// A one-line message window ("Saving...", "Loading...").
import QtQuick
import QtQuick.Window

Window {
    id: dialog
    property string text: ""
    title: text
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    visible: false
    width: 0.15 * 0.6 * TAVOStyle.screenWidth
    height: 0.05 * 0.833 * 0.6 * TAVOStyle.screenWidth
    color: TAVOStyle.backgroundColorSolid
    onVisibleChanged: if (visible) content.forceActiveFocus()
    Rectangle {
        id: content
        anchors.fill: parent
        color: TAVOStyle.backgroundColorSolid
        Text {
            anchors.centerIn: parent
            text: dialog.text
            color: "white"
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, 2 * TAVOStyle.fontPixelSize)
        }
    }
}

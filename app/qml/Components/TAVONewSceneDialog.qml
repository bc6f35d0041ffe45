// "Create a new scene?": Yes (Y, Return, Enter) runs the window's createNewScene, No (N, Escape)
// hides the dialog.
import QtQuick
import QtQuick.Window

Window {
    id: dialog
    property var centralObject: null
    property var mainWin: null
    property bool disableButtons: false
    property bool noUpdateShow: false
    property alias yesButton: yesButton
    property alias noButton: noButton

    title: "New Scene"
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    visible: false
    width: 0.32 * 0.6 * TAVOStyle.screenWidth
    height: 0.13 * 0.833 * 0.6 * TAVOStyle.screenWidth
    color: TAVOStyle.backgroundColorSolid
    Component.onCompleted: {
        x = (Screen.width - width) / 2
        y = (Screen.height - height) / 2
    }
    onVisibleChanged: if (visible) content.forceActiveFocus()

    Rectangle {
        id: content
        anchors.fill: parent
        color: TAVOStyle.backgroundColorSolid
        focus: true
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Y || event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                yesButton.pushed()
            else if (event.key === Qt.Key_N || event.key === Qt.Key_Escape)
                noButton.pushed()
        }
        Text {
            y: parent.height * 0.15
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Create a new scene? All changes to current scene will be lost."
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height * 0.6
            spacing: parent.width * 0.05
            PushButton {
                id: yesButton
                width: content.width * 0.4
                height: content.height * 0.25
                label: "<b><u>Y</u>es<b>"
                visible: !dialog.noUpdateShow
                disabled: dialog.disableButtons
                fontPixelSize: TAVOStyle.fontPixelSize
                onPushed: {
                    if (dialog.mainWin)
                        dialog.mainWin.createNewScene()
                    dialog.visible = false
                }
            }
            PushButton {
                id: noButton
                width: content.width * 0.4
                height: content.height * 0.25
                label: "<u>N</u>o"
                disabled: dialog.disableButtons
                fontPixelSize: TAVOStyle.fontPixelSize
                onPushed: dialog.visible = false
            }
        }
    }
}

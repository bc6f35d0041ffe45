// "Save and quit": the only way out of the program. Save quits only once the save job has written
// the file: a cancelled or refused save keeps the program and the dialog, a failed one keeps the
// program with its red line and the scene as it was.
import QtQuick
import QtQuick.Window
import "CentralCall.js" as CentralCall

Window {
    id: dialog
    property var centralObject: null
    property var mainWin: null
    property bool disableButtons: false
    property bool noUpdateShow: false
    // Set while the save started by Save runs; its outcome decides whether the program quits.
    property bool quitAfterSave: false

    title: "Save and quit"
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    visible: false
    width: 0.3 * 0.6 * TAVOStyle.screenWidth
    height: 0.13 * 0.833 * 0.6 * TAVOStyle.screenWidth
    color: TAVOStyle.backgroundColorSolid
    Component.onCompleted: {
        x = (Screen.width - width) / 2
        y = (Screen.height - height) / 2
    }
    onVisibleChanged: if (visible) content.forceActiveFocus()

    function quitProgram() {
        dialog.visible = false
        console.log("Closing Main Window")
        CentralCall.invoke(centralObject, "closeAndExit")
        Qt.quit()
    }
    function save() {
        if (!CentralCall.invoke(centralObject, "saveFile"))
            return
        quitAfterSave = true
        dialog.visible = false
    }

    Connections {
        target: dialog.centralObject
        ignoreUnknownSignals: true
        // Quit after the job has ended (not inside its end callback, which closeAndExit waits for).
        function onFileSaveCompleted(saved) {
            if (!dialog.quitAfterSave)
                return
            dialog.quitAfterSave = false
            if (saved)
                Qt.callLater(dialog.quitProgram)
        }
    }

    Rectangle {
        id: content
        anchors.fill: parent
        color: TAVOStyle.backgroundColorSolid
        focus: true
        Keys.onPressed: (event) => {
            switch (event.key) {
            case Qt.Key_S: dialog.save(); break
            case Qt.Key_X: if (dialog.mainWin) dialog.mainWin.exportFunc(); break
            case Qt.Key_Q:
            case Qt.Key_Return:
            case Qt.Key_Enter: dialog.quitProgram(); break
            case Qt.Key_C:
            case Qt.Key_Escape: dialog.visible = false; break
            }
        }
        Text {
            y: parent.height * 0.15
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Save your work before quitting the application ?"
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height * 0.6
            spacing: parent.width * 0.02
            Repeater {
                model: [
                    { label: "<u>S</u>ave", act: function() { dialog.save() } },
                    { label: "E<u>x</u>port", act: function() { if (dialog.mainWin) dialog.mainWin.exportFunc() } },
                    { label: "<b><u>Q</u>uit</b>", act: function() { dialog.quitProgram() } },
                    { label: "<u>C</u>ancel", act: function() { dialog.visible = false } }
                ]
                delegate: PushButton {
                    width: content.width * 0.22
                    height: content.height * 0.25
                    label: modelData.label
                    disabled: dialog.disableButtons
                    fontPixelSize: TAVOStyle.fontPixelSize
                    onPushed: modelData.act()
                }
            }
        }
    }
}

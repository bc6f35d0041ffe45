// "Checking for Updates": the newest version found, or that it could not be read, with a button to
// the download page.
import QtQuick
import QtQuick.Window
import "CentralCall.js" as CentralCall

Window {
    id: dialog
    property var centralObject: null
    property bool noUpdateShow: false
    property bool disableButtons: false
    property alias message: messageText.text

    title: "Checking for Updates"
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    visible: false
    width: 0.35 * 0.6 * TAVOStyle.screenWidth
    height: 0.15 * 0.833 * 0.6 * TAVOStyle.screenWidth
    color: TAVOStyle.backgroundColorSolid
    Component.onCompleted: {
        x = (Screen.width - width) / 2
        y = (Screen.height - height) / 2
    }
    // A version of 0.0.0 means no version could be read: say so instead of calling it the latest.
    function updateText() {
        if (!centralObject)
            return
        var version = CentralCall.invoke(centralObject, "GetNewAppVersion")
        if (version === "0.0.0")
            messageText.text = "<span style='color:orange'>Could not check for updates</span>"
        else if (noUpdateShow)
            messageText.text = "You are at the latest Version " + version
        else
            messageText.text = "New Update Available, Version " + version
    }
    onVisibleChanged: {
        updateText()
        if (visible)
            content.forceActiveFocus()
    }

    Rectangle {
        id: content
        anchors.fill: parent
        color: TAVOStyle.backgroundColorSolid
        focus: true
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_G && !dialog.noUpdateShow)
                downloadButton.pushed()
            else if (event.key === Qt.Key_C || event.key === Qt.Key_Escape)
                closeButton.pushed()
        }
        Row {
            x: parent.width * 0.05
            y: parent.height * 0.1
            width: parent.width * 0.9
            height: 0.05 * TAVOStyle.screenHeight
            spacing: parent.width * 0.03
            ImageButton {
                width: parent.height
                height: parent.height
                imageFile: "qrc:/qml/Images/WrightIconTrans.png"
            }
            Text {
                id: messageText
                anchors.verticalCenter: parent.verticalCenter
                color: TAVOStyle.textColor
                font.family: TAVOStyle.fontFamily
                font.pixelSize: Math.max(1, 1.5 * TAVOStyle.fontPixelSize)
            }
        }
        Row {
            x: parent.width * 0.05
            y: parent.height * 0.1 + 0.05 * TAVOStyle.screenHeight + parent.height * 0.1
            width: parent.width * 0.9
            height: 0.028 * TAVOStyle.screenHeight
            spacing: width * 0.05
            PushButton {
                id: downloadButton
                width: parent.width * 0.6
                height: parent.height
                label: "<u>G</u>o To Website to Download"
                visible: !dialog.noUpdateShow
                disabled: dialog.disableButtons
                fontPixelSize: TAVOStyle.fontPixelSize
                onPushed: CentralCall.invoke(dialog.centralObject, "GotoDownloadLink")
            }
            PushButton {
                id: closeButton
                width: parent.width * 0.35
                height: parent.height
                label: "<u>C</u>lose"
                disabled: dialog.disableButtons
                fontPixelSize: TAVOStyle.fontPixelSize
                onPushed: dialog.visible = false
            }
        }
    }
}

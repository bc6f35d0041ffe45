// The feedback form: a rating, a type, an optional address and notes, sent as one mail. The mail goes
// out on a thread of its own; the dialog shows that it is sending until the controller reports the
// outcome (feedbackSendFinished).
import QtQuick
import QtQuick.Window
import "CentralCall.js" as CentralCall

Window {
    id: dialog
    property var centralObject: null
    property real spacing: 0.00208333333 * TAVOStyle.screenWidth
    property bool sending: false
    // The feedback mailbox and its display name (settings of the controller).
    property alias rating: meter.rating
    property alias noRating: noRatingButton.active
    property alias typeBox: typeBox
    property alias emailField: emailField
    property alias notes: notesArea
    readonly property var typeTags: ["[Pos]", "[Neg]", "[Bug]", "[Req]", "[Oth]"]

    title: qsTr("Rating and FeedBack")
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    visible: false
    width: 0.5 * 0.6 * TAVOStyle.screenWidth
    height: 0.4 * 0.833 * 0.6 * TAVOStyle.screenWidth
    color: TAVOStyle.backgroundColorSolid
    Component.onCompleted: {
        x = (Screen.width - width) / 2
        y = (Screen.height - height) / 2
        typeBox.model = ["Positive", "Negative", "Report a Bug", "Feature Request", "Other"]
    }
    onVisibleChanged: if (visible) content.forceActiveFocus()

    function subject() {
        var stars = noRatingButton.active ? "" : "[" + (meter.rating + 1) + "/5]"
        return "[Feedback]" + stars + typeTags[Math.max(0, typeBox.currentIndex)] + "[Standalone]"
               + "[ver: " + CentralCall.invoke(centralObject, "GetAppVersion") + "]"
    }
    function body() {
        var address = emailField.text
        return (address !== "" ? "Sender Email ID : " + address + "\n" : "") + notesArea.textarea.getText(0, notesArea.textarea.length)
    }
    function send() {
        if (sending)
            return
        if (notesArea.textarea.length === 0) {
            notesArea.add("", true)
            return
        }
        sending = true
        var address = CentralCall.invoke(centralObject, "GetFeedbackAddress")
        CentralCall.invoke(centralObject, "SendEmail", "Posewright", address,
                           CentralCall.invoke(centralObject, "GetFeedbackName"), address, subject(), body())
    }
    Connections {
        target: dialog.centralObject
        ignoreUnknownSignals: true
        function onFeedbackSendFinished(success) {
            dialog.sending = false
            if (success) {
                CentralCall.invoke(dialog.centralObject, "logMsg", "<br> <span style = 'color:green'>Your feedback was sent sucessfully.</span>", true)
                dialog.visible = false
            } else {
                CentralCall.invoke(dialog.centralObject, "logMsg", "<br> <span style = 'color:red'>Your feedback could not be sent.</span>", true)
            }
        }
    }

    Rectangle {
        id: content
        anchors.fill: parent
        color: TAVOStyle.backgroundColorSolid
        focus: true
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_C || event.key === Qt.Key_Escape)
                dialog.visible = false
        }
        Column {
            x: parent.width * 0.04
            y: parent.height * 0.04
            width: parent.width * 0.92
            spacing: dialog.spacing * 2
            Row {
                spacing: dialog.spacing
                Text {
                    text: "Overall Rating :  "
                    color: TAVOStyle.textColor
                    font.family: TAVOStyle.fontFamily
                    font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
                }
                LikeOMeter { id: meter }
                CheckButton2 {
                    id: noRatingButton
                    label: " Do not send rating"
                    width: 200
                    height: 24
                    fontPixelSize: TAVOStyle.fontPixelSize
                }
            }
            Row {
                spacing: dialog.spacing
                Text {
                    text: "FeedBack type : "
                    color: TAVOStyle.textColor
                    font.family: TAVOStyle.fontFamily
                    font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
                    anchors.verticalCenter: parent.verticalCenter
                }
                TAVOComboBox {
                    id: typeBox
                    width: 200
                    height: 28
                }
            }
            Row {
                spacing: dialog.spacing
                Text {
                    text: "Email address (optional) : "
                    color: TAVOStyle.textColor
                    font.family: TAVOStyle.fontFamily
                    font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
                    anchors.verticalCenter: parent.verticalCenter
                }
                TAVOTextField {
                    id: emailField
                    text: ""
                    width: 300
                    height: 28
                    horizontalAlignment: TextInput.AlignLeft
                    validator: RegularExpressionValidator {
                        regularExpression: /\w+([-+.']\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*/
                    }
                }
            }
            Text {
                text: "Notes (5000 chars max):  "
                color: TAVOStyle.textColor
                font.family: TAVOStyle.fontFamily
                font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
            }
            Item {
                width: parent.width
                height: content.height * 0.35
                TAVOTextArea {
                    id: notesArea
                    readOnly: false
                    selectByMouse: true
                    charLimit: 5000
                    textarea.textFormat: TextEdit.PlainText
                }
            }
            Row {
                spacing: dialog.spacing * 4
                PushButton {
                    label: dialog.sending ? "Sending..." : "Send FeedBack"
                    disabled: dialog.sending
                    width: 160
                    height: 30
                    fontPixelSize: TAVOStyle.fontPixelSize
                    onPushed: dialog.send()
                }
                PushButton {
                    label: "<u>C</u>ancel"
                    width: 160
                    height: 30
                    fontPixelSize: TAVOStyle.fontPixelSize
                    onPushed: dialog.visible = false
                }
            }
            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                text: "This box sends an email containing the information you entered above alongwith the platform you are on and the version \nnumber. Consider not spamming with multiple emails. Enter your email ID if you wish to converse with us on your feedback."
                color: TAVOStyle.textDullColor
                font.family: TAVOStyle.fontFamily
                font.pixelSize: Math.max(1, TAVOStyle.fontPixelSizeSmall)
            }
        }
    }
}

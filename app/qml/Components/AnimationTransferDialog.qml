// The animation transfer window: which range goes over (the timeline's slider interval or the whole
// animation, one of the two), whether foot sliding is reduced with IK, start, stop and the progress.
// It talks only to the controller object (centralObj). Start hands both options over first, so a
// transfer uses what the window shows; closing it leaves a running transfer going.
import QtQuick
import QtQuick.Window
import "CentralCall.js" as CentralCall

Window {
    id: root

    property var centralObj: null
    property real progress: 0

    // The controls, for the dialog's Qt Quick Test.
    property alias sliderIntervalButton: sliderIntervalButton
    property alias fullAnimationButton: fullAnimationButton
    property alias minimiseSlidingButton: minimiseSlidingButton
    property alias progressBar: progressBar

    readonly property real rowHeight: 0.02314814814 * Screen.height
    readonly property real hSpacing: 0.00208333333 * Screen.width
    readonly property real innerWidth: width * 0.9

    title: "Animation Transfer"
    visible: false
    flags: Qt.Dialog
    color: TAVOStyle.backgroundColorSolid
    Component.onCompleted: {
        x = (Screen.width - width) / 2
        y = (Screen.height - height) / 2
    }

    function call(command, ...args) {
        if (centralObj)
            CentralCall.invoke(centralObj, command, ...args)
    }
    // The two range options are one choice: the clicked one is on (also when it already was).
    function chooseRange(full) {
        sliderIntervalButton.active = !full
        fullAnimationButton.active = full
        call("SetFullTransfer", full)
    }
    function start() {
        call("SetFullTransfer", fullAnimationButton.active)
        call("SetMinimizeSlidingUsingIK", minimiseSlidingButton.active)
        call("TransferAnimation")
    }
    function stop() { call("StopAnimationTransfer") }
    function closeDialog() { root.visible = false }
    function handleKey(key) {
        switch (key) {
        case Qt.Key_S: start(); return true
        case Qt.Key_T: stop(); return true
        case Qt.Key_C:
        case Qt.Key_Escape: closeDialog(); return true
        }
        return false
    }

    onVisibleChanged: {
        progress = 0
        if (visible)
            content.forceActiveFocus()
        else
            content.focus = false
    }
    onProgressChanged: {
        progressBar.value = progress
        progressBar.progressText = (progress * 100).toFixed(0) + "%"
    }

    Item {
        id: content
        anchors.fill: parent
        focus: true
        Keys.onPressed: (event) => { event.accepted = root.handleKey(event.key) }

        Column {
            x: root.width * 0.05
            y: root.rowHeight / 2
            width: root.innerWidth
            spacing: root.hSpacing

            Row {
                spacing: root.hSpacing
                CheckButton2 {
                    id: sliderIntervalButton
                    label: " Transfer Slider Interval"; active: false
                    width: root.innerWidth / 2 - root.hSpacing; height: root.rowHeight
                    // A click toggles first: the pair then puts the clicked option on.
                    onToggled: root.chooseRange(false)
                }
                CheckButton2 {
                    id: fullAnimationButton
                    label: " Transfer Full Animation"; active: true
                    width: root.innerWidth / 2; height: root.rowHeight
                    onToggled: root.chooseRange(true)
                }
            }
            Row {
                spacing: root.hSpacing
                CheckButton2 {
                    id: minimiseSlidingButton
                    label: " Minimise Sliding using IK"; active: true
                    width: root.innerWidth / 2 - root.hSpacing; height: root.rowHeight
                    onToggled: root.call("SetMinimizeSlidingUsingIK", active)
                }
            }
            Row {
                spacing: root.hSpacing
                PushButton { label: "<u>S</u>tart"; width: root.innerWidth / 3 - root.hSpacing; height: root.rowHeight; onPushed: root.start() }
                PushButton { label: "S<u>t</u>op"; width: root.innerWidth / 3 - root.hSpacing; height: root.rowHeight; onPushed: root.stop() }
                PushButton { label: "<u>C</u>lose"; width: root.innerWidth / 3 - root.hSpacing; height: root.rowHeight; onPushed: root.closeDialog() }
            }
            TAVOProgressBar {
                id: progressBar
                width: root.innerWidth
                height: root.rowHeight * 0.7
                value: 0
                progressText: "0%"
            }
        }
    }
}

// The start-up tips: four pages stepped through cyclically, and the switch that stops them showing at
// start-up (DoNotShowStartupTips).
import QtQuick
import QtQuick.Controls
import "CentralCall.js" as CentralCall

Rectangle {
    id: tips
    property var centralObject: null
    property color tipTextColor: TAVOStyle.selectColor
    property alias pages: swipe
    property alias doNotShow: doNotShowButton

    width: 0.40 * TAVOStyle.screenWidth
    height: 0.29 * TAVOStyle.screenHeight
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    anchors.verticalCenterOffset: -height / 8
    color: TAVOStyle.backgroundColor
    border.width: 3
    border.color: TAVOStyle.selectColor
    visible: false
    z: 50

    // Setting the switch from the configuration must not write it back.
    property bool loadingSwitch: false
    onVisibleChanged: {
        if (!visible)
            return
        loadingSwitch = true
        doNotShowButton.active = centralObject && CentralCall.invoke(centralObject, "GetConfig", "DoNotShowStartupTips") === "1"
        loadingSwitch = false
        focus = true
        forceActiveFocus()
    }
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_D)
            doNotShowButton.toggle()
        else if (event.key === Qt.Key_C || event.key === Qt.Key_Escape)
            tips.visible = false
    }
    function step(delta) {
        swipe.currentIndex = (swipe.currentIndex + delta + swipe.count) % swipe.count
    }

    SwipeView {
        id: swipe
        x: 3
        y: 3
        width: parent.width - 6
        height: parent.height * 0.78
        clip: true
        TipDialog1 { tipTextColor: tips.tipTextColor }
        TipDialog4 { tipTextColor: tips.tipTextColor }
        TipDialog2 { tipTextColor: tips.tipTextColor }
        TipDialog3 { tipTextColor: tips.tipTextColor }
    }
    PageIndicator {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: swipe.bottom
        count: swipe.count
        currentIndex: swipe.currentIndex
        delegate: Rectangle {
            implicitWidth: 15 * TAVOStyle.overallScale
            implicitHeight: implicitWidth
            radius: width / 2
            color: TAVOStyle.selectColor
            opacity: index === swipe.currentIndex ? 0.95 : (pressed ? 0.7 : 0.45)
            Behavior on opacity { OpacityAnimator { duration: 100 } }
        }
    }
    FontPushButton {
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: swipe.verticalCenter
        iconUnicode: "\uf0a8"
        fontPixelSize: 30
        onClicked: tips.step(-1)
    }
    FontPushButton {
        id: nextButton
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: swipe.verticalCenter
        iconUnicode: "\uf0a9"
        fontPixelSize: 30
        onClicked: tips.step(1)
    }
    CheckButton2 {
        id: doNotShowButton
        x: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        width: 260
        height: 26
        label: " <u>D</u>o not show tips on startup"
        fontPixelSize: TAVOStyle.fontPixelSize
        onToggled: {
            if (tips.loadingSwitch || !tips.centralObject)
                return
            CentralCall.invoke(tips.centralObject, "SetConfig", "DoNotShowStartupTips", active ? "1" : "0")
            if (active)
                CentralCall.invoke(tips.centralObject, "logMsg", "<br> <span style = 'color:orange'>Disabled : Showing startup tips</span>", true)
            else
                CentralCall.invoke(tips.centralObject, "logMsg", "<br> <span style = 'color:green'>Enabled : Showing startup tips</span>", true)
        }
    }
    PushButton {
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        width: 120
        height: 26
        label: "<u>C</u>lose"
        fontPixelSize: TAVOStyle.fontPixelSize
        onPushed: tips.visible = false
    }
}

// The bottom strip: the timeline (with the message area) and the key editor, which its button shows
// and hides.
import QtQuick

Item {
    id: bottom
    property var centralObj: null
    property var mainWin: null
    property var keyboardHandlerIn: null
    property var dockedParent: null
    property var undockedParent: null
    property var bottomPanelWindow: null
    property bool unDocked: false
    property alias overallTimeLine: timeline
    property alias keyeditor: keyEditor
    property alias keyeditorButton: keyEditorButton
    property alias msgArea: timeline.msgtextarea
    signal changingColor()

    height: keyEditorButton.height + timeline.height + (keyEditor.visible ? keyEditor.height : 0)

    // The selection colour changed: the timeline and the key editor recolour what they do not bind.
    onChangingColor: {
        if (typeof timeline.changingColor === "function")
            timeline.changingColor()
        if (typeof keyEditor.changingColor === "function")
            keyEditor.changingColor()
    }

    function resetTimeline() {
        timeline.resetTimeline()
        keyEditor.keyEditorReset()
    }

    PushButton {
        id: keyEditorButton
        x: 4
        width: 0.06 * TAVOStyle.screenWidth
        height: 0.02 * TAVOStyle.screenHeight
        label: "Key Editor"
        fontPixelSize: TAVOStyle.fontPixelSizeSmall
        onPushed: keyEditor.visible = !keyEditor.visible
    }
    KeyEditor {
        id: keyEditor
        objectName: "keyEditor"
        anchors.top: keyEditorButton.bottom
        width: bottom.width
        height: 1.2 * timeline.height
        visible: false
        centralObject: bottom.centralObj
        timeLine: timeline
        unDocked: bottom.unDocked
        animStackDialog: bottom.mainWin ? bottom.mainWin.animStackDialog : null
        mainWindowHeight: bottom.mainWin ? bottom.mainWin.height : TAVOStyle.screenHeight
    }
    OverallTimeLine {
        id: timeline
        objectName: "overallTimeLine"
        anchors.bottom: parent.bottom
        width: bottom.width
        height: 0.12037037037 * TAVOStyle.screenHeight
        centralObject: bottom.centralObj
        undockedWindow: bottom.unDocked ? bottom.bottomPanelWindow : null
        keyEditor: bottom.keyeditor
        mainWin: bottom.mainWin
    }
}

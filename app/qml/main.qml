// The main window, as far as the controller and the viewport need it: the controller and the logger,
// the viewport with its redraw timer, the scene tree and the message line. The menus, panels and
// dialogs of the interface join it later.
import QtQuick
import QtQuick.Window
import ViewPort 1.0
import TAVOCentral 1.0
import TAVOLogger 1.0

Window {
    id: mainWindow
    width: Math.round(Screen.width * 0.75)
    height: Math.round(Screen.height * 0.75)
    visible: true
    title: "Posewright, Ver " + mainCentral.GetAppVersion()
    color: "#2b2b2e"

    property int menuHeight: 20
    property string lastMessage: ""
    property bool startupDone: false

    TAVOCentral {
        id: mainCentral
        onRendererInitialized: mainWindow.finishStartup()
        onUpdateViewportTimer: viewport.t = 1
        // An opened scene is shown as the start-up one is: every row expanded.
        onEndingLoad: mainCentral.ExpandAllTree()
    }

    TAVOLogger {
        id: mainLogger
        // One line is shown: the leading line break of a message is dropped.
        onSignal2log: (msg, flash) => { mainWindow.lastMessage = msg.replace(/^<br>/, "") }
    }

    // Once the renderer has drawn its first frame: the stored font size, the undo history, the
    // command-line file, and the splash goes away.
    function finishStartup() {
        if (startupDone)
            return
        startupDone = true
        var fontSize = mainCentral.GetConfig("FontSize")
        if (fontSize !== "NULL")
            mainCentral.SetFontSize(parseInt(fontSize))
        mainCentral.ReInitUndoRedo()
        mainCentral.ExpandAllTree()
        var argument = mainCentral.GetArgumentFileName()
        if (argument.toLowerCase().endsWith("pwz"))
            mainCentral.openFile(argument)
        mainCentral.SetArgumentFileName("")
        mainCentral.hideSplashScreen()
    }

    Rectangle {
        id: menuBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: mainWindow.menuHeight
        color: "#3c3c41"
        Text {
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            text: mainWindow.title
            color: "#d8d8d8"
            font.pixelSize: 12
        }
    }

    Rectangle {
        id: treePanel
        anchors { left: parent.left; top: menuBar.bottom; bottom: messageBar.top }
        width: 260
        color: "#323236"
        ListView {
            id: sceneTree
            anchors.fill: parent
            anchors.margins: 4
            clip: true
            model: standardItemModel
            delegate: Item {
                width: sceneTree.width
                height: model.hidden ? 0 : 20
                visible: !model.hidden
                Text {
                    anchors { left: parent.left; leftMargin: 6 + model.indentation * 14; verticalCenter: parent.verticalCenter }
                    text: (model.hasChildren ? (model.isExpanded ? "\u25be " : "\u25b8 ") : "  ") + model.display
                    color: model.isSelected ? "#ffd060" : "#e0e0e0"
                    font.pixelSize: 13
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: model.isExpanded = !model.isExpanded
                }
            }
        }
    }

    Item {
        id: viewportArea
        anchors { left: treePanel.right; right: parent.right; top: menuBar.bottom; bottom: messageBar.top }
        ViewPort {
            id: viewport
            anchors.fill: parent
            Component.onCompleted: viewport.setMenuHeight(mainWindow.menuHeight)
        }
        onWidthChanged: viewport.ViewPortResize()
        onHeightChanged: viewport.ViewPortResize()
    }

    Rectangle {
        id: messageBar
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 24
        color: "#3c3c41"
        Text {
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            textFormat: Text.RichText
            text: mainWindow.lastMessage
            color: "#d8d8d8"
            font.pixelSize: 12
        }
    }

    // The viewport is redrawn every 50 ms.
    Timer {
        interval: 50
        running: true
        repeat: true
        onTriggered: viewport.t = 1
    }

    // Quitting waits for a running job, closes the renderer and the scene, then leaves.
    onClosing: (close) => {
        mainCentral.closeAndExit()
        Qt.quit()
    }
}

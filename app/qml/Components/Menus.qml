// The window's menu bar: file commands, editing, creation, display and help. The shortcut texts are
// display text only; TAVOKeyboardHandler handles the keys.
import QtQuick
import QtQuick.Controls
import "CentralCall.js" as CentralCall

MenuBar {
    id: menuBar
    property color selectColor: TAVOStyle.selectColor
    property color unselectColor: TAVOStyle.unselectColor
    property color hoverColor: TAVOStyle.hoverColor
    property color textColor: TAVOStyle.textColor
    property color backgroundColor: TAVOStyle.backgroundColor
    property int fontPixelSize: 11
    property var helpToolBox: null
    property var aboutToolBox: null
    property var leftTools: null
    property var centralObject: null
    property var mainWin: null
    property real menuFontSize: TAVOStyle.fontPixelSize
    property real menuHeight: Math.max(fileMenu.itemsHeight, createMenu.itemsHeight)
    property alias checkForUpdateOnStartup: updateOnStartupItem
    property alias olderLayout: olderLayoutItem
    // The maker's web site; the help pages are paths under it.
    property string siteAddress: ""

    function leaveIKFK() {
        if (leftTools)
            leftTools.changeIKFKMode(false)
    }

    delegate: MenuBarItem {
        id: title
        contentItem: Text {
            text: title.text
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, menuBar.menuFontSize)
            opacity: enabled ? 1.0 : 0.3
            color: TAVOStyle.textColor
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            color: "transparent"
        }
        ControlFace {
            control: title.background
            faceLayer: menuFaces
            color: title.highlighted ? TAVOStyle.selectColor : TAVOStyle.backgroundColor
        }
    }
    // The titles' faces lie on the bar, before the titles (ControlFace). The bar's contents lie at its
    // origin, as its background does.
    background: Rectangle {
        color: TAVOStyle.backgroundColor
        FaceLayer {
            id: menuFaces
            origin: menuBar.contentItem
        }
    }

    TAVOMenu {
        id: fileMenu
        title: qsTr("File")
        Action { text: qsTr("New\t   Ctrl+N"); onTriggered: menuBar.mainWin.newSceneDialog.visible = true }
        Action { text: qsTr("Open\t   Ctrl+O"); onTriggered: { menuBar.leaveIKFK(); CentralCall.invoke(menuBar.centralObject, "openFile") } }
        Action { text: qsTr("Save\t   Ctrl+S"); onTriggered: { menuBar.leaveIKFK(); CentralCall.invoke(menuBar.centralObject, "saveFile") } }
        Action { text: qsTr("Save As.."); onTriggered: { menuBar.leaveIKFK(); CentralCall.invoke(menuBar.centralObject, "saveFileAs") } }
        MenuSeparator {}
        Action { text: qsTr("Import\t   Ctrl+I"); onTriggered: { menuBar.leaveIKFK(); menuBar.mainWin.importFunc() } }
        Action { text: qsTr("Export\t   Ctrl+E"); onTriggered: { menuBar.leaveIKFK(); menuBar.mainWin.exportFunc() } }
        MenuSeparator {}
        Action { text: qsTr("Quit\t   Ctrl+Q"); onTriggered: { menuBar.leaveIKFK(); menuBar.mainWin.close() } }
    }
    TAVOMenu {
        id: editMenu
        title: qsTr("Edit")
        Action { text: qsTr("Undo\t   Ctrl+Z"); onTriggered: CentralCall.invoke(menuBar.centralObject, "Undo") }
        Action { text: qsTr("Redo\t   Ctrl+Y"); onTriggered: CentralCall.invoke(menuBar.centralObject, "Redo") }
        MenuSeparator {}
        Action { text: qsTr("Cut\t   Ctrl+X"); onTriggered: CentralCall.invoke(menuBar.centralObject, "Copy", true) }
        Action { text: qsTr("Copy\t   Ctrl+C"); onTriggered: CentralCall.invoke(menuBar.centralObject, "Copy") }
        Action { text: qsTr("Paste\t   Ctrl+V"); onTriggered: CentralCall.invoke(menuBar.centralObject, "Paste") }
        MenuSeparator {}
        Action { text: qsTr("Delete\t   Del"); onTriggered: menuBar.mainWin.delObject() }
    }
    TAVOMenu {
        id: createMenu
        title: qsTr("Create")
        Action { text: qsTr("Light"); onTriggered: CentralCall.invoke(menuBar.centralObject, "AddLight") }
        Action { text: qsTr("IK Effector\t\t Y"); onTriggered: CentralCall.invoke(menuBar.centralObject, "CreateEffector") }
        Action {
            text: qsTr("Joint\t\t J")
            onTriggered: menuBar.leftTools.changeCreateJointMode(!CentralCall.invoke(menuBar.centralObject, "getJointCreatingMode"))
        }
        Action {
            text: qsTr("Transform")
            onTriggered: menuBar.leftTools.changeCreateTransMode(!CentralCall.invoke(menuBar.centralObject, "getTransformCreatingMode"))
        }
        MenuSeparator {}
        Action { text: qsTr("Media Overlay"); onTriggered: CentralCall.invoke(menuBar.centralObject, "CreateImageOverlay") }
        Action { text: qsTr("Preferred Posture"); onTriggered: CentralCall.invoke(menuBar.centralObject, "createOrUpdateRefPos", 0) }
        Action { text: qsTr("Joint Trajectory\t T"); onTriggered: CentralCall.invoke(menuBar.centralObject, "ShowSelectedTrajectories") }
        MenuSeparator {}
        Action { text: qsTr("Key\t\t K"); onTriggered: CentralCall.invoke(menuBar.centralObject, "createKeyForSelected") }
        Action {
            text: qsTr("Paint Weights\t D")
            onTriggered: menuBar.leftTools.changeWeightPaintMode(!CentralCall.invoke(menuBar.centralObject, "getWeightPaintMode"))
        }
    }
    TAVOMenu {
        id: displayMenu
        title: qsTr("Display")
        checkGlyphs: true
        Action { text: qsTr("Fit Scene to Frame\t   A"); onTriggered: CentralCall.invoke(menuBar.centralObject, "frameSelection") }
        Action { text: qsTr("Perform Mirroring\t   Ctrl+M"); onTriggered: CentralCall.invoke(menuBar.centralObject, "PerformMirroring") }
        Action { text: qsTr("Reset Pose(s)\t   Ctrl+R"); onTriggered: CentralCall.invoke(menuBar.centralObject, "resetRestPoses") }
        Action { text: qsTr("Set Reset Pose(s)\t   Ctrl+Shift+R"); onTriggered: CentralCall.invoke(menuBar.centralObject, "saveRestPoses", true) }
        MenuSeparator {}
        Action {
            id: olderLayoutItem
            text: qsTr("Pen-Tablet Button Layout")
            checkable: true
            checked: false
            onTriggered: {
                TAVOStyle.olderButtonLayout = checked
                if (checked) {
                    CentralCall.invoke(menuBar.centralObject, "SetConfig", "PenTabletButtonLayout", "1")
                    CentralCall.invoke(menuBar.centralObject, "logMsg", "<br> <span style = 'color:orange'>Changed to Pen-Tablet button layout</span>", true)
                } else {
                    CentralCall.invoke(menuBar.centralObject, "SetConfig", "PenTabletButtonLayout", "0")
                    CentralCall.invoke(menuBar.centralObject, "logMsg", "<br> <span style = 'color:green'>Changed to Standard button layout</span>", true)
                }
            }
        }
    }
    TAVOMenu {
        id: helpMenu
        title: qsTr("Help")
        checkGlyphs: true
        minPadding: 15
        Action {
            text: qsTr("Keyboard Shortcuts\t   F1")
            onTriggered: if (menuBar.helpToolBox) menuBar.helpToolBox.visible = !menuBar.helpToolBox.visible
        }
        Action {
            text: qsTr("Online Documentation...")
            onTriggered: CentralCall.invoke(menuBar.centralObject, "gotoURL", menuBar.siteAddress + "/knowledge-base/")
        }
        Action {
            text: qsTr("Online Tutorials...")
            onTriggered: CentralCall.invoke(menuBar.centralObject, "gotoURL", menuBar.siteAddress + "/knowledge-base/category/turotials/")
        }
        Action {
            text: qsTr("Show Log file...")
            onTriggered: CentralCall.invoke(menuBar.centralObject, "gotoURL", CentralCall.invoke(menuBar.centralObject, "GetLogFilePath"))
        }
        Action { text: qsTr("Show Startup Tips Dialog"); onTriggered: menuBar.mainWin.startupTips.visible = true }
        MenuSeparator {}
        Action { text: qsTr("Check for Updates..."); onTriggered: menuBar.mainWin.checkUpdate(1) }
        Action {
            id: updateOnStartupItem
            text: qsTr("Check for Updates on Startup")
            checkable: true
            checked: true
            onTriggered: {
                if (checked) {
                    CentralCall.invoke(menuBar.centralObject, "SetConfig", "CheckForUpdateOnStartup", "1")
                    CentralCall.invoke(menuBar.centralObject, "logMsg", "<br> <span style = 'color:green'>Enabled : Checking for updates on startup</span>", true)
                } else {
                    CentralCall.invoke(menuBar.centralObject, "SetConfig", "CheckForUpdateOnStartup", "0")
                    CentralCall.invoke(menuBar.centralObject, "logMsg", "<br> <span style = 'color:orange'>Disabled : Checking for updates on startup</span>", true)
                }
            }
        }
        MenuSeparator {}
        Action {
            text: qsTr("About Posewright")
            onTriggered: if (menuBar.aboutToolBox) menuBar.aboutToolBox.visible = !menuBar.aboutToolBox.visible
        }
    }
}

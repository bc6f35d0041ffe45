// The right-hand column of collapsible panels; it can be hidden with its tab and undocked into a
// window of its own.
import QtQuick
import QtQuick.Controls

Item {
    id: right
    property var centralObject: null
    property var sgAllSettingsNodes: []
    property var sgMirroringNodes: []
    property var allSGIKHandlers: []
    property var allSGSketches: []
    property var selectedSGJoints: []
    property var selectedSGIKEffectors: []
    property var selectedSGLights: []
    property var selectedSGTransforms: []
    property var allSGRefPos: []
    property var allSGTrajectories: []
    property var allSGRetargeters: []
    signal animationDialogRequested()
    property var allSGObjects: []
    property var leftToolBoxIn: null
    property var bottomPanelIn: null
    property var dockedParent: null
    property var undockedParent: null
    property var rightSetWindow: null
    property var treeViewDockedParent: null
    property var treeViewUndockedParent: null
    property var treeViewWindow: null
    property bool unDocked: false
    property alias rightsettings: column
    property alias treeViewSettings: treeSettings
    property alias rightsettingsbutton: tab
    property alias guiSettings: generalSettings
    property alias panels: panelColumn
    readonly property real tabWidth: 0.0078125 * TAVOStyle.screenWidth
    // The column's width; the user drags it at the column's left edge while docked.
    property real panelWidth: 0.13197916666 * TAVOStyle.screenWidth
    readonly property real minPanelWidth: 0.08 * TAVOStyle.screenWidth
    readonly property real maxPanelWidth: 0.4 * TAVOStyle.screenWidth

    width: tabWidth + (column.visible ? panelWidth : 0)

    function updateValues() {
        generalSettings.updateValues()
        for (var i = 0; i < panelColumn.children.length; ++i) {
            var panel = panelColumn.children[i]
            // The object panel refills its object list from the new selection.
            if (panel.content === objectSettings)
                objectSettings.updateAllValues()
            else if (panel.content && panel.content !== generalSettings && panel.content.updateValues)
                panel.content.updateValues()
        }
    }
    function updateValuesOnly() {
        objectSettings.updateValues()
    }
    function setAllPanelExpand(val) {
        for (var i = 0; i < panelColumn.children.length; ++i) {
            var panel = panelColumn.children[i]
            if (panel.expanded !== undefined && panel.expanded !== val)
                panel.toggle()
        }
    }
    function resetoptions() {
        retargetSettings.resetOptions()
        riggingSettings.resetOptions()
    }
    function propColorChange() {
        for (var i = 0; i < panelColumn.children.length; ++i) {
            var panel = panelColumn.children[i]
            if (panel.selectColor !== undefined)
                panel.selectColor = TAVOStyle.selectColor
        }
        if (leftToolBoxIn)
            leftToolBoxIn.propColorChange()
        if (bottomPanelIn)
            bottomPanelIn.changingColor()
    }

    states: [
        State {
            name: "docked"
            ParentChange { target: right; parent: right.dockedParent }
        },
        State {
            name: "undocked"
            ParentChange { target: right; parent: right.undockedParent; x: 0; y: 0 }
        }
    ]

    // Behind the tab, and down over the bottom panel's button row that the viewport reaches into, so
    // that no window black shows beside them. The column draws its own background above it (the
    // window's samples are not filled twice where it stands).
    readonly property real backgroundBelow: (!right.unDocked && right.bottomPanelIn && !right.bottomPanelIn.unDocked)
                                            ? right.bottomPanelIn.keyeditorButton.height + 2 : 0
    Rectangle {
        width: column.visible ? column.x : right.width
        height: right.height + right.backgroundBelow
        color: TAVOStyle.unselectColorSolid
    }
    Rectangle {
        x: column.x
        y: right.height
        width: right.width - x
        height: right.backgroundBelow
        visible: column.visible
        color: TAVOStyle.unselectColorSolid
    }

    // The vertical "Settings" tab: shows or hides the column.
    Rectangle {
        id: tab
        width: right.tabWidth
        height: right.height * 0.2
        anchors.verticalCenter: parent.verticalCenter
        color: TAVOStyle.selectColor
        radius: TAVOStyle.radfac
        Text {
            anchors.centerIn: parent
            rotation: -90
            text: "Settings"
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSizeSmall)
        }
        // Docked, a click shows or hides the column; undocked, dragging the tab moves the window.
        MouseArea {
            id: tabArea
            objectName: "settingsTabArea"
            anchors.fill: parent
            property point pressedAt
            property point windowAt
            onPressed: (mouse) => {
                pressedAt = mapToGlobal(mouse.x, mouse.y)
                if (right.rightSetWindow)
                    windowAt = Qt.point(right.rightSetWindow.x, right.rightSetWindow.y)
            }
            onPositionChanged: (mouse) => {
                if (!right.unDocked || !right.rightSetWindow)
                    return
                var now = mapToGlobal(mouse.x, mouse.y)
                right.rightSetWindow.x = windowAt.x + now.x - pressedAt.x
                right.rightSetWindow.y = windowAt.y + now.y - pressedAt.y
            }
            onClicked: if (!right.unDocked) column.visible = !column.visible
        }
    }

    Rectangle {
        id: column
        x: right.tabWidth
        width: right.panelWidth
        height: right.height
        color: TAVOStyle.unselectColorSolid
        FontPushButton {
            id: dockButton
            anchors.right: parent.right
            anchors.rightMargin: 2
            y: 2
            fontPixelSize: 16
            // As large as its glyph.
            width: fontPixelSize * screenWidth / 1920
            height: width
            iconUnicode: "\uf3c5"
            toolTip: right.unDocked ? "Dock" : "Undock"
            rotationAngle: right.unDocked ? 90 : 0
            onClicked: {
                right.unDocked = !right.unDocked
                if (right.rightSetWindow)
                    right.rightSetWindow.visible = right.unDocked
                right.state = right.unDocked ? "undocked" : "docked"
            }
        }
        // Docked: the left edge drags the column's width (the column grows to the left).
        MouseArea {
            id: widthStrip
            objectName: "settingsWidthStrip"
            visible: !right.unDocked
            width: 0.003 * TAVOStyle.screenWidth
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            z: 1
            cursorShape: Qt.SizeHorCursor
            property real pressedAtX: 0
            property real widthAtPress: 0
            onPressed: (mouse) => {
                pressedAtX = mapToItem(null, mouse.x, 0).x
                widthAtPress = right.panelWidth
            }
            onPositionChanged: (mouse) => {
                var moved = mapToItem(null, mouse.x, 0).x - pressedAtX
                right.panelWidth = Math.max(right.minPanelWidth, Math.min(right.maxPanelWidth, widthAtPress - moved))
            }
        }
        Flickable {
            id: flick
            anchors.fill: parent
            anchors.topMargin: dockButton.height + 4
            contentHeight: panelColumn.height
            clip: true
            ScrollBar.vertical: ScrollBar { id: scrollBar }
            WheelHandler {
                onWheel: (event) => {
                    var step = scrollBar.size / 2 * (event.angleDelta.y > 0 ? -1 : 1)
                    scrollBar.position = Math.max(0, Math.min(1 - scrollBar.size, scrollBar.position + step))
                }
            }
            Column {
                id: panelColumn
                width: flick.width
                spacing: 2
                PanelItem {
                    id: guiPanel
                    fontPixelSize: TAVOStyle.fontPixelSize
                    view: flick
                    title: "GUI Settings"
                    width: panelColumn.width
                    property var content: generalSettings
                    contentHeight: generalSettings.height
                    expanded: false
                    GeneralSettings {
                        id: generalSettings
                        width: guiPanel.width
                        centralObject: right.centralObject
                        sgAllSettingsNodes: right.sgAllSettingsNodes
                        sgMirroringNodes: right.sgMirroringNodes
                        rightSettings: right
                    }
                }
                PanelItem {
                    fontPixelSize: TAVOStyle.fontPixelSize
                    view: flick
                    title: "Sketch Settings"; width: panelColumn.width; expanded: false
                    property var content: sketchSettings
                    keepsStateOnResize: true
                    contentHeight: sketchSettings.height
                    SketchSettings {
                        id: sketchSettings; width: panelColumn.width; centralObject: right.centralObject
                        sgSketches: right.allSGSketches
                    }
                }
                PanelItem {
                    fontPixelSize: TAVOStyle.fontPixelSize
                    view: flick
                    title: "IK Settings"; width: panelColumn.width; expanded: false
                    property var content: ikSettings
                    contentHeight: ikSettings.height
                    IKSettings { id: ikSettings; width: panelColumn.width; centralObject: right.centralObject; sgIKHandlers: right.allSGIKHandlers }
                }
                PanelItem {
                    fontPixelSize: TAVOStyle.fontPixelSize
                    view: flick
                    title: "Object Properties"; width: panelColumn.width; expanded: false
                    property var content: objectSettings
                    keepsStateOnResize: true
                    contentHeight: objectSettings.height
                    ObjectSettings {
                        id: objectSettings; width: panelColumn.width; centralObject: right.centralObject
                        allSGObjects: right.allSGObjects
                    }
                }
                PanelItem {
                    fontPixelSize: TAVOStyle.fontPixelSize
                    view: flick
                    title: "Trajectory Editing"; width: panelColumn.width; expanded: false
                    property var content: motionSettings
                    contentHeight: motionSettings.height
                    MotionEditingSettings {
                        id: motionSettings; width: panelColumn.width; centralObject: right.centralObject
                        sgIKHandlers: right.allSGIKHandlers; sgTrajectories: right.allSGTrajectories
                        sgAllSettingsNodes: right.sgAllSettingsNodes
                    }
                }
                PanelItem {
                    fontPixelSize: TAVOStyle.fontPixelSize
                    view: flick
                    title: "Retargeting"; width: panelColumn.width; expanded: false
                    property var content: retargetSettings
                    contentHeight: retargetSettings.height
                    RetargetSettings {
                        id: retargetSettings; width: panelColumn.width; centralObject: right.centralObject
                        allSGRetargeters: right.allSGRetargeters
                        onAnimationDialogRequested: right.animationDialogRequested()
                    }
                }
                PanelItem {
                    fontPixelSize: TAVOStyle.fontPixelSize
                    view: flick
                    title: "Rigging"; width: panelColumn.width; expanded: false
                    property var content: riggingSettings
                    contentHeight: riggingSettings.height
                    RiggingSettings {
                        id: riggingSettings; width: panelColumn.width
                        centralObject: right.centralObject; leftToolBox: right.leftToolBoxIn
                    }
                }
                PanelItem {
                    id: treePanel
                    fontPixelSize: TAVOStyle.fontPixelSize
                    view: flick
                    title: "Tree View"
                    width: panelColumn.width
                    expanded: false
                    visible: !treeSettings.unDocked
                    contentHeight: 0.45 * TAVOStyle.screenHeight
                    Item {
                        id: treeHolder
                        width: treePanel.width
                        height: treePanel.contentHeight
                        TreeViewSettings {
                            id: treeSettings
                            centralObject: right.centralObject
                            dockedParent: treeHolder
                            undockedParent: right.treeViewUndockedParent
                            treeViewWindow: right.treeViewWindow
                        }
                    }
                }
            }
        }
    }
}

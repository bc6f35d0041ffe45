// The tool bar along the left edge of the main window: the viewport tools (pointer, sketching,
// move, rotate, scale), the gizmo modes, the three exclusive modes (weight painting, joint creation,
// transform creation) and one-click posing, key and creation commands. Two button sets exist; the
// pen-tablet one is shown while TAVOStyle.olderButtonLayout is set. Every command goes through
// CentralCall.invoke, so a command not built yet does nothing. Holding a button with alternatives for
// 300 ms opens their tray; choosing one swaps it in and runs it.
import QtQuick
import QtQuick.Controls
import "CentralCall.js" as CentralCall

Item {
    id: root
    property bool ikfkmode: false
    property bool gizmoLock: false
    property bool weightpaintmode: false
    property bool createjointmode: false
    property bool createtransmode: false
    property bool unDocked: false
    property bool anyMenuOpen: false
    // The tool box reacts to its tab and pin only once the main window is initialised.
    property bool appInitialized: false
    property color imageSelectColor: "white"
    // Colour of the chosen tool (changeOptionTo).
    property color toolColor: "white"
    property var mainRadioGroup: selectionRadioGroup
    property alias selectionRadioGroup: selectionRadioGroup
    property Item pointerOption: pointerButton
    property Item moveOption: moveButton
    property Item rotateOption: rotateButton
    property Item scaleOption: scaleButton
    property Item sketchOption: sketchButton
    property alias weightPaintButton: weightPaintButton
    property alias toolColumn: column
    property alias lefttoolbox: root
    property var centralObject: null
    property var dockedParent: null
    property var undockedParent: null
    property var leftBoxWindow: null
    property var keyboardHandler: null
    property var rightSettings: null
    property var bottomPanel: null
    readonly property real tabWidth: 0.0078125 * TAVOStyle.screenWidth
    readonly property real columnWidth: 0.04508333333 * TAVOStyle.screenWidth
    readonly property real buttonSize: columnWidth / 2
    readonly property color modeColor: "darkorange"

    width: tabWidth + (column.visible ? columnWidth : 0)
    height: parent ? parent.height : 0

    function invoke(name, ...args) {
        return CentralCall.invoke(centralObject, name, ...args)
    }

    // ---- Mode functions (also the keyboard handler's and the main window's) ----
    function changeIKFKMode(val) {
        ikfkmode = val
        invoke("setIKFKGizmoMode", val)
    }
    function changeWeightPaintMode(val) {
        if (val) {
            switchOffCreation(true)
            switchOffCreation(false)
        }
        if (invoke("setWeightPaintMode", val) === true)
            weightpaintmode = val
    }
    function changeCreateJointMode(val) {
        if (val) {
            switchOffWeightPainting()
            switchOffCreation(false)
        }
        invoke("SetCreateJoints", val)
        createjointmode = val
    }
    function changeCreateTransMode(val) {
        if (val) {
            switchOffCreation(true)
            switchOffWeightPainting()
        }
        invoke("SetCreateTrans", val)
        createtransmode = val
    }
    // Only a mode that is on is switched off for another: switching joint creation off deselects
    // every joint, which would take the joint to paint.
    function switchOffCreation(joints) {
        if (joints && (createjointmode || invoke("getJointCreatingMode") === true))
            changeCreateJointMode(false)
        else if (!joints && (createtransmode || invoke("getTransformCreatingMode") === true))
            changeCreateTransMode(false)
    }
    function switchOffWeightPainting() {
        if (weightpaintmode || invoke("getWeightPaintMode") === true)
            changeWeightPaintMode(false)
    }
    function changeGizmoLock(val) {
        gizmoLock = val
        invoke("setBothTempEffectors", val)
    }
    // Option 0 "Create / Set Static Preferred posture", 1 "Create / Update Updating Preferred
    // posture", 2 "Do not use Preferred posture".
    function changeRefPosMode(option) {
        invoke("createOrUpdateRefPos", option === 2 ? 0 : (option === 1 ? 2 : 1))
    }
    function changeOptionTo(option, colour) {
        if (!option)
            return
        toolColor = colour
        selectionRadioGroup.selected = option
        option.choose()
    }
    function updateWeightPaintIcon() {
        weightPaintButton.enabled = invoke("GetComputeShaderLinked") === true
    }
    function propColorChange() {
        for (var i = 0; i < buttons.children.length; ++i)
            if (buttons.children[i].changingColor)
                buttons.children[i].changingColor()
    }

    PushRadioGroup {
        id: selectionRadioGroup
    }

    states: [
        State {
            name: "docked"
            ParentChange { target: root; parent: root.dockedParent }
        },
        State {
            name: "undocked"
            ParentChange { target: root; parent: root.undockedParent; x: 0; y: 0 }
        }
    ]

    // A bar button: its calls run on a click (or the chosen tray option); a mode button shows dark
    // orange while its mode is on.
    component BarButton: FontPushButton {
        property bool modeOn: false
        property bool defaultSet: true
        property bool penSet: true
        visible: TAVOStyle.olderButtonLayout ? penSet : defaultSet
        width: root.buttonSize
        height: root.buttonSize
        fontPixelSize: 20
        xoffset: (width - fontPixelSize * screenWidth / 1920) / 2
        selectColor: modeOn ? root.modeColor : TAVOStyle.selectColor
        onSelectColorChanged: changingColor()
        // An open tray reaches past the column, over the later buttons.
        onMenuOpened: {
            z = 10
            root.anyMenuOpen = true
        }
        onMenuClosed: {
            z = 0
            root.anyMenuOpen = false
        }
        onClicked: if (funcSelected && funcSelected.length > 0) funcSelected[0]()
        onMenuClicked: if (funcSelected && funcSelected.length > 0) funcSelected[0]()
    }
    // A tool of the selection group: the chosen one in white (or the colour it was chosen with),
    // move and rotate in dark orange while the FK gizmo mode is on.
    component ToolButton: BarButton {
        id: tool
        property var calls: function() {}
        property bool fkColoured: false
        radioGroup: selectionRadioGroup
        selectColor: selectionRadioGroup.selected === tool ? root.toolColor
                   : (fkColoured && root.ikfkmode ? root.modeColor : TAVOStyle.selectColor)
        function choose() { calls() }
        onClicked: {
            root.toolColor = "white"
            choose()
        }
    }

    // Behind the tab's strip; the column draws its own background (the window's samples are not
    // filled twice where it stands).
    Rectangle {
        x: column.visible ? column.width : 0
        width: root.width - x
        height: root.height
        color: TAVOStyle.unselectColorSolid
    }

    Rectangle {
        id: column
        width: root.columnWidth
        height: root.height
        color: TAVOStyle.unselectColorSolid
        FontPushButton {
            id: pinButton
            objectName: "toolBarPin"
            x: (parent.width - width) / 2
            y: 2
            fontPixelSize: 16
            width: fontPixelSize * screenWidth / 1920
            height: width
            iconUnicode: "\uf3c5"
            toolTip: root.unDocked ? "Dock" : "Undock"
            rotationAngle: root.unDocked ? 90 : 0
            onClicked: {
                if (!root.appInitialized)
                    return
                root.unDocked = !root.unDocked
                if (root.leftBoxWindow)
                    root.leftBoxWindow.visible = root.unDocked
                root.state = root.unDocked ? "undocked" : "docked"
            }
        }
        Flickable {
            anchors.top: pinButton.bottom
            anchors.topMargin: 4
            anchors.bottom: parent.bottom
            width: parent.width
            contentHeight: buttons.height
            clip: !root.anyMenuOpen
            Flow {
                id: buttons
                objectName: "toolBarButtons"
                width: parent.width

                ToolButton {
                    id: pointerButton
                    objectName: "pointerOption"
                    iconUnicode: "\uf245"
                    toolTip: "Pointer (Q)"
                    calls: function() { root.invoke("setSketchMode", false); root.invoke("setSelectionMode", 0) }
                }
                ToolButton {
                    id: sketchButton
                    objectName: "sketchOption"
                    iconUnicode: "\uf040"
                    toolTip: "Sketching (hold S)"
                    calls: function() { root.invoke("setSelectionMode", 0); root.invoke("setSketchMode", true) }
                }
                ToolButton {
                    id: moveButton
                    objectName: "moveOption"
                    iconUnicode: "\uf047"
                    toolTip: "Move (W)"
                    fkColoured: true
                    calls: function() { root.invoke("setSketchMode", false); root.invoke("setSelectionMode", 1) }
                }
                ToolButton {
                    id: rotateButton
                    objectName: "rotateOption"
                    iconUnicode: "\uf021"
                    toolTip: "Rotate (E)"
                    fkColoured: true
                    calls: function() { root.invoke("setSketchMode", false); root.invoke("setSelectionMode", 2) }
                }
                ToolButton {
                    id: scaleButton
                    objectName: "scaleOption"
                    iconUnicode: "\uf065"
                    toolTip: "Scale (R)"
                    penSet: false
                    calls: function() { root.invoke("setSketchMode", false); root.invoke("setSelectionMode", 8) }
                }
                BarButton {
                    iconUnicode: "\uf0e2"
                    toolTip: "Undo (Crtl+Z)"
                    defaultSet: false
                    funcSelected: [function() { root.invoke("Undo") }]
                }
                BarButton {
                    iconUnicode: "\uf01e"
                    toolTip: "Redo (Crtl+Y)"
                    defaultSet: false
                    funcSelected: [function() { root.invoke("Redo") }]
                }
                BarButton {
                    iconUnicode: "\uf0ec"
                    toolTip: "Switch IK/FK (Crtl)"
                    modeOn: root.ikfkmode
                    funcSelected: [function() { root.changeIKFKMode(!root.ikfkmode) }]
                }
                BarButton {
                    iconUnicode: "\uf0ac"
                    toolTip: "Local/Global Gizmo (L)"
                    modeOn: root.centralObject ? root.centralObject.globallocalspace === true : false
                    funcSelected: [function() {
                        if (root.centralObject)
                            root.invoke("changeLocalGlobal", !root.centralObject.globallocalspace)
                    }]
                }
                BarButton {
                    iconUnicode: "\uf023"
                    toolTip: "Lock/Unlock IK Gizmos (CapsLock)"
                    modeOn: root.gizmoLock
                    funcSelected: [function() { root.changeGizmoLock(!root.gizmoLock) }]
                }
                BarButton {
                    iconUnicode: "\uf05b"
                    toolTip: "Frame All/Selected (A)"
                    funcSelected: [function() { root.invoke("frameSelection") }]
                }
                BarButton {
                    iconUnicode: "\uf06e"
                    toolTip: "Toggle Visibility (X)"
                    penSet: false
                    funcSelected: [function() { root.invoke("ToggleShowHide", "") }]
                }
                BarButton {
                    iconUnicode: "\uf1da"
                    toolTip: "Reset Poses (Crtl + R)"
                    funcSelected: [function() { root.invoke("resetRestPoses") }]
                }
                BarButton {
                    objectName: "refPosButton"
                    iconUnicode: "\uf183"
                    toolTip: "Create / Set Static Preferred posture"
                    // The alternatives are kept but their tray is not offered.
                    pieUnicodes: ["\uf21d", "\uf235"]
                    toolTips: ["Create / Update Updating Preferred posture", "Do not use Preferred posture"]
                    funcSelected: [function() { root.changeRefPosMode(0) }, function() { root.changeRefPosMode(1) },
                                   function() { root.changeRefPosMode(2) }]
                }
                BarButton {
                    id: weightPaintButton
                    objectName: "weightPaintButton"
                    iconUnicode: "\uf1fc"
                    toolTip: "Weight Paint (D)"
                    penSet: false
                    modeOn: root.weightpaintmode
                    funcSelected: [function() { root.changeWeightPaintMode(!root.weightpaintmode) }]
                }
                BarButton {
                    iconUnicode: "\uf0fe"
                    toolTip: "Increment IK Participation (F)"
                    funcSelected: [function() { root.invoke("IncreaseRecuitment") }]
                }
                BarButton {
                    iconUnicode: "\uf146"
                    toolTip: "Decrement IK Participation (G)"
                    funcSelected: [function() { root.invoke("DecreaseRecuitment") }]
                }
                BarButton {
                    iconUnicode: "\uf148"
                    toolTip: "IK Select up to Root"
                    defaultSet: false
                    funcSelected: [function() { root.invoke("RecUpto", false) }]
                }
                BarButton {
                    iconUnicode: "\uf126"
                    toolTip: "IK Select up to Split"
                    defaultSet: false
                    funcSelected: [function() { root.invoke("RecUpto", true) }]
                }
                BarButton {
                    iconUnicode: "\uf055"
                    toolTip: "Increment IK Pinning (C)"
                    funcSelected: [function() { root.invoke("IncreasePinnedRecuitment") }]
                }
                BarButton {
                    iconUnicode: "\uf056"
                    toolTip: "Decrement IK Pinning (V)"
                    funcSelected: [function() { root.invoke("DecreasePinnedRecuitment") }]
                }
                BarButton {
                    iconUnicode: "\uf149"
                    toolTip: "Pin down to Leaf"
                    defaultSet: false
                    funcSelected: [function() { root.invoke("PinUpto", false) }]
                }
                BarButton {
                    iconUnicode: "\uf0e8"
                    toolTip: "Pin down to Split"
                    defaultSet: false
                    funcSelected: [function() { root.invoke("PinUpto", true) }]
                }
                BarButton {
                    iconUnicode: "\uf111"
                    toolTip: "Rot only joint"
                    defaultSet: false
                    usePieMenu: true
                    pieUnicodes: ["\uf192"]
                    toolTips: ["Rot and Trans joint"]
                    funcSelected: [function() { root.invoke("SetJointAnatomicalType", 0) },
                                   function() { root.invoke("SetJointAnatomicalType", 1) }]
                }
                BarButton {
                    iconUnicode: "\uf08d"
                    toolTip: "Both translate and rotate pinning"
                    defaultSet: false
                    usePieMenu: true
                    pieUnicodes: ["\uf0b2", "\uf01e", "\uf05e"]
                    toolTips: ["Translate only pinning", "Rotate only pinning", "No pinning"]
                    funcSelected: [function() { root.invoke("setPinningMode", "Both", "*") },
                                   function() { root.invoke("setPinningMode", "Trans", "*") },
                                   function() { root.invoke("setPinningMode", "Rot", "*") },
                                   function() { root.invoke("setPinningMode", "None", "*") }]
                }
                BarButton {
                    iconUnicode: "\uf201"
                    toolTip: "Show Joint Trajectory (T)"
                    funcSelected: [function() { root.invoke("ShowSelectedTrajectories") }]
                }
                BarButton {
                    iconUnicode: "\uf07e"
                    toolTip: "Mirror Selected Chain (Crtl+M)"
                    funcSelected: [function() { root.invoke("PerformMirroring") }]
                }
                BarButton {
                    iconUnicode: "\uf10c"
                    toolTip: "Create new Joint/Bone (J)"
                    modeOn: root.createjointmode
                    funcSelected: [function() { root.changeCreateJointMode(!root.createjointmode) }]
                }
                BarButton {
                    iconUnicode: "\uf140"
                    toolTip: "Add Effector (Y)"
                    funcSelected: [function() { root.invoke("CreateEffector") }]
                }
                BarButton {
                    iconUnicode: "\uf0c1"
                    toolTip: "Sticky/NonSticky Effector"
                    defaultSet: false
                    funcSelected: [function() { root.invoke("toggleIKEffectorNonSticky") }]
                }
                BarButton {
                    iconUnicode: "\uf0b2"
                    toolTip: "Change effector to Both"
                    defaultSet: false
                    usePieMenu: true
                    pieUnicodes: ["\uf047", "\uf021"]
                    toolTips: ["Change effector to Translate", "Change effector to Rotate"]
                    funcSelected: [function() { root.invoke("setIKEffectorType", "Both") },
                                   function() { root.invoke("setIKEffectorType", "Translate") },
                                   function() { root.invoke("setIKEffectorType", "Rotate") }]
                }
                BarButton {
                    iconUnicode: "\uf084"
                    toolTip: "Create a key (K)"
                    penSet: false
                    funcSelected: [function() { root.invoke("createKeyForSelected") }]
                }
                BarButton {
                    iconUnicode: "\uf03e"
                    toolTip: "Create a media overlay"
                    penSet: false
                    funcSelected: [function() { root.invoke("CreateImageOverlay") }]
                }
                BarButton {
                    iconUnicode: "\uf0eb"
                    toolTip: "Create a new Light"
                    penSet: false
                    funcSelected: [function() { root.invoke("AddLight") }]
                }
                BarButton {
                    iconUnicode: "\uf1b2"
                    toolTip: "Create New Transform"
                    penSet: false
                    modeOn: root.createtransmode
                    funcSelected: [function() { root.changeCreateTransMode(!root.createtransmode) }]
                }
                BarButton {
                    iconUnicode: "\uf1f8"
                    toolTip: "Delete Selection (del)"
                    penSet: false
                    funcSelected: [function() { root.invoke("DeleteObject") }]
                }
            }
        }
    }

    // The vertical "Tool Bar" tab: shows or hides the column.
    Rectangle {
        id: tab
        objectName: "toolBarTab"
        x: column.visible ? root.columnWidth : 0
        width: root.tabWidth
        height: root.height * 0.2
        anchors.verticalCenter: parent.verticalCenter
        color: TAVOStyle.selectColor
        radius: TAVOStyle.radfac
        Text {
            anchors.centerIn: parent
            rotation: -90
            text: "Tool Bar"
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSizeSmall)
        }
        MouseArea {
            anchors.fill: parent
            onClicked: if (root.appInitialized && !root.unDocked) column.visible = !column.visible
        }
    }
}

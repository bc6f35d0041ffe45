// The window's keyboard: key presses and releases become controller commands and tool switches.
// The rows are tested one after another; one event may trigger several of them. "once" rows skip
// auto-repeated presses.
import QtQuick
import "CentralCall.js" as CentralCall

Item {
    id: handler
    property var mainWin: null
    property var openglMouseArea: null
    property var centralObject: null
    property bool shiftkey: false
    property bool altkey: false
    property bool controlkey: false
    property var helpToolBox: null
    property var leftTools: null
    property var prevSelection: null
    property bool prevIKFKMode: false
    property var appMenu: null
    // The key editor's soft-selection slider, whose override colour the file commands reset.
    property var softSlider: null

    anchors.fill: parent
    focus: true

    // Calls the controller's command through the one guard: a missing command is skipped
    // (undefined), so it does not stop the rest of the key's rows.
    function invoke(name, ...args) {
        return CentralCall.invoke(centralObject, name, ...args)
    }
    function tool(option) {
        leftTools.changeOptionTo(option, "white")
    }
    // The file commands leave IK/FK mode and reset the soft slider's colour first.
    function leaveEditing() {
        leftTools.changeIKFKMode(false)
        if (softSlider)
            softSlider.useOverrideColor = false
    }

    Keys.onPressed: (event) => {
        const c = centralObject
        const once = !event.isAutoRepeat
        const ctrl = (event.modifiers & Qt.ControlModifier) !== 0
        const shift = (event.modifiers & Qt.ShiftModifier) !== 0
        const key = event.key

        if (key === Qt.Key_Shift) {
            if (!invoke("getWeightPaintMode")) {
                forceActiveFocus()
                invoke("setMultipleSelection", true)
                shiftkey = true
            }
            event.accepted = true
        }
        if (key === Qt.Key_Alt) {
            forceActiveFocus()
            altkey = true
            event.accepted = true
        }
        if (key === Qt.Key_Control) {
            controlkey = true
            if (once) {
                prevIKFKMode = leftTools.ikfkmode
                forceActiveFocus()
                leftTools.changeIKFKMode(true)
                invoke("SetAddTrajCP", true)
            }
            event.accepted = true
        }
        if (key === Qt.Key_CapsLock) {
            leftTools.changeGizmoLock(true)
            event.accepted = true
        }
        if (ctrl && once) {
            if (key === Qt.Key_N) {
                if (softSlider)
                    softSlider.useOverrideColor = false
                leftTools.changeIKFKMode(false)
                invoke("SetAddTrajCP", false)
                if (mainWin && mainWin.newSceneDialog)
                    mainWin.newSceneDialog.visible = true
            } else if (key === Qt.Key_O) {
                leaveEditing()
                invoke("openFile")
            } else if (key === Qt.Key_S) {
                leaveEditing()
                invoke("saveFile")
            } else if (key === Qt.Key_I) {
                leaveEditing()
                mainWin.importFunc()
            } else if (key === Qt.Key_E) {
                leaveEditing()
                mainWin.exportFunc()
            } else if (key === Qt.Key_Q) {
                leaveEditing()
                mainWin.close()
            } else if (key === Qt.Key_Z) {
                invoke("Undo")
            } else if (key === Qt.Key_Y) {
                invoke("Redo")
            } else if (key === Qt.Key_X) {
                invoke("Copy", true)
            } else if (key === Qt.Key_C) {
                invoke("Copy")
            } else if (key === Qt.Key_V) {
                invoke("Paste")
            } else if (key === Qt.Key_M) {
                invoke("PerformMirroring")
            }
        }
        if (key === Qt.Key_Delete && once)
            mainWin.delObject()
        if (key === Qt.Key_A && once)
            invoke("frameSelection")
        if (key === Qt.Key_T && once)
            invoke("ShowSelectedTrajectories")
        if (key === Qt.Key_R && ctrl && once) {
            if (shift)
                invoke("saveRestPoses", true)
            else
                invoke("resetRestPoses")
        }
        if (key === Qt.Key_F1 && once && helpToolBox)
            helpToolBox.visible = !helpToolBox.visible
        if (key === Qt.Key_H) {
            invoke("changeWireframeStyle")
            event.accepted = true
        }
        if (key === Qt.Key_F) {
            invoke("IncreaseRecuitment")
            event.accepted = true
        }
        if (key === Qt.Key_G) {
            invoke("DecreaseRecuitment")
            event.accepted = true
        }
        if (!ctrl) {
            if (key === Qt.Key_X && once)
                invoke("ToggleShowHide", "", -1, false)
            if (key === Qt.Key_C) {
                invoke("IncreasePinnedRecuitment")
                event.accepted = true
            }
            if (key === Qt.Key_V) {
                invoke("DecreasePinnedRecuitment")
                event.accepted = true
            }
            if (key === Qt.Key_Y) {
                invoke("CreateEffector")
                event.accepted = true
            }
        }
        if (key === Qt.Key_U) {
            invoke("increasePriority")
            event.accepted = true
        }
        if (!ctrl) {
            if (key === Qt.Key_I) {
                invoke("decreasePriority")
                event.accepted = true
            }
            if (key === Qt.Key_M) {
                invoke("setIncreaseRenderableScale", true)
                event.accepted = true
            }
            if (key === Qt.Key_N) {
                invoke("setDecreaseRenderableScale", true)
                event.accepted = true
            }
            if (key === Qt.Key_S && once) {
                prevSelection = leftTools.mainRadioGroup.selected
                tool(leftTools.sketchOption)
            }
        }
        if (key === Qt.Key_Control && once) {
            if (invoke("getWeightPaintMode"))
                invoke("setControlInWeightMode", true)
            if (invoke("getJointCreatingMode"))
                invoke("setControlInCreateJoints", true)
        }
        if (once) {
            if (key === Qt.Key_Q && !ctrl)
                tool(leftTools.pointerOption)
            if (key === Qt.Key_W)
                tool(leftTools.moveOption)
            if (key === Qt.Key_E && !ctrl)
                tool(leftTools.rotateOption)
            if (key === Qt.Key_R && !ctrl)
                tool(leftTools.scaleOption)
            if (key === Qt.Key_D && !ctrl)
                leftTools.changeWeightPaintMode(!invoke("getWeightPaintMode"))
            if (key === Qt.Key_J)
                leftTools.changeCreateJointMode(!invoke("getJointCreatingMode"))
        }
        if (key === Qt.Key_K)
            invoke("createKeyForSelected")
        if (key === Qt.Key_L) {
            c.globallocalspace = !c.globallocalspace
            invoke("changeLocalGlobal", c.globallocalspace)
        }
        if (key === Qt.Key_Escape && once) {
            tool(leftTools.pointerOption)
            invoke("clearSelections")
        }
        const cameraKeys = [Qt.Key_Left, Qt.Key_Right, Qt.Key_Up, Qt.Key_Down, Qt.Key_Space]
        const cameraIndex = cameraKeys.indexOf(key)
        if (cameraIndex >= 0)
            invoke("JumpToCamLocation", cameraIndex)
        invoke("keyPressed", key)
    }

    Keys.onReleased: (event) => {
        if (event.isAutoRepeat)
            return
        const c = centralObject
        const ctrl = (event.modifiers & Qt.ControlModifier) !== 0
        const key = event.key
        if (key === Qt.Key_Control) {
            if (invoke("getWeightPaintMode"))
                invoke("setControlInWeightMode", false)
            if (invoke("getJointCreatingMode"))
                invoke("setControlInCreateJoints", false)
            leftTools.changeIKFKMode(false)
            invoke("SetAddTrajCP", false)
        }
        if (key === Qt.Key_CapsLock)
            leftTools.changeGizmoLock(false)
        if (key === Qt.Key_S && !ctrl) {
            leftTools.changeOptionTo(leftTools.sketchOption, leftTools.imageSelectColor)
            if (prevSelection)
                tool(prevSelection)
        }
        invoke("setDecreaseRenderableScale", false)
        invoke("setIncreaseRenderableScale", false)
        if (key === Qt.Key_Shift)
            invoke("setMultipleSelection", false)
        invoke("keyReleased")
        shiftkey = false
        altkey = false
        controlkey = false
        invoke("SetAddTrajCP", false)
    }
}

// The keyboard shortcut table: each key (with its modifiers) reaches the right commands of the
// controller, the tool box and the window.
import QtQuick
import QtTest
import TAVOCentral 1.0
import "qrc:/qml/Components"

Item {
    id: root
    width: 400
    height: 300

    TAVOCentral {
        id: recorder
        property bool globallocalspace: false
        function changeLocalGlobal(val) { record("changeLocalGlobal", [val]) }
    }
    // The tool box and the window as the handler sees them, recording into the same list.
    QtObject {
        id: tools
        property bool ikfkmode: false
        property var mainRadioGroup: QtObject { property var selected: tools.pointerOption }
        property var pointerOption: QtObject { objectName: "pointer" }
        property var moveOption: QtObject { objectName: "move" }
        property var rotateOption: QtObject { objectName: "rotate" }
        property var scaleOption: QtObject { objectName: "scale" }
        property var sketchOption: QtObject { objectName: "sketch" }
        property color imageSelectColor: "orange"
        function changeOptionTo(option, colour) { recorder.record("tool", [option.objectName, colour.toString()]) }
        function changeIKFKMode(val) { recorder.record("changeIKFKMode", [val]) }
        function changeGizmoLock(val) { recorder.record("changeGizmoLock", [val]) }
        function changeWeightPaintMode(val) { recorder.record("changeWeightPaintMode", [val]) }
        function changeCreateJointMode(val) { recorder.record("changeCreateJointMode", [val]) }
    }
    QtObject {
        id: window
        property var newSceneDialog: QtObject { property bool visible: false }
        function delObject() { recorder.record("delObject", []) }
        function importFunc() { recorder.record("importFunc", []) }
        function exportFunc() { recorder.record("exportFunc", []) }
        function close() { recorder.record("close", []) }
    }
    Rectangle {
        id: help
        visible: false
    }
    TAVOKeyboardHandler {
        id: handler
        centralObject: recorder
        leftTools: tools
        mainWin: window
        helpToolBox: help
    }

    TestCase {
        name: "KeyboardShortcuts"
        when: windowShown

        function init() {
            handler.forceActiveFocus()
            recorder.answers = {}
            recorder.reset()
            window.newSceneDialog.visible = false
        }
        // Commands recorded for one key's press, without the keyPressed every press ends with. The
        // test sends a modifier's own key press first; its commands are left out.
        function pressed(key, modifiers) {
            keyPress(key, modifiers)
            var names = []
            var calls = recorder.allCalls()
            for (var i = 0; i < calls.length; ++i) {
                if (calls[i].name === "keyPressed") {
                    if (calls[i].args[0] !== key)
                        names = []
                } else {
                    names.push(calls[i].name)
                }
            }
            keyRelease(key, modifiers)
            return names
        }

        function test_key_to_command_data() {
            return [
                { tag: "Ctrl+O", key: Qt.Key_O, mod: Qt.ControlModifier, expect: ["changeIKFKMode", "openFile"] },
                { tag: "Ctrl+S", key: Qt.Key_S, mod: Qt.ControlModifier, expect: ["changeIKFKMode", "saveFile"] },
                { tag: "Ctrl+I", key: Qt.Key_I, mod: Qt.ControlModifier, expect: ["changeIKFKMode", "importFunc"] },
                { tag: "Ctrl+E", key: Qt.Key_E, mod: Qt.ControlModifier, expect: ["changeIKFKMode", "exportFunc"] },
                { tag: "Ctrl+Q", key: Qt.Key_Q, mod: Qt.ControlModifier, expect: ["changeIKFKMode", "close"] },
                { tag: "Ctrl+Z", key: Qt.Key_Z, mod: Qt.ControlModifier, expect: ["Undo"] },
                { tag: "Ctrl+Y", key: Qt.Key_Y, mod: Qt.ControlModifier, expect: ["Redo"] },
                { tag: "Ctrl+X", key: Qt.Key_X, mod: Qt.ControlModifier, expect: ["Copy"] },
                { tag: "Ctrl+C", key: Qt.Key_C, mod: Qt.ControlModifier, expect: ["Copy"] },
                { tag: "Ctrl+V", key: Qt.Key_V, mod: Qt.ControlModifier, expect: ["Paste"] },
                { tag: "Ctrl+M", key: Qt.Key_M, mod: Qt.ControlModifier, expect: ["PerformMirroring"] },
                { tag: "Ctrl+R", key: Qt.Key_R, mod: Qt.ControlModifier, expect: ["resetRestPoses"] },
                { tag: "Ctrl+Shift+R", key: Qt.Key_R, mod: Qt.ControlModifier | Qt.ShiftModifier, expect: ["saveRestPoses"] },
                { tag: "Delete", key: Qt.Key_Delete, mod: Qt.NoModifier, expect: ["delObject"] },
                { tag: "A", key: Qt.Key_A, mod: Qt.NoModifier, expect: ["frameSelection"] },
                { tag: "T", key: Qt.Key_T, mod: Qt.NoModifier, expect: ["ShowSelectedTrajectories"] },
                { tag: "H", key: Qt.Key_H, mod: Qt.NoModifier, expect: ["changeWireframeStyle"] },
                { tag: "F", key: Qt.Key_F, mod: Qt.NoModifier, expect: ["IncreaseRecuitment"] },
                { tag: "G", key: Qt.Key_G, mod: Qt.NoModifier, expect: ["DecreaseRecuitment"] },
                { tag: "X", key: Qt.Key_X, mod: Qt.NoModifier, expect: ["ToggleShowHide"] },
                { tag: "C", key: Qt.Key_C, mod: Qt.NoModifier, expect: ["IncreasePinnedRecuitment"] },
                { tag: "V", key: Qt.Key_V, mod: Qt.NoModifier, expect: ["DecreasePinnedRecuitment"] },
                { tag: "Y", key: Qt.Key_Y, mod: Qt.NoModifier, expect: ["CreateEffector"] },
                { tag: "U", key: Qt.Key_U, mod: Qt.NoModifier, expect: ["increasePriority"] },
                { tag: "I", key: Qt.Key_I, mod: Qt.NoModifier, expect: ["decreasePriority"] },
                { tag: "M", key: Qt.Key_M, mod: Qt.NoModifier, expect: ["setIncreaseRenderableScale"] },
                { tag: "N", key: Qt.Key_N, mod: Qt.NoModifier, expect: ["setDecreaseRenderableScale"] },
                { tag: "S", key: Qt.Key_S, mod: Qt.NoModifier, expect: ["tool"] },
                { tag: "Q", key: Qt.Key_Q, mod: Qt.NoModifier, expect: ["tool"] },
                { tag: "W", key: Qt.Key_W, mod: Qt.NoModifier, expect: ["tool"] },
                { tag: "E", key: Qt.Key_E, mod: Qt.NoModifier, expect: ["tool"] },
                { tag: "R", key: Qt.Key_R, mod: Qt.NoModifier, expect: ["tool"] },
                { tag: "D", key: Qt.Key_D, mod: Qt.NoModifier, expect: ["getWeightPaintMode", "changeWeightPaintMode"] },
                { tag: "J", key: Qt.Key_J, mod: Qt.NoModifier, expect: ["getJointCreatingMode", "changeCreateJointMode"] },
                { tag: "K", key: Qt.Key_K, mod: Qt.NoModifier, expect: ["createKeyForSelected"] },
                { tag: "L", key: Qt.Key_L, mod: Qt.NoModifier, expect: ["changeLocalGlobal"] },
                { tag: "Escape", key: Qt.Key_Escape, mod: Qt.NoModifier, expect: ["tool", "clearSelections"] },
                { tag: "Left", key: Qt.Key_Left, mod: Qt.NoModifier, expect: ["JumpToCamLocation"], arg: 0 },
                { tag: "Right", key: Qt.Key_Right, mod: Qt.NoModifier, expect: ["JumpToCamLocation"], arg: 1 },
                { tag: "Up", key: Qt.Key_Up, mod: Qt.NoModifier, expect: ["JumpToCamLocation"], arg: 2 },
                { tag: "Down", key: Qt.Key_Down, mod: Qt.NoModifier, expect: ["JumpToCamLocation"], arg: 3 },
                { tag: "Space", key: Qt.Key_Space, mod: Qt.NoModifier, expect: ["JumpToCamLocation"], arg: 4 }
            ]
        }
        function test_key_to_command(data) {
            compare(pressed(data.key, data.mod), data.expect)
            if (data.arg !== undefined)
                compare(recorder.callsOf("JumpToCamLocation")[0][0], data.arg)
            // Every press ends with keyPressed(key), every release with keyReleased.
            var presses = recorder.callsOf("keyPressed")
            compare(presses[presses.length - 1][0], data.key)
            verify(recorder.callsOf("keyReleased").length >= 1)
        }

        function test_copy_with_control_cuts_only_with_x() {
            pressed(Qt.Key_X, Qt.ControlModifier)
            compare(recorder.callsOf("Copy")[0], [true])
            recorder.reset()
            pressed(Qt.Key_C, Qt.ControlModifier)
            compare(recorder.callsOf("Copy")[0], [])
        }
        function test_tool_keys_pick_their_tool() {
            var table = [[Qt.Key_Q, "pointer"], [Qt.Key_W, "move"], [Qt.Key_E, "rotate"], [Qt.Key_R, "scale"], [Qt.Key_S, "sketch"]]
            for (var i = 0; i < table.length; ++i) {
                recorder.reset()
                keyPress(table[i][0])
                compare(recorder.callsOf("tool")[0], [table[i][1], "white"], table[i][1])
                keyRelease(table[i][0])
            }
        }
        function test_releasing_s_returns_to_the_previous_tool() {
            tools.mainRadioGroup.selected = tools.rotateOption
            keyPress(Qt.Key_S)
            recorder.reset()
            keyRelease(Qt.Key_S)
            compare(recorder.callsOf("tool"), [["sketch", "#ffa500"], ["rotate", "white"]])
            tools.mainRadioGroup.selected = tools.pointerOption
        }
        function test_ctrl_n_shows_the_new_scene_dialog() {
            pressed(Qt.Key_N, Qt.ControlModifier)
            verify(window.newSceneDialog.visible)
            compare(recorder.callsOf("SetAddTrajCP").filter(function(a) { return a[0] === false }).length >= 1, true)
        }
        function test_f1_toggles_the_help() {
            keyClick(Qt.Key_F1)
            verify(help.visible)
            keyClick(Qt.Key_F1)
            verify(!help.visible)
        }
        function test_shift_in_weight_paint_mode_keeps_single_selection() {
            recorder.answers = { getWeightPaintMode: true }
            keyPress(Qt.Key_Shift)
            compare(recorder.callsOf("setMultipleSelection").length, 0)
            verify(!handler.shiftkey)
            keyRelease(Qt.Key_Shift)
            recorder.answers = {}
            recorder.reset()
            keyPress(Qt.Key_Shift)
            compare(recorder.callsOf("setMultipleSelection")[0], [true])
            verify(handler.shiftkey)
            keyRelease(Qt.Key_Shift)
            compare(recorder.callsOf("setMultipleSelection")[1], [false])
            verify(!handler.shiftkey)
        }
        function test_control_enters_ikfk_and_release_leaves_it() {
            keyPress(Qt.Key_Control)
            compare(recorder.callsOf("changeIKFKMode")[0], [true])
            compare(recorder.callsOf("SetAddTrajCP")[0], [true])
            verify(handler.controlkey)
            recorder.reset()
            keyRelease(Qt.Key_Control)
            compare(recorder.callsOf("changeIKFKMode")[0], [false])
            verify(!handler.controlkey)
        }
    }
}

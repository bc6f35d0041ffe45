// The left tool bar: which command each button calls, the three exclusive modes, the preferred-posture
// options, the two button sets and the weight-paint button's availability. The controller here
// records every call and answers from a table; that the names exist on the real controller is the
// command-name test's job.
import QtQuick
import QtTest
import "qrc:/qml/Components"

Item {
    id: root
    width: 300
    height: 900

    property var calls: []
    property var answers: ({})
    property var controller: new Proxy({ globallocalspace: false }, {
        get: function(target, name) {
            if (name in target)
                return target[name]
            return function(...args) {
                root.calls.push({ name: String(name), args: args })
                return root.answers[name]
            }
        },
        has: function(target, name) { return true }
    })

    LeftToolBox {
        id: bar
        centralObject: root.controller
        appInitialized: true
    }

    TestCase {
        name: "LeftToolBox"
        when: windowShown

        // The bar's button set, laid out (the flow places its buttons at the next polish).
        function useSet(pen) {
            TAVOStyle.olderButtonLayout = pen
            waitForItemPolished(findChild(bar, "toolBarButtons"))
            wait(20)
        }
        function init() {
            useSet(false)
            root.answers = ({ setWeightPaintMode: true, GetComputeShaderLinked: true })
            bar.weightpaintmode = false
            bar.createjointmode = false
            bar.createtransmode = false
            bar.ikfkmode = false
            bar.gizmoLock = false
            root.calls = []
        }
        // The calls since the last reset, without the mode reads.
        function commands() {
            var out = []
            for (var i = 0; i < root.calls.length; ++i) {
                var c = root.calls[i]
                if (!/^get/i.test(c.name))
                    out.push([c.name].concat(c.args))
            }
            return out
        }
        function findButton(item, tip) {
            for (var i = 0; i < item.children.length; ++i) {
                var child = item.children[i]
                if (child.toolTip === tip && child.iconUnicode !== undefined)
                    return child
                var found = findButton(child, tip)
                if (found)
                    return found
            }
            return null
        }
        function button(tip) {
            var found = findButton(bar.toolColumn, tip)
            verify(found !== null, "no button " + tip)
            return found
        }

        function test_the_three_modes_exclude_one_another() {
            bar.changeWeightPaintMode(true)
            verify(bar.weightpaintmode)
            compare(commands(), [["setWeightPaintMode", true]], "nothing else was on")

            root.calls = []
            bar.changeCreateJointMode(true)
            compare(commands(), [["setWeightPaintMode", false], ["SetCreateJoints", true]])
            verify(!bar.weightpaintmode)
            verify(bar.createjointmode)

            root.calls = []
            bar.changeCreateTransMode(true)
            compare(commands(), [["SetCreateJoints", false], ["SetCreateTrans", true]])
            verify(!bar.createjointmode)
            verify(bar.createtransmode)

            root.calls = []
            bar.changeWeightPaintMode(true)
            compare(commands(), [["SetCreateTrans", false], ["setWeightPaintMode", true]])
            verify(bar.weightpaintmode && !bar.createtransmode && !bar.createjointmode)
        }

        function test_a_refused_weight_paint_mode_leaves_the_button_off() {
            root.answers = ({ setWeightPaintMode: false, GetComputeShaderLinked: true })
            var paint = button("Weight Paint (D)")
            mouseClick(paint)
            compare(commands(), [["setWeightPaintMode", true]])
            verify(!bar.weightpaintmode)
            verify(!paint.modeOn)
            verify(!Qt.colorEqual(paint.selectColor, bar.modeColor))

            root.answers = ({ setWeightPaintMode: true, GetComputeShaderLinked: true })
            mouseClick(paint)
            verify(bar.weightpaintmode)
            verify(Qt.colorEqual(paint.selectColor, bar.modeColor), "a mode that is on shows dark orange")
        }

        function test_button_calls_data() {
            return [
                { tag: "Pointer (Q)", pen: false, calls: [["setSketchMode", false], ["setSelectionMode", 0]] },
                { tag: "Sketching (hold S)", pen: false, calls: [["setSelectionMode", 0], ["setSketchMode", true]] },
                { tag: "Move (W)", pen: false, calls: [["setSketchMode", false], ["setSelectionMode", 1]] },
                { tag: "Rotate (E)", pen: false, calls: [["setSketchMode", false], ["setSelectionMode", 2]] },
                { tag: "Scale (R)", pen: false, calls: [["setSketchMode", false], ["setSelectionMode", 8]] },
                { tag: "Undo (Crtl+Z)", pen: true, calls: [["Undo"]] },
                { tag: "Redo (Crtl+Y)", pen: true, calls: [["Redo"]] },
                { tag: "Switch IK/FK (Crtl)", pen: false, calls: [["setIKFKGizmoMode", true]] },
                { tag: "Local/Global Gizmo (L)", pen: false, calls: [["changeLocalGlobal", true]] },
                { tag: "Lock/Unlock IK Gizmos (CapsLock)", pen: true, calls: [["setBothTempEffectors", true]] },
                { tag: "Frame All/Selected (A)", pen: false, calls: [["frameSelection"]] },
                { tag: "Toggle Visibility (X)", pen: false, calls: [["ToggleShowHide", ""]] },
                { tag: "Reset Poses (Crtl + R)", pen: true, calls: [["resetRestPoses"]] },
                { tag: "Create / Set Static Preferred posture", pen: false, calls: [["createOrUpdateRefPos", 1]] },
                { tag: "Weight Paint (D)", pen: false, calls: [["setWeightPaintMode", true]] },
                { tag: "Increment IK Participation (F)", pen: false, calls: [["IncreaseRecuitment"]] },
                { tag: "Decrement IK Participation (G)", pen: true, calls: [["DecreaseRecuitment"]] },
                { tag: "IK Select up to Root", pen: true, calls: [["RecUpto", false]] },
                { tag: "IK Select up to Split", pen: true, calls: [["RecUpto", true]] },
                { tag: "Increment IK Pinning (C)", pen: false, calls: [["IncreasePinnedRecuitment"]] },
                { tag: "Decrement IK Pinning (V)", pen: false, calls: [["DecreasePinnedRecuitment"]] },
                { tag: "Pin down to Leaf", pen: true, calls: [["PinUpto", false]] },
                { tag: "Pin down to Split", pen: true, calls: [["PinUpto", true]] },
                { tag: "Rot only joint", pen: true, calls: [["SetJointAnatomicalType", 0]] },
                { tag: "Both translate and rotate pinning", pen: true, calls: [["setPinningMode", "Both", "*"]] },
                { tag: "Show Joint Trajectory (T)", pen: false, calls: [["ShowSelectedTrajectories"]] },
                { tag: "Mirror Selected Chain (Crtl+M)", pen: true, calls: [["PerformMirroring"]] },
                { tag: "Create new Joint/Bone (J)", pen: false, calls: [["SetCreateJoints", true]] },
                { tag: "Add Effector (Y)", pen: false, calls: [["CreateEffector"]] },
                { tag: "Sticky/NonSticky Effector", pen: true, calls: [["toggleIKEffectorNonSticky"]] },
                { tag: "Change effector to Both", pen: true, calls: [["setIKEffectorType", "Both"]] },
                { tag: "Create a key (K)", pen: false, calls: [["createKeyForSelected"]] },
                { tag: "Create a media overlay", pen: false, calls: [["CreateImageOverlay"]] },
                { tag: "Create a new Light", pen: false, calls: [["AddLight"]] },
                { tag: "Create New Transform", pen: false, calls: [["SetCreateTrans", true]] },
                { tag: "Delete Selection (del)", pen: false, calls: [["DeleteObject"]] },
            ]
        }
        function test_button_calls(data) {
            useSet(data.pen)
            var b = button(data.tag)
            verify(b.visible, data.tag + " is shown in its set")
            root.calls = []
            mouseClick(b)
            compare(commands(), data.calls)
        }

        function test_a_chosen_tool_shows_white_and_move_and_rotate_turn_orange_in_fk_mode() {
            bar.changeOptionTo(bar.moveOption, "white")
            compare(commands(), [["setSketchMode", false], ["setSelectionMode", 1]])
            verify(Qt.colorEqual(bar.moveOption.selectColor, "white"))
            verify(Qt.colorEqual(bar.rotateOption.selectColor, TAVOStyle.selectColor))
            bar.changeIKFKMode(true)
            verify(Qt.colorEqual(bar.rotateOption.selectColor, bar.modeColor))
            verify(Qt.colorEqual(bar.moveOption.selectColor, "white"), "the chosen tool stays white")
            verify(Qt.colorEqual(bar.scaleOption.selectColor, TAVOStyle.selectColor))
            bar.changeOptionTo(bar.pointerOption, "white")
        }

        function test_preferred_posture_options() {
            var expected = [[2, 0], [1, 2], [0, 1]]
            for (var i = 0; i < expected.length; ++i) {
                root.calls = []
                bar.changeRefPosMode(expected[i][0])
                compare(commands(), [["createOrUpdateRefPos", expected[i][1]]], "option " + expected[i][0])
            }
            verify(!button("Create / Set Static Preferred posture").usePieMenu, "its tray is not offered")
        }

        function test_a_held_button_offers_its_alternatives_and_runs_the_chosen_one() {
            useSet(true)
            var pinning = button("Both translate and rotate pinning")
            mousePress(pinning)
            wait(450)
            mouseRelease(pinning)
            verify(bar.anyMenuOpen)
            var tray = findChild(pinning, "optionTray")
            verify(tray !== null && tray.visible)
            root.calls = []
            mouseClick(tray, tray.cellSize / 2, tray.cellSize / 2)
            compare(commands(), [["setPinningMode", "Trans", "*"]])
            compare(pinning.toolTip, "Translate only pinning")
            verify(!bar.anyMenuOpen)
            root.calls = []
            mouseClick(pinning)
            compare(commands(), [["setPinningMode", "Trans", "*"]], "the chosen option is the button's now")
            // The first option went to the chosen one's cell: choosing it swaps back.
            mousePress(pinning)
            wait(450)
            mouseRelease(pinning)
            root.calls = []
            mouseClick(tray, tray.cellSize / 2, tray.cellSize / 2)
            compare(commands(), [["setPinningMode", "Both", "*"]])
            compare(pinning.toolTip, "Both translate and rotate pinning")
        }

        function test_button_sets_data() {
            return [
                { tag: "Scale (R)", inDefault: true, inPen: false },
                { tag: "Undo (Crtl+Z)", inDefault: false, inPen: true },
                { tag: "Weight Paint (D)", inDefault: true, inPen: false },
                { tag: "Pin down to Split", inDefault: false, inPen: true },
                { tag: "Delete Selection (del)", inDefault: true, inPen: false },
                { tag: "Switch IK/FK (Crtl)", inDefault: true, inPen: true },
                { tag: "Mirror Selected Chain (Crtl+M)", inDefault: true, inPen: true },
            ]
        }
        function test_button_sets(data) {
            TAVOStyle.olderButtonLayout = false
            compare(button(data.tag).visible, data.inDefault)
            TAVOStyle.olderButtonLayout = true
            compare(button(data.tag).visible, data.inPen)
        }

        function test_weight_paint_button_needs_the_compute_program() {
            root.answers = ({ GetComputeShaderLinked: false })
            bar.updateWeightPaintIcon()
            verify(!bar.weightPaintButton.enabled)
            root.calls = []
            mouseClick(bar.weightPaintButton)
            compare(commands(), [], "a disabled button calls nothing")
            root.answers = ({ GetComputeShaderLinked: true })
            bar.updateWeightPaintIcon()
            verify(bar.weightPaintButton.enabled)
        }
    }
}

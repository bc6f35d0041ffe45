// The key editor panel against the recording controller: the eleven view factors, the pixel mapping and
// pick box, mouse editing (press, drag with and without snapping, rubber band, pan, wheel), the text
// fields, the tool row's commands, the label switches and their captions, snapping with its messages,
// the stack selector, the reset, and the timeline strip picking through the editor.
import QtQuick
import QtTest
import TAVOCentral 1.0
import "qrc:/qml/Components"

Item {
    id: root
    width: 1600
    height: 400

    Rectangle { anchors.fill: parent; color: "black" }
    TAVOCentral { id: recorder }
    Item {
        id: fakeTimeline
        property real timeSpacing: 25
        property real timeDivision: 5
        property real timeLineOffset: 3
        property real startTime: 1
        property real endTime: 120
        property real startZoom: 0
        property real endZoom: 50
        property int decimalVal: 0
        property var timeResField: QtObject { property string text: "1" }
        property alias zoomWindow: zoomWindow
        property int zoomApplied: 0
        function applyZoom() { ++zoomApplied }
        function updateSliderPosition(snap) {}
        function changingColor() {}
        function drawtickEditor() {}
        Item {
            width: 600
            Item { id: zoomWindow; x: 100; width: 200 }
        }
    }
    Component { id: editorComponent; KeyEditor { width: 1000; height: 300 } }
    Component { id: timelineComponent; OverallTimeLine { width: 1500; height: 160 } }

    TestCase {
        name: "KeyEditor"
        when: windowShown

        function init() {
            recorder.answers = {}
            recorder.reset()
        }
        function makeEditor() {
            var editor = createTemporaryObject(editorComponent, root, { centralObject: recorder, timeLine: fakeTimeline })
            verify(editor)
            recorder.reset()
            return editor
        }

        function lastArgs(name) {
            var calls = recorder.callsOf(name)
            verify(calls.length > 0, name + " was not called")
            return calls[calls.length - 1]
        }
        // The display pixel of a key, by the editor's mapping written out: x = knot * 5 - 5 - 3 + xoffset
        // (scaleX 25 / 5, transX 25 * (0 - 1) / 5, timeLineOffset 3), y = value * -(H / 360) + H / 2.
        function pixelOf(e, knot, value) {
            var h = e.display.height
            return Qt.point(knot * 5 - 5 - 3 + e.xoffset, value * -(h / 360) * e.yscalefac + h / 2 + e.overallYoffset)
        }

        function test_pick_box_converts_pixels_to_knots_and_values() {
            var e = makeEditor()
            var p = pixelOf(e, 21, 45)
            recorder.answers = { "boxSelectACs": 1 }
            var c = e.cpSize
            compare(e.pickUsingBox(p.x - c, p.y + c, p.x + c, p.y - c, false, false), 1)
            var a = lastArgs("boxSelectACs")
            var perPixelY = 360 / e.display.height
            fuzzyCompare(a[0], 21 - c / 5, 1e-9)
            fuzzyCompare(a[1], 45 - c * perPixelY, 1e-9)
            fuzzyCompare(a[2], 21 + c / 5, 1e-9)
            fuzzyCompare(a[3], 45 + c * perPixelY, 1e-9)
            compare(a[4], false)
            verify(recorder.names().indexOf("RenderKeyEditor") < 0) // no repaint unless asked
            // A zoom doubles the value per pixel's inverse; the key stays under its own pixel.
            e.yscalefac = 2
            p = pixelOf(e, 21, 45)
            fuzzyCompare(e.toValue(p.y), 45, 1e-9)
            fuzzyCompare(e.toKnot(p.x), 21, 1e-9)
            fuzzyCompare(e.scaleY(), -(e.display.height / 360) * 2, 1e-12)
            // Nothing under the box without an answer.
            compare(e.isSomethingUnder(0, 10, 10, 0, true, true), [false, -1, -1, false])
            compare(lastArgs("cpUnderBoxACs").slice(4), [true, true])
        }
        function test_press_keeps_a_selection_under_the_pointer_and_clears_elsewhere() {
            var e = makeEditor()
            var p = pixelOf(e, 21, 45)
            recorder.answers = { "cpUnderBoxACs": [true, 21, 45, true], "boxSelectACs": 1 }
            mousePress(e.display, p.x, p.y, Qt.LeftButton)
            var n = recorder.names()
            verify(n.indexOf("clearCPsSelection") < 0)
            verify(n.indexOf("boxSelectACs") >= 0 && n.indexOf("boxSelectACs") < n.indexOf("updatePrevSelected"))
            compare(e.pressPick, 1)
            mouseRelease(e.display, p.x, p.y, Qt.LeftButton)
            recorder.reset()
            recorder.answers = { "boxSelectACs": 0 }
            mousePress(e.display, p.x + 200, p.y, Qt.LeftButton)
            n = recorder.names()
            verify(n.indexOf("clearCPsSelection") >= 0 && n.indexOf("clearCPsSelection") < n.indexOf("boxSelectACs"))
            mouseRelease(e.display, p.x + 200, p.y, Qt.LeftButton)
            // A release after picking nothing still takes the store point, but no ghosts update.
            compare(recorder.callsOf("UpdateGhosts").length, 0)
            compare(recorder.callsOf("CreateStorePoint").length, 1)
            // Shift adds: no clearing whatever lies under the pointer.
            recorder.reset()
            mousePress(e.display, p.x + 200, p.y, Qt.LeftButton, Qt.ShiftModifier)
            verify(recorder.names().indexOf("clearCPsSelection") < 0)
            mouseRelease(e.display, p.x + 200, p.y, Qt.LeftButton, Qt.ShiftModifier)
        }
        function test_key_drags_snap_to_the_grid_and_handles_follow_freely() {
            var e = makeEditor()
            var p = pixelOf(e, 21 + 1, 45) // a press just off a grid line (grid every 5 frames from 1)
            var rows = [
                // pick, snapping, command, knot offset
                [1, true, "moveSelectedCPs", 10],
                [1, false, "moveSelectedCPs", 8],
                [3, true, "moveSelectedCPs", 10],
                [2, true, "moveSelectedTangents", 8],
            ]
            for (var i = 0; i < rows.length; ++i) {
                recorder.reset()
                recorder.answers = { "boxSelectACs": rows[i][0], "cpUnderBoxACs": [true, 22, 45, true] }
                e.keySnapping = rows[i][1]
                mousePress(e.display, p.x, p.y, Qt.LeftButton)
                mouseMove(e.display, p.x + 40, p.y - 30, -1, Qt.LeftButton) // 8 frames right, up
                var a = lastArgs(rows[i][2])
                fuzzyCompare(a[0], rows[i][3], 1e-9)
                fuzzyCompare(a[1], 30 * 360 / e.display.height, 1e-9)
                if (rows[i][2] === "moveSelectedCPs")
                    compare(a.slice(2, 4), [false, false])
                compare(recorder.callsOf("CreateStorePoint").length, 0) // the drag takes none
                mouseRelease(e.display, p.x + 40, p.y - 30, Qt.LeftButton)
                compare(recorder.callsOf("UpdateGhosts").length, 1)
                compare(recorder.callsOf("CreateStorePoint").length, 1)
                verify(recorder.names().lastIndexOf("CreateStorePoint") > recorder.names().lastIndexOf(rows[i][2]))
            }
        }
        function test_soft_selection_reach_goes_with_the_drag() {
            var e = makeEditor()
            e.softSlider.value = 0.5
            var p = pixelOf(e, 21, 45)
            recorder.answers = { "boxSelectACs": 1 }
            fakeTimeline.timeResField.text = "2"
            mousePress(e.display, p.x, p.y, Qt.LeftButton)
            mouseMove(e.display, p.x + 25, p.y, -1, Qt.LeftButton)
            fuzzyCompare(lastArgs("moveSelectedCPs")[4], (0.3 * TAVOStyle.screenHeight * 0.5) / (2 * 25) * 2, 1e-9)
            mouseRelease(e.display, p.x + 25, p.y, Qt.LeftButton)
            fakeTimeline.timeResField.text = "1"
        }
        function test_shift_band_selects_its_corners_on_release() {
            var e = makeEditor()
            mousePress(e.display, 300, 200, Qt.LeftButton, Qt.ShiftModifier)
            mouseMove(e.display, 200, 100, -1, Qt.LeftButton, Qt.ShiftModifier)
            verify(e.rubberBand.visible)
            compare([e.rubberBand.x, e.rubberBand.y, e.rubberBand.width, e.rubberBand.height], [200, 100, 100, 100])
            compare(recorder.callsOf("moveSelectedCPs").length, 0)
            recorder.reset()
            mouseRelease(e.display, 200, 100, Qt.LeftButton, Qt.ShiftModifier)
            verify(!e.rubberBand.visible)
            var a = recorder.callsOf("boxSelectACs")[0]
            fuzzyCompare(a[0], e.toKnot(200), 1e-9)
            fuzzyCompare(a[1], e.toValue(200), 1e-9)
            fuzzyCompare(a[2], e.toKnot(300), 1e-9)
            fuzzyCompare(a[3], e.toValue(100), 1e-9)
            verify(a[1] < a[3])
        }
        function test_middle_drag_pans_values_ruler_and_zoom_window() {
            var e = makeEditor()
            var spacing = e.display.height / 20
            mousePress(e.display, 400, 100, Qt.MiddleButton)
            var dy = Math.round(2.2 * spacing)
            mouseMove(e.display, 370, 100 + dy, -1, Qt.MiddleButton)
            compare(e.overallYoffset, dy)
            compare([e.rulerStart, e.rulerEnd], [-12, 9]) // two ticks' worth
            compare(fakeTimeline.zoomWindow.x, 130)
            mouseMove(e.display, -600, 100, -1, Qt.MiddleButton) // the zoom window stays in its bar
            compare(fakeTimeline.zoomWindow.x, 400)
            mouseRelease(e.display, -600, 100, Qt.MiddleButton)
            compare(recorder.callsOf("moveSelectedCPs").length, 0)
            fakeTimeline.zoomWindow.x = 100
        }
        function test_wheel_zooms_and_steps_the_ruler_and_ctrl_wheel_the_soft_size() {
            var e = makeEditor()
            mouseWheel(e.display, 300, 100, 0, -120)
            fuzzyCompare(e.yscalefac, 0.9, 1e-9)
            compare([e.rulerStep, e.rulerStart, e.rulerEnd], [2, -20, 22]) // 1 x 0.9 fell under 1
            mouseWheel(e.display, 300, 100, 0, 120)
            mouseWheel(e.display, 300, 100, 0, 120)
            fuzzyCompare(e.yscalefac, 0.9 * 1.1 * 1.1, 1e-9)
            compare([e.rulerStep, e.rulerStart, e.rulerEnd], [1, -10, 11]) // 2 x 1.089 rose over 2
            for (var i = 0; i < 8; ++i)
                mouseWheel(e.display, 300, 100, 0, 120)
            verify(e.rulerStep * e.yscalefac >= 1 && e.rulerStep * e.yscalefac <= 2)
            compare(e.rulerStep, 0.5)
            var zoom = e.yscalefac
            e.softSlider.value = 0.5
            mouseWheel(e.display, 300, 100, 0, 120, Qt.NoButton, Qt.ControlModifier)
            fuzzyCompare(e.softSlider.value, 0.55, 1e-9)
            compare(e.yscalefac, zoom)
            for (var j = 0; j < 30; ++j)
                mouseWheel(e.display, 300, 100, 0, 120, Qt.NoButton, Qt.ControlModifier)
            compare(e.softSlider.value, 1)
            for (var k = 0; k < 30; ++k)
                mouseWheel(e.display, 300, 100, 0, -120, Qt.NoButton, Qt.ControlModifier)
            compare(e.softSlider.value, 0.01)
        }
        function test_fields_show_the_single_key_and_act_on_enter() {
            var e = makeEditor()
            recorder.answers = { "selectedSingleCPindex": 0, "selectedSingleACindex": 2, "selectedSingleValue": 12.5,
                                 "selectedSingleKnot": 30 }
            e.rePaint()
            compare([e.valField.text, e.timeField.text], ["12.50", "30.00"]) // the first key (index 0) counts
            e.valField.text = "15"
            e.valField.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(lastArgs("moveSelectedSigleCP"), [2, 0, 0, 2.5])
            var n = recorder.names()
            verify(n.indexOf("UpdateGhosts") > n.indexOf("moveSelectedSigleCP"))
            verify(n.indexOf("CreateStorePoint") > n.indexOf("moveSelectedSigleCP"))
            // Several keys selected: both fields empty, Enter in the value field does nothing, the time
            // field still puts every selected key at the typed time.
            recorder.reset()
            recorder.answers = { "selectedSingleCPindex": -1 }
            e.rePaint()
            compare([e.valField.text, e.timeField.text], ["", ""])
            e.valField.text = "3"
            e.valField.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(recorder.callsOf("moveSelectedSigleCP").length, 0)
            e.timeField.text = "40"
            e.timeField.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(lastArgs("moveSelectedCPs"), [40, 0, true, false])
            // A press in the display forgets the remembered key.
            recorder.answers = { "selectedSingleCPindex": 0, "selectedSingleACindex": 1, "selectedSingleValue": 1,
                                 "selectedSingleKnot": 2 }
            e.rePaint()
            recorder.answers = {}
            e.pressAt(10, 10, Qt.RightButton, Qt.NoModifier)
            compare([e.fieldACindex, e.fieldCPindex, e.valField.text], [-1, -1, ""])
        }
        function test_tool_row_commands() {
            var e = makeEditor()
            recorder.answers = { "GetInterpTypeForGUI": 1 }
            e.chooseInterpolation(1)
            compare(lastArgs("SetInterpType"), [1])
            compare(e.interpCode, 1)
            e.chooseTangents(2)
            compare(lastArgs("SetTangentType"), [2])
            e.unbakeSlider.value = 0.4
            e.unbake(false)
            e.unbake(true)
            var unbakes = recorder.callsOf("UnBakeAnimations")
            fuzzyCompare(unbakes[0][0], 0.4, 1e-6)
            compare([unbakes[0][1], unbakes[1][1]], [false, true])
            verify(!e.ikChainSwitch.active)
            mouseClick(e.ikChainSwitch)
            compare(lastArgs("SetSendIKChainACs"), [true])
        }
        function test_stack_selector_shortens_long_names_and_changes_stack() {
            var e = makeEditor()
            var longName = "ABCDEFGHIJKLmiddle__XYZ0123456789" // 33 characters
            e.sgAllAnimStacks = [{ Name: longName, UUID: "U1", attributes: [{ Name: "Self", Value: "S1" }] },
                                 { Name: "Walk", UUID: "U2", attributes: [{ Name: "Self", Value: "S2" }] }]
            compare(e.stackSelector.model, ["ABCDEFGHIJKL...YZ0123456789", "Walk"])
            compare(e.stackCaption("A".repeat(26)), "A".repeat(26))
            compare(e.stackCaption("A".repeat(13) + "B".repeat(14)), "A".repeat(12) + "..." + "B".repeat(12))
            e.chooseStack(1)
            compare(lastArgs("ChangeAnimStack"), ["S2"])
            compare(e.stackSelector.currentIndex, 1)
        }
        function test_timeline_strip_picks_keys_at_its_own_times() {
            var e = makeEditor()
            var t = createTemporaryObject(timelineComponent, root, { centralObject: recorder })
            verify(t)
            e.timeLine = t
            t.keyEditor = e
            recorder.reset()
            recorder.answers = { "boxSelectACs": 1 }
            var x = t.timeToX(12)
            t.keyStripPressed(x)
            var a = lastArgs("boxSelectACs")
            fuzzyCompare(a[0], t.xToTime(x - 7), 1e-9)
            fuzzyCompare(a[2], t.xToTime(x + 7), 1e-9)
            verify(a[1] < a[3])
            compare(a[4], true) // keys only
            verify(t.keysPicked)
            compare(recorder.callsOf("clearCPsSelection").length, 0)
            recorder.answers = { "boxSelectACs": 2 } // a handle is no key for the strip
            t.keyStripPressed(x)
            verify(!t.keysPicked)
        }

        // The brightest red of three rows around y at x (the display has no picture here: the ruler is
        // drawn over the black backdrop).
        function brightness(image, x, y) {
            var most = 0
            for (var dy = -1; dy <= 1; ++dy)
                most = Math.max(most, image.pixel(x, Math.round(y) + dy).r)
            return most
        }
        function test_ruler_lines_every_five_ticks_marks_between_and_they_follow_the_pan() {
            var e = makeEditor()
            e.overallYoffset = 0
            e.rePaint()
            wait(50)
            var h = e.display.height
            var sp = e.tickSpacing
            var mid = e.display.width / 2
            var image = grabImage(e.display)
            var zero = brightness(image, mid, h / 2)
            var labelled = brightness(image, mid, h / 2 + 5 * sp)
            var between = brightness(image, mid, h / 2 + sp)
            verify(zero > labelled, "the zero line is the brightest")
            verify(labelled > between, "a line across the display every five ticks, none between")
            verify(brightness(image, 3, h / 2 + sp) > between, "a short mark at the left edge between")
            e.overallYoffset = Math.round(2 * sp)
            e.rePaint()
            wait(50)
            image = grabImage(e.display)
            verify(brightness(image, mid, h / 2 + Math.round(2 * sp)) > brightness(image, mid, h / 2))
            e.overallYoffset = 0
        }
        function test_draw_sends_the_eleven_factors() {
            var e = makeEditor()
            e.yscalefac = 2
            e.overallYoffset = -7
            e.drawKeyEditor()
            var calls = recorder.callsOf("SetKeyEditorFactors")
            compare(calls.length, 1)
            var f = calls[0][0]
            compare(f.length, 11)
            compare([f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[9], f[10]], [25, 5, 3, 2, -7, 1, 120, 1000, 0, 50])
            verify(f[8] > 0 && f[8] < 300) // the display area below the tool row
            // Only a changed view asks for the picture to be drawn again, also while the panel is hidden.
            compare(recorder.callsOf("RenderKeyEditor").length, 1)
            e.drawKeyEditor()
            compare(recorder.callsOf("RenderKeyEditor").length, 1)
            e.visible = false
            fakeTimeline.timeSpacing = 30
            e.drawKeyEditor()
            compare(recorder.callsOf("SetKeyEditorFactors").length, 3)
            compare(recorder.callsOf("SetKeyEditorFactors")[2][0][0], 30)
            compare(recorder.callsOf("RenderKeyEditor").length, 2)
            fakeTimeline.timeSpacing = 25
        }
        function test_label_switches_have_short_captions() {
            var e = makeEditor()
            compare(e.caption("RotX"), "Rx")
            compare(e.caption("TransZ"), "Tz")
            compare(e.caption("ScaleY"), "Sy")
            compare(e.caption("Visibility"), "Visibility")
            recorder.answers = { "ACsButtonLabels": ["RotX", "TransY"], "GetACsButtonActive": true }
            e.updateLabels()
            compare(e.labels, ["RotX", "TransY"])
        }
        function test_snapping_toggles_and_says_so() {
            var e = makeEditor()
            verify(e.keySnapping)
            e.toggleSnapping()
            verify(!e.keySnapping)
            e.toggleSnapping()
            var calls = recorder.callsOf("logMsg")
            compare(calls[0][0], "<br> <span style = 'color:gray'>KeySnapping Disabled</span>")
            compare(calls[1][0], "<br> <span style = 'color:gray'>KeySnapping Enabled</span>")
        }
        function test_reset_puts_zoom_pan_and_soft_selection_back() {
            var e = makeEditor()
            e.yscalefac = 3
            e.overallYoffset = 40
            e.softSlider.value = 0.7
            e.rulerStep = 4
            e.rulerStart = -40
            e.keyEditorReset()
            compare(e.yscalefac, 1)
            compare(e.overallYoffset, 0)
            compare(e.softSlider.value, 0.01)
            compare([e.rulerStart, e.rulerEnd, e.rulerStep], [-10, 11, 1])
            verify(recorder.names().indexOf("RenderKeyEditor") >= 0)
        }
    }
}

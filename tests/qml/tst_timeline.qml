// The timeline strip and the animation-stack dialog against the recording controller: time and pixels,
// slider snapping, playback wrapping, the ghost range, key-strip drags, resolution decimals, markers,
// the ghost control and the dialog's choice of stack.
import QtQuick
import QtTest
import TAVOCentral 1.0
import "qrc:/qml/Components"

Item {
    id: root
    width: 1600
    height: 400

    TAVOCentral { id: recorder }
    Component { id: timelineComponent; OverallTimeLine { width: 1500; height: 160 } }
    Component { id: dialogComponent; AnimationStackDialog {} }
    Component { id: bottomComponent; BottomPanel { width: 1500 } }
    // What the strip needs of the key editor: a pick that finds keys, its snapping and soft size.
    Component {
        id: keyEditorComponent
        Item {
            property bool keySnapping: true
            property var softSlider: QtObject { property real value: 0 }
            property int draws: 0
            property real xoffset: 10
            property var picks: []
            function pickUsingBox(x1, y1, x2, y2, onlyCPs, repaint) { picks.push([x1, y1, x2, y2, onlyCPs]); return 1 }
            function drawKeyEditor() { ++draws }
        }
    }

    TestCase {
        name: "Timeline"
        when: windowShown

        function init() {
            recorder.answers = {}
            recorder.config = {}
            recorder.reset()
            TAVOStyle.centralObject = recorder
        }
        function makeTimeline() {
            var timeline = createTemporaryObject(timelineComponent, root, { centralObject: recorder })
            verify(timeline)
            recorder.reset()
            return timeline
        }
        function lastArgs(name) {
            var calls = recorder.callsOf(name)
            verify(calls.length > 0, name + " was not called")
            return calls[calls.length - 1]
        }

        function test_time_and_pixels_map_both_ways() {
            var t = makeTimeline()
            t.startTime = 10
            t.timeSpacing = 25
            t.timeDivision = 0.5
            t.timeLineOffset = 5
            compare(t.timeToX(12), 95)
            compare(t.xToTime(95), 12)
            compare(t.xToTime(t.timeToX(37.25)), 37.25)
        }

        function test_a_press_snaps_to_the_nearer_grid_line_data() {
            return [
                { tag: "below half", t: 3.4, start: 0, expected: 3 },
                { tag: "above half", t: 3.6, start: 0, expected: 4 },
                { tag: "tie takes the earlier", t: 3.5, start: 0, expected: 3 },
                { tag: "on the grid", t: 7, start: 0, expected: 7 },
                { tag: "before the start", t: 1.2, start: 5, expected: 5 }
            ]
        }
        function test_a_press_snaps_to_the_nearer_grid_line(data) {
            var t = makeTimeline()
            t.startTime = data.start
            compare(t.snapPressTime(data.t), data.expected)
        }

        function test_playback_wraps_before_the_end() {
            var t = makeTimeline()
            t.currentFrameTime = 99
            t.stepForward()
            compare(t.currentFrameTime, 0)
            compare(lastArgs("setCurrentFrame"), [0])
            t.currentFrameTime = 1
            t.stepBackward()
            compare(t.currentFrameTime, 100)
            t.currentFrameTime = 50
            t.stepForward()
            compare(t.currentFrameTime, 51)
        }

        function test_play_buttons_run_one_direction_at_a_time() {
            var t = makeTimeline()
            t.play(true)
            verify(t.forwardTimer.running)
            t.play(false)
            verify(!t.forwardTimer.running)
            verify(t.backwardTimer.running)
            compare(recorder.callsOf("setPlayRunning"), [[true], [true]])
            t.play(false)
            verify(!t.backwardTimer.running)
            compare(lastArgs("setPlayRunning"), [false])
        }

        function test_an_end_shorter_than_the_ghost_range_resets_it() {
            var t = makeTimeline()
            t.ghostStart = 10
            t.ghostEnd = 30
            t.setEnd("15")
            compare(lastArgs("setEndFrame"), [15])
            compare(lastArgs("SetGhostStartAndEnd"), [0, 15])
            compare(t.ghostStart, 0)
            compare(t.ghostEnd, 15)
        }

        function test_resolution_sets_the_kept_decimals_data() {
            return [
                { tag: "0.5", res: "0.5", decimals: 1 },
                { tag: "0.05", res: "0.05", decimals: 2 },
                { tag: "0.005", res: "0.005", decimals: 3 },
                { tag: "0.0005", res: "0.0005", decimals: 4 },
                { tag: "1", res: "1", decimals: 0 },
                { tag: "2.5", res: "2.5", decimals: 0 }
            ]
        }
        function test_resolution_sets_the_kept_decimals(data) {
            var t = makeTimeline()
            t.setResolution(data.res)
            compare(t.decimalVal2, data.decimals)
            compare(lastArgs("SetTimeLineSnap"), [Number(data.res)])
        }
        function test_a_resolution_of_zero_is_not_accepted() {
            var t = makeTimeline()
            t.timeResField.text = "0"
            verify(!t.timeResField.acceptableInput)
            t.timeResField.text = "0.0001"
            verify(t.timeResField.acceptableInput)
            // The ghost step's field likewise.
            t.ghostControl.resField.text = "0"
            verify(!t.ghostControl.resField.acceptableInput)
            t.ghostControl.resField.text = "0.5"
            verify(t.ghostControl.resField.acceptableInput)
        }

        function test_key_drags_move_in_whole_steps_when_snapping() {
            var t = makeTimeline()
            var editor = createTemporaryObject(keyEditorComponent, root)
            t.keyEditor = editor
            var step = t.timeSpacing / t.timeDivision
            var x = t.timeToX(10) + 0.2 * step // a press just off a grid line
            t.keyStripPressed(x)
            compare(recorder.names(), ["updatePrevSelected"]) // keys were picked: the selection stays
            t.keyStripDragged(x + 1.6 * step)
            compare(lastArgs("moveSelectedCPs"), [2, 0, false, false, 0, true])
            editor.keySnapping = false
            t.keyStripDragged(x + 1.6 * step)
            fuzzyCompare(lastArgs("moveSelectedCPs")[0], 1.6, 1e-9)
            t.keyStripReleased()
            compare(recorder.callsOf("UpdateGhosts").length, 1)
            compare(recorder.callsOf("CreateStorePoint").length, 1)
        }
        function test_soft_size_steps_within_its_bounds() {
            var t = makeTimeline()
            var editor = createTemporaryObject(keyEditorComponent, root)
            t.keyEditor = editor
            editor.softSlider.value = 0.5
            t.stepSoftSize(1)
            fuzzyCompare(editor.softSlider.value, 0.55, 1e-9)
            for (var i = 0; i < 30; ++i)
                t.stepSoftSize(1)
            compare(editor.softSlider.value, 1)
            for (var j = 0; j < 30; ++j)
                t.stepSoftSize(-1)
            compare(editor.softSlider.value, 0.01)
        }
        function test_a_press_on_no_key_clears_the_selection() {
            var t = makeTimeline()
            t.keyStripPressed(100)
            compare(recorder.names(), ["clearCPsSelection", "updatePrevSelected"])
            t.keyStripDragged(200)
            compare(recorder.callsOf("moveSelectedCPs").length, 0)
            t.keyStripReleased()
            compare(recorder.callsOf("UpdateGhosts").length, 0)
            compare(recorder.callsOf("CreateStorePoint").length, 1)
        }

        // Undocked, a drag on the key strip that picked no key moves the panel's window with the
        // pointer; one that picked keys moves the keys only, and a docked strip moves no window.
        function test_an_undocked_panels_window_follows_strip_drags() {
            var t = makeTimeline()
            var win = createTemporaryQmlObject("import QtQuick; QtObject { property real x: 100; property real y: 50 }", root)
            t.undockedWindow = win
            mousePress(t.keyStrip, 40, 5)
            mouseMove(t.keyStrip, 70, 1)
            mouseMove(t.keyStrip, 90, -15)
            mouseRelease(t.keyStrip, 90, -15)
            compare(win.x, 150)
            compare(win.y, 30)
            compare(recorder.callsOf("moveSelectedCPs").length, 0)

            t.keyEditor = createTemporaryObject(keyEditorComponent, root) // its pick finds keys
            mousePress(t.keyStrip, 40, 5)
            mouseMove(t.keyStrip, 90, 5)
            mouseRelease(t.keyStrip, 90, 5)
            compare(win.x, 150)
            verify(recorder.callsOf("moveSelectedCPs").length > 0)

            t.undockedWindow = null
            t.keyEditor = null
            t.startWindowDrag(0, 0)
            t.dragWindow(30, 30)
            compare(win.x, 150)
        }
        function test_the_bottom_panel_hands_its_window_over_only_while_undocked() {
            var win = createTemporaryQmlObject("import QtQuick; QtObject { property real x: 0; property real y: 0 }", root)
            var panel = createTemporaryObject(bottomComponent, root, { centralObj: recorder, bottomPanelWindow: win })
            verify(panel)
            compare(panel.overallTimeLine.undockedWindow, null)
            panel.unDocked = true
            compare(panel.overallTimeLine.undockedWindow, win)
        }
        function test_an_undocked_panels_window_follows_background_drags() {
            var t = makeTimeline()
            var win = createTemporaryQmlObject("import QtQuick; QtObject { property real x: 0; property real y: 0 }", root)
            var background = findChild(t, "timelineBackground")
            verify(background)
            verify(!background.enabled)
            t.undockedWindow = win
            verify(background.enabled)
            // The strip's lower right corner, where no control lies.
            var x = t.width - 3
            var y = t.height - 3
            mousePress(t, x, y)
            mouseMove(t, x - 25, y - 10)
            mouseRelease(t, x - 25, y - 10)
            compare(win.x, -25)
            compare(win.y, -10)
        }

        function test_slider_release_snaps_onto_a_close_key() {
            var t = makeTimeline()
            recorder.answers = { GetClosestKnot: 12 }
            t.currentFrameTime = 12.0004
            t.sliderReleased()
            compare(t.currentFrameTime, 12)
            compare(lastArgs("setCurrentFrame"), [12])
            compare(lastArgs("updateSelectedObjects"), [true])
            recorder.answers = { GetClosestKnot: 1e6 }
            t.currentFrameTime = 20.5
            t.sliderReleased()
            compare(t.currentFrameTime, 20.5)
        }

        function test_markers_select_move_and_store() {
            var t = makeTimeline()
            var overlay = { attributes: [{ Name: "Self", Value: "OV-1" }, { Name: "KnotValue", Value: 5 },
                                         { Name: "SelectedOut", Value: true }, { Name: "IsActive", Value: true }] }
            t.sgImageOverlays = [overlay]
            t.placeMarkers()
            verify(t.overlaySelected)
            verify(!t.refposSelected)
            var marker = t.overlayMarkers.itemAt(0)
            verify(marker)
            compare(marker.iconColor, Qt.color("white"))
            marker.markerPressed()
            compare(recorder.callsOf("SetBoxSelected"), [[["OV-1"], false], [["OV-1"], true]])
            marker.markerMoved(t.timeToX(8))
            compare(lastArgs("SetImageOverlayKnotVal"), ["OV-1", 8])
            marker.markerReleased()
            compare(recorder.callsOf("CreateStorePoint").length, 1)
        }

        function test_overlay_marker_colours_data() {
            return [
                { tag: "always active", active: true, enabled: true, selected: false, hovered: true, colour: Qt.rgba(1, 0, 0, 1) },
                { tag: "always active, away", active: true, enabled: true, selected: false, hovered: false, colour: Qt.rgba(0.8, 0, 0, 1) },
                { tag: "enabled", active: false, enabled: true, selected: false, hovered: true, colour: Qt.rgba(0.9, 0, 0.9, 0.9) },
                { tag: "enabled, away", active: false, enabled: true, selected: false, hovered: false, colour: Qt.rgba(0.7, 0, 0.7, 0.9) },
                { tag: "disabled", active: false, enabled: false, selected: false, hovered: false, colour: Qt.color("gray") },
                { tag: "selected", active: true, enabled: true, selected: true, hovered: false, colour: Qt.rgba(1, 1, 1, 1) }
            ]
        }
        function test_overlay_marker_colours(data) {
            var t = makeTimeline()
            var node = { attributes: [{ Name: "IsActive", Value: data.active }, { Name: "Enabled", Value: data.enabled },
                                      { Name: "SelectedOut", Value: data.selected }] }
            compare(t.overlayMarkerColour(node, false, data.hovered), data.colour)
            compare(t.overlayMarkerColour(node, true, data.hovered), Qt.rgba(1, 1, 1, 1), "white while pressed")
        }

        function test_a_marker_press_selects_only_exact_knot_matches() {
            var t = makeTimeline()
            function overlay(id, knot) {
                return { attributes: [{ Name: "Self", Value: id }, { Name: "KnotValue", Value: knot }] }
            }
            t.sgImageOverlays = [overlay("A", 12), overlay("B", 12.0001), overlay("C", 12), overlay("D", 11)]
            t.placeMarkers()
            t.overlayMarkers.itemAt(0).markerPressed()
            compare(recorder.callsOf("SetBoxSelected"), [[["A", "B", "C", "D"], false], [["A", "C"], true]])
        }

        function test_a_synced_marker_spans_left_and_right_and_its_handles_set_them() {
            var t = makeTimeline()
            t.startTime = 0
            t.timeSpacing = 20
            t.timeDivision = 1
            t.timeLineOffset = 0
            var node = { attributes: [{ Name: "Self", Value: "OV" }, { Name: "KnotValue", Value: 10 }, { Name: "Enabled", Value: true },
                                      { Name: "SynWithTimeline", Value: true }, { Name: "Left", Value: 2 }, { Name: "Right", Value: 3 }] }
            t.sgImageOverlays = [node]
            t.placeMarkers()
            var marker = t.overlayMarkers.itemAt(0)
            verify(marker.showBar)
            compare(marker.spanLeft, -40)
            compare(marker.spanRight, 60)
            marker.spanReleased(true, -80)
            compare(lastArgs("setIOLeft"), ["OV", 4])
            marker.spanReleased(false, 30)
            compare(lastArgs("setIORight"), ["OV", 2], "to the resolution's decimals (none for whole frames)")
            t.decimalVal2 = 1
            marker.spanReleased(false, 30)
            compare(lastArgs("setIORight"), ["OV", 1.5])
            marker.spanReleased(false, -30)
            compare(lastArgs("setIORight"), ["OV", 0], "a span never turns negative")
        }

        function test_ghost_control_switches_and_changes_mode_only_while_on() {
            var t = makeTimeline()
            var ghosts = t.ghostControl
            ghosts.chooseMode(true)
            compare(recorder.callsOf("SetGhostMode").length, 0)
            ghosts.toggleGhosts()
            compare(lastArgs("SetGhostsVisible"), [true])
            ghosts.chooseMode(true)
            compare(lastArgs("SetGhostMode"), [true])
            ghosts.resText = "0.5"
            ghosts.acceptRes()
            compare(lastArgs("SetGhostSnap"), [0.5])
        }

        function test_settings_values_reach_the_ghost_control() {
            var t = makeTimeline()
            t.sgAllSettingsNodes = [{ attributes: [{ Name: "GhostSnap", Value: 2 }, { Name: "GhostTransparency", Value: 0.3 },
                                                   { Name: "GhostsVisible", Value: true }, { Name: "GhostMode", Value: 1 }] }]
            t.updateValues()
            compare(t.ghostControl.resText, "2")
            compare(t.ghostControl.transparency, 0.3)
            verify(t.ghostControl.active)
            verify(t.ghostControl.modebool)
            compare(recorder.callsOf("SetGhostsVisible"), [[true]])
            t.updateValues() // unchanged: no second call
            compare(recorder.callsOf("SetGhostsVisible").length, 1)
        }
    }

    TestCase {
        name: "AnimationStackDialog"
        when: windowShown

        function init() {
            recorder.answers = {}
            recorder.reset()
        }
        function test_delete_takes_the_stack_shown_in_the_chosen_scene() {
            var dialog = createTemporaryObject(dialogComponent, root, { centralObject: recorder })
            dialog.sgScenes = [{ Name: "Scene", UUID: "SC-A" }, { Name: "Scene2", UUID: "SC-B" }]
            dialog.sgAnimStacks = [{ Name: "Walk", UUID: "ST-1", Scene: "SC-A" }, { Name: "Run", UUID: "ST-2", Scene: "SC-A" },
                                   { Name: "Jump", UUID: "ST-3", Scene: "SC-B" }, { Name: "Idle", UUID: "ST-4", Scene: "SC-B" }]
            compare(dialog.title, "Delete Animation")
            dialog.visible = true
            dialog.sceneCombo.currentIndex = 1
            dialog.refillStacks()
            compare(dialog.stackCombo.count, 2)
            dialog.stackCombo.currentIndex = 1
            recorder.answers = { DeleteSelectedAnimationStack: false }
            dialog.accept()
            compare(recorder.callsOf("DeleteSelectedAnimationStack"), [["SC-B", "ST-4"]])
            verify(dialog.visible) // refused: the window stays
            recorder.answers = { DeleteSelectedAnimationStack: true }
            dialog.accept()
            verify(!dialog.visible)
        }
        function test_create_sends_the_name_and_resets_it() {
            var dialog = createTemporaryObject(dialogComponent, root, { centralObject: recorder, createAnimStack: true })
            dialog.sgScenes = [{ Name: "Scene", UUID: "SC-A" }]
            compare(dialog.title, "Create New Animation")
            dialog.visible = true
            compare(dialog.nameField.text, "New Animation")
            dialog.nameField.text = "Walk"
            recorder.answers = { CreateNewAnimationStack: true }
            dialog.accept()
            compare(recorder.callsOf("CreateNewAnimationStack"), [["SC-A", "Walk"]])
            verify(!dialog.visible)
            compare(dialog.nameField.text, "New Animation")
        }
    }
}

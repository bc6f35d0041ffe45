// The overlay tool box against the recording controller: shown for selected overlays, its controls
// set from the one selected overlay and naming it, the 2D tools with their cursors, the toggles, and
// two selected overlays that no control changes.
import QtQuick
import QtTest
import TAVOCentral 1.0
import "qrc:/qml/Components"

Item {
    id: root
    width: 1600
    height: 900

    TAVOCentral { id: recorder }
    // What the tool box needs of the left tool bar.
    QtObject {
        id: leftBox
        property var pointerOption: QtObject {}
        property var chosen: undefined
        function changeOptionTo(option, colour) { chosen = option }
    }
    Component {
        id: boxComponent
        ImageToolBox { anchors.fill: parent; centralObject: recorder; leftToolBoxIn: leftBox }
    }

    function overlay(id, selected, extra) {
        var attributes = [{ Name: "Self", Value: id }, { Name: "SelectedOut", Value: selected },
                          { Name: "BrushSize", Value: 3 }, { Name: "Opacity", Value: 0.4 },
                          { Name: "PencilColor", Value: [0, 255, 0, 255] }, { Name: "Enabled", Value: true },
                          { Name: "IsActive", Value: false }, { Name: "IsInViewport", Value: false },
                          { Name: "PlayVideo", Value: false }, { Name: "SynWithTimeline", Value: false },
                          { Name: "Mute", Value: true }, { Name: "PlaybackPos", Value: 0.25 }]
        for (var k in extra)
            for (var i = 0; i < attributes.length; ++i)
                if (attributes[i].Name === k)
                    attributes[i].Value = extra[k]
        return { Type: 27, attributes: attributes }
    }

    TestCase {
        name: "ImageToolBox"
        when: windowShown

        function init() {
            recorder.answers = {}
            recorder.config = {}
            recorder.reset()
            TAVOStyle.centralObject = recorder
            leftBox.chosen = undefined
        }
        function makeBox(overlays) {
            var box = createTemporaryObject(boxComponent, root)
            verify(box)
            box.sgImageOverlays = overlays
            box.sgIOLength = overlays.length
            recorder.reset()
            return box
        }
        function lastArgs(name) {
            var calls = recorder.callsOf(name)
            verify(calls.length > 0, name + " was not called")
            return calls[calls.length - 1]
        }

        function test_hidden_without_a_selected_overlay() {
            var box = makeBox([overlay("A", false, {})])
            verify(!box.visible)
            box.sgImageOverlays = [overlay("A", true, {})]
            verify(box.visible)
            compare(box.uuid, "A")
            verify(box.showTransRect, "a flat overlay tints the viewport")
        }

        function test_one_selected_overlay_sets_the_controls_and_is_named() {
            var box = makeBox([overlay("A", false, {}), overlay("B", true, {})])
            compare(box.uuid, "B")
            compare(box.nibSlider.value, 3)
            compare(box.opacitySlider.value, 0.4)
            compare(box.pencilColorButton.selectedColor, Qt.rgba(0, 1, 0, 1))
            verify(box.muteToggle.active)
            verify(box.enableToggle.active)
            compare(box.playbackSlider.value, 25)
            mouseClick(box.loadButton)
            compare(recorder.callsOf("loadImageFor"), [["B"]])
            mouseClick(box.saveButton)
            compare(lastArgs("saveImageFor"), ["B"])
            mouseClick(box.activeToggle)
            compare(lastArgs("setIOIsActive"), ["B", true])
            mouseClick(box.muteToggle)
            compare(lastArgs("setIOMute"), ["B", false])
            mouseClick(box.syncToggle)
            compare(lastArgs("setIOSync"), ["B", true])
            mouseClick(box.enableToggle)
            compare(lastArgs("setIOEnabled"), ["B", false])
            mouseClick(box.playToggle)
            compare(lastArgs("setIOPlayPause"), ["B", true])
        }

        function test_the_sliders_send_their_values() {
            var box = makeBox([overlay("A", true, {})])
            box.nibSlider.value = 5
            box.nibSlider.moved()
            compare(lastArgs("setBrushSize"), ["A", 5])
            box.opacitySlider.value = 0.7
            box.opacitySlider.moved()
            compare(lastArgs("setOpacity"), ["A", 0.7])
            mousePress(box.playbackSlider, 1, box.playbackSlider.height / 2)
            mouseRelease(box.playbackSlider, 1, box.playbackSlider.height / 2)
            var seek = lastArgs("setIOSeekPos")
            compare(seek[0], "A")
            verify(seek[1] >= 0 && seek[1] < 0.1, "value / 100")
        }

        function test_tools_choose_the_mode_and_the_cursor_and_hiding_returns_to_the_pointer() {
            var box = makeBox([overlay("A", true, {})])
            mouseClick(box.pencilButton)
            compare(recorder.callsOf("setSelectionMode"), [[3]])
            compare(recorder.callsOf("set2DTool"), [[true, "Pencil"]])
            compare(leftBox.chosen, null, "the left tool bar shows no tool")
            verify(!box.erasing)
            verify(box.selectedRect)
            mouseClick(box.eraserButton)
            compare(lastArgs("setSelectionMode"), [4])
            compare(recorder.callsOf("set2DTool").slice(1), [[false, ""], [true, "Eraser"]], "one tool cursor at a time")
            verify(box.erasing)
            mouseClick(box.moveButton)
            compare(lastArgs("set2DTool"), [true, "ImageMove"])
            mouseClick(box.scaleButton)
            compare(lastArgs("setSelectionMode"), [6])
            compare(lastArgs("set2DTool"), [true, "ImageScale"])
            recorder.reset()
            box.sgImageOverlays = [overlay("A", false, {})]
            verify(!box.visible)
            compare(recorder.callsOf("setSelectionMode"), [[0]])
            compare(recorder.callsOf("set2DTool"), [[false, ""]])
            compare(leftBox.chosen, leftBox.pointerOption)
        }

        function test_in_3d_the_pencil_and_eraser_are_off() {
            var box = makeBox([overlay("A", true, {})])
            mouseClick(box.viewportToggle)
            compare(lastArgs("setIOIsInViewport"), ["A", true])
            compare(leftBox.chosen, leftBox.pointerOption)
            box.sgImageOverlays = [overlay("A", true, { IsInViewport: true })]
            verify(box.pencilButton.disabled)
            verify(box.eraserButton.disabled)
            verify(!box.moveButton.disabled)
            verify(!box.showTransRect)
            recorder.reset()
            mouseClick(box.pencilButton)
            compare(recorder.callsOf("setSelectionMode").length, 0)
        }

        function test_synced_video_controls_are_disabled() {
            var box = makeBox([overlay("A", true, { SynWithTimeline: true })])
            verify(!box.playToggle.enabled)
            verify(!box.playbackSlider.enabled)
        }

        function test_two_selected_overlays_change_nothing() {
            var box = makeBox([overlay("A", true, {}), overlay("B", true, {})])
            verify(box.visible)
            compare(box.uuid, "")
            compare(box.nibSlider.value, 1.0)
            compare(box.opacitySlider.value, 1.0)
            compare(box.pencilColorButton.selectedColor, Qt.color("white"))
            mouseClick(box.loadButton)
            mouseClick(box.saveButton)
            mouseClick(box.activeToggle)
            box.nibSlider.moved()
            var names = recorder.names()
            for (var i = 0; i < names.length; ++i)
                verify(["loadImageFor", "saveImageFor", "setIOIsActive", "setBrushSize"].indexOf(names[i]) < 0, names[i])
        }
    }
}

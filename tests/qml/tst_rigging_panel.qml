// The rigging section: which command each control sends with which values, the bind-adjustment
// drag and its release, the end fields, the refresh and the reset of a new scene.
import QtQuick
import QtTest
import TAVOCentral 1.0
import "qrc:/qml/Components"

Item {
    id: root
    width: 800
    height: 900

    TAVOCentral { id: recorder }
    Item {
        id: toolBox
        function changeCreateJointMode(val) { recorder.record("changeCreateJointMode", [val]) }
        function changeWeightPaintMode(val) { recorder.record("changeWeightPaintMode", [val]) }
    }
    Component { id: panelComponent; RiggingSettings { width: 400; centralObject: recorder; leftToolBox: toolBox } }

    TestCase {
        name: "RiggingPanel"
        when: windowShown

        function init() {
            recorder.answers = {}
            recorder.reset()
            TAVOStyle.centralObject = recorder
        }
        function find(item, text) {
            if (item.text === text || item.label === text)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = find(item.children[i], text)
                if (found)
                    return found
            }
            return null
        }
        function click(page, text) {
            var button = find(page, text)
            verify(button, text)
            mouseClick(button)
        }
        function makePanel(paintMode) {
            var page = createTemporaryObject(panelComponent, root)
            recorder.answers = { getWeightPaintMode: paintMode, getJointCreatingMode: false }
            page.updateAllValues()
            recorder.reset()
            return page
        }
        // Press in the middle of the slider, move to fraction, release there.
        function drag(slider, fraction) {
            var y = slider.height / 2
            mousePress(slider, slider.width / 2, y)
            mouseMove(slider, slider.width * (0.5 + (fraction - 0.5) / 2), y)
            mouseMove(slider, slider.width * fraction, y)
            mouseRelease(slider, slider.width * fraction, y)
        }

        function test_buttons_and_toggles_send_their_commands() {
            var page = makePanel(true)
            click(page, "Auto Rigging")
            click(page, "Detach Skin")
            click(page, "X-Mirror")
            click(page, "Skeleton scene")
            click(page, "Auto Norm")
            click(page, "Face Only")
            compare(recorder.allCalls().map(c => [c.name, c.args]), [
                ["ComputeAutoWeights", []], ["DetachSkin", []], ["SetUseXMirror", [true]], ["SetSkelNewScene", [true]],
                ["SetWeightPaintAutoNormalize", [false]], ["SetWeightPaintThroughAll", [true]]])
            verify(find(page, "Through"), "the through button names its state")
            recorder.reset()
            mouseClick(page.createJointSwitch.children[1])
            mouseClick(page.weightPaintSwitch.children[1])
            compare(recorder.names(), ["changeCreateJointMode", "changeWeightPaintMode"])
            compare(recorder.callsOf("changeCreateJointMode"), [[true]])
        }
        function test_paint_sliders_send_their_values_radius_in_pixels() {
            var page = makePanel(true)
            page.strengthSlider.value = 0.3
            page.weightSlider.value = 0.6
            page.radiusSlider.value = 0.5
            compare(recorder.callsOf("SetWeightPaintStrength"), [[0.3]])
            compare(recorder.callsOf("SetWeightPaintMaxWeight"), [[0.6]])
            compare(recorder.callsOf("SetPixelRadius"), [[50]])
        }
        function test_refresh_enables_the_brush_only_in_weight_paint_mode() {
            var page = makePanel(false)
            verify(!page.strengthSlider.enabled)
            verify(!page.autoNormButton.enabled)
            verify(!page.weightPaintSwitch.on)
            recorder.answers = { getWeightPaintMode: true, getJointCreatingMode: true }
            page.updateAllValues()
            verify(page.strengthSlider.enabled)
            verify(page.radiusSlider.enabled)
            verify(page.throughButton.enabled)
            verify(page.weightPaintSwitch.on)
            verify(page.createJointSwitch.on)
        }
        function test_rotation_drag_sends_each_move_and_release_stashes_once() {
            var page = makePanel(false)
            var slider = page.xRow.slider
            drag(slider, 0.75)
            var moves = recorder.callsOf("SetValsForInterimBindPoseMatrix")
            verify(moves.length >= 1, "sent while pressed")
            for (var i = 0; i < moves.length; ++i) {
                compare(moves[i][0], 1)
                verify(moves[i][1] > 0)
                compare(moves[i][2], 0)
                compare(moves[i][3], 0)
            }
            verify(moves[moves.length - 1][1] > 60)
            compare(recorder.callsOf("StashValues").length, 1)
            compare(recorder.names()[recorder.names().length - 1], "StashValues")
            compare(slider.value, 0, "back to the middle, unsent")
        }
        function test_translation_ranges_and_end_fields_set_the_middle() {
            var page = makePanel(false)
            click(page, "Translation")
            compare(recorder.names(), [], "switching the kind sends nothing")
            compare(page.yRow.slider.from, -1)
            compare(page.yRow.slider.to, 1)
            page.xRow.lowerField.text = "0"
            page.xRow.lowerField.forceActiveFocus()
            keyClick(Qt.Key_Return)
            page.xRow.upperField.text = "10"
            page.xRow.upperField.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(page.xRow.slider.value, 5)
            compare(recorder.names(), [])
            drag(page.yRow.slider, 0.25)
            var moves = recorder.callsOf("SetValsForInterimBindPoseMatrix")
            verify(moves.length >= 1)
            compare(moves[0][0], 0)
            compare(moves[0][1], 5)
            verify(moves[moves.length - 1][2] < 0)
            click(page, "Rotation")
            compare(page.zRow.slider.from, -180)
            compare(page.zRow.slider.value, 0)
        }
        function test_sliders_ignore_the_wheel() {
            var page = makePanel(false)
            var slider = page.zRow.slider
            mouseWheel(slider, slider.width / 2, slider.height / 2, 0, 120)
            compare(slider.value, 0)
            compare(recorder.names(), [])
        }
        function test_reset_sends_the_new_scene_defaults_once() {
            var page = makePanel(true)
            page.strengthSlider.value = 0.3
            click(page, "X-Mirror")
            recorder.reset()
            page.resetOptions()
            compare(recorder.allCalls().map(c => [c.name, c.args]), [
                ["SetWeightPaintStrength", [1.0]], ["SetWeightPaintMaxWeight", [1.0]], ["SetPixelRadius", [40]],
                ["SetWeightPaintAutoNormalize", [true]], ["SetUseXMirror", [false]], ["SetWeightPaintThroughAll", [false]]])
            verify(!page.xMirrorButton.active)
            compare(page.strengthSlider.value, 1.0)
        }
    }
}

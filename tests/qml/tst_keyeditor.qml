// The key editor panel against the recording controller: the eleven view factors, the label switches
// and their captions, snapping with its messages, and the reset.
import QtQuick
import QtTest
import TAVOCentral 1.0
import "qrc:/qml/Components"

Item {
    id: root
    width: 1600
    height: 400

    TAVOCentral { id: recorder }
    QtObject {
        id: fakeTimeline
        property real timeSpacing: 25
        property real timeDivision: 5
        property real timeLineOffset: 3
        property real startTime: 1
        property real endTime: 120
        property real startZoom: 0
        property real endZoom: 50
    }
    Component { id: editorComponent; KeyEditor { width: 1000; height: 300 } }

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
            e.keyEditorReset()
            compare(e.yscalefac, 1)
            compare(e.overallYoffset, 0)
            compare(e.softSlider.value, 0.01)
            verify(recorder.names().indexOf("RenderKeyEditor") >= 0)
        }
    }
}

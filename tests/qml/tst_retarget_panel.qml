// The retargeting section and the animation transfer window: the commands their controls send, the
// skeleton labels, the show-map toggle, the range pair and the progress text.
import QtQuick
import QtTest
import TAVOCentral 1.0
import "qrc:/qml/Components"

Item {
    id: root
    width: 800
    height: 600

    TAVOCentral { id: recorder }
    Component { id: panelComponent; RetargetSettings { width: 300; centralObject: recorder } }
    Component { id: dialogComponent; AnimationTransferDialog { width: 600; height: 200; centralObj: recorder } }

    function retargeter(source, target) {
        return { attributes: [{ Name: "SourceSkel", Value: source }, { Name: "TargetSkel", Value: target }] }
    }
    function find(item, text) {
        if (item.label === text || item.text === text || item.toolTip === text)
            return item
        var children = item.contentItem && item.contentItem.children ? item.contentItem.children : item.children
        for (var i = 0; i < children.length; ++i) {
            var found = find(children[i], text)
            if (found)
                return found
        }
        return null
    }

    TestCase {
        name: "RetargetPanel"
        when: windowShown

        function init() {
            recorder.answers = {}
            recorder.reset()
            TAVOStyle.centralObject = recorder
        }
        function click(page, text) {
            var control = find(page, text)
            verify(control, text)
            mouseClick(control)
        }

        function test_buttons_send_their_commands() {
            var page = createTemporaryObject(panelComponent, root)
            var opened = 0
            page.animationDialogRequested.connect(function() { ++opened })
            click(page, "Set Source")
            click(page, "Set Target")
            click(page, "Find\nMap")
            click(page, "Add to Map")
            click(page, "Flip Sources and Targets")
            click(page, "Pose")
            click(page, "Animation")
            compare(recorder.names(), ["SetSelectedAsRetargetSource", "SetSelectedAsRetargetTarget", "AutoMap",
                                       "AddSelectedToMapping", "FlipSourceAndTarget", "TransferPosture"])
            compare(opened, 1, "the Animation button asks for the transfer window")
            compare(find(page, "Flip Sources and Targets").iconUnicode, "\uf362")
        }
        function test_show_map_toggle_and_reset() {
            var page = createTemporaryObject(panelComponent, root)
            var toggle = find(page, "Show Mapping in Viewport")
            compare(toggle.iconUnicode, "\uf06e")
            mouseClick(toggle)
            compare(toggle.iconUnicode, "\uf070")
            mouseClick(toggle)
            compare(recorder.callsOf("SetShowMapping"), [[false], [true]])
            recorder.reset()
            page.resetOptions()
            compare(recorder.callsOf("SetShowMapping").length, 0, "already on: nothing to send")
            mouseClick(toggle)
            recorder.reset()
            page.resetOptions()
            compare(recorder.callsOf("SetShowMapping"), [[true]], "after a new scene the lines show again")
            compare(toggle.iconUnicode, "\uf06e")
        }
        function test_skeleton_labels() {
            var page = createTemporaryObject(panelComponent, root)
            var cases = [
                { name: "LeftHandIndexFinger01", shown: "LeftHandIn...exFinger01" },
                { name: "LeftHandIndexFinger0", shown: "LeftHandIndexFinger0" },
                { name: "Armature", shown: "Armature" },
                { name: "", shown: "Set Source" },
            ]
            for (var i = 0; i < cases.length; ++i) {
                recorder.answers = { GetNameForUUID: cases[i].name }
                page.allSGRetargeters = [retargeter("SK-1", "")]
                page.updateAllValues()
                compare(page.sourceButton.label, cases[i].shown, cases[i].name)
                compare(page.targetButton.label, "Set Target", "no target skeleton")
            }
            compare(recorder.callsOf("GetNameForUUID")[0], ["SK-1"])
            recorder.answers = { GetNameForUUID: "Target_Rig" }
            page.allSGRetargeters = [retargeter("", "SK-2")]
            page.updateValues()
            compare(page.sourceButton.label, "Set Source")
            compare(page.targetButton.label, "Target_Rig")
            page.allSGRetargeters = []
            page.updateValues()
            compare(page.targetButton.label, "Set Target", "no retargeter")
        }
    }

    TestCase {
        name: "AnimationTransferDialog"
        when: windowShown

        function init() {
            recorder.answers = {}
            recorder.reset()
            TAVOStyle.centralObject = recorder
        }
        function openDialog() {
            var dialog = createTemporaryObject(dialogComponent, root)
            compare(dialog.title, "Animation Transfer")
            verify(!dialog.visible, "made hidden")
            dialog.visible = true
            waitForRendering(dialog.contentItem)
            return dialog
        }

        function test_start_hands_the_shown_options_over_first() {
            var dialog = openDialog()
            verify(dialog.fullAnimationButton.active)
            verify(!dialog.sliderIntervalButton.active)
            verify(dialog.minimiseSlidingButton.active)
            mouseClick(find(dialog.contentItem, "<u>S</u>tart"))
            compare(recorder.allCalls(), [{ name: "SetFullTransfer", args: [true] },
                                          { name: "SetMinimizeSlidingUsingIK", args: [true] },
                                          { name: "TransferAnimation", args: [] }])
            recorder.reset()
            mouseClick(dialog.minimiseSlidingButton)
            compare(recorder.callsOf("SetMinimizeSlidingUsingIK"), [[false]])
            mouseClick(dialog.sliderIntervalButton)
            recorder.reset()
            mouseClick(find(dialog.contentItem, "<u>S</u>tart"))
            compare(recorder.names(), ["SetFullTransfer", "SetMinimizeSlidingUsingIK", "TransferAnimation"])
            compare(recorder.callsOf("SetFullTransfer"), [[false]])
            compare(recorder.callsOf("SetMinimizeSlidingUsingIK"), [[false]])
            recorder.reset()
            mouseClick(find(dialog.contentItem, "S<u>t</u>op"))
            compare(recorder.names(), ["StopAnimationTransfer"])
        }
        function test_range_options_are_a_pair() {
            var dialog = openDialog()
            var steps = [
                { click: dialog.sliderIntervalButton, slider: true, sent: false },
                { click: dialog.sliderIntervalButton, slider: true, sent: false },
                { click: dialog.fullAnimationButton, slider: false, sent: true },
                { click: dialog.fullAnimationButton, slider: false, sent: true },
            ]
            for (var i = 0; i < steps.length; ++i) {
                recorder.reset()
                mouseClick(steps[i].click)
                compare(dialog.sliderIntervalButton.active, steps[i].slider, "step " + i)
                compare(dialog.fullAnimationButton.active, !steps[i].slider, "step " + i)
                compare(recorder.callsOf("SetFullTransfer"), [[steps[i].sent]], "step " + i)
            }
        }
        function test_progress_text_and_reset_on_show_and_hide() {
            var dialog = openDialog()
            compare(dialog.progressBar.progressText, "0%")
            dialog.progress = 0.337
            compare(dialog.progressBar.value, 0.337)
            compare(dialog.progressBar.progressText, "34%")
            dialog.visible = false
            tryCompare(dialog, "progress", 0)
            compare(dialog.progressBar.progressText, "0%")
            dialog.progress = 0.5
            dialog.visible = true
            tryCompare(dialog, "progress", 0, 5000, "reopened during a transfer: 0% until the next signal")
            compare(dialog.progressBar.progressText, "0%")
            mouseClick(find(dialog.contentItem, "<u>C</u>lose"))
            verify(!dialog.visible)
            compare(recorder.callsOf("StopAnimationTransfer").length, 0, "closing leaves the transfer going")
        }
    }
}

// The widget kit and the dialogs' own rules.
import QtQuick
import QtTest
import TAVOCentral 1.0
import "qrc:/qml/Components"

Item {
    id: root
    width: 800
    height: 600

    TAVOCentral { id: recorder }

    Component { id: spinBoxComponent; TAVOSpinBox {} }
    Component { id: sliderComponent; TAVOSlider { width: 200; height: 20 } }
    Component { id: pushButtonComponent; PushButton {} }
    Component { id: colorButtonComponent; ColorButton { label: "Colour"; selectedColor: "blue" } }
    Component { id: fontButtonComponent; FontPushButton { width: 30; height: 30 } }
    Component { id: textAreaComponent; Item { width: 200; height: 100; property alias area: area; TAVOTextArea { id: area } } }
    Component { id: feedbackComponent; FeedBackDialog {} }
    Component { id: updateComponent; UpdateDialog {} }
    Component { id: tipsComponent; StartupDialog {} }
    Component { id: generalComponent; GeneralSettings {} }
    Component { id: panelComponent; PanelItem { width: 200; Rectangle { width: 10; height: 10 } } }
    SignalSpy { id: spy }

    TestCase {
        name: "WidgetKit"
        when: windowShown

        function init() {
            recorder.answers = {}
            recorder.config = {}
            recorder.reset()
            TAVOStyle.centralObject = recorder
            spy.clear()
        }

        function test_spin_box_clamps_to_4999_data() {
            return [
                { tag: "typed 5000", text: "5000", value: 4999 },
                { tag: "typed 4999", text: "4999", value: 4999 },
                { tag: "typed 0", text: "0", value: 0 },
                { tag: "typed 123", text: "123", value: 123 }
            ]
        }
        function test_spin_box_clamps_to_4999(data) {
            var box = createTemporaryObject(spinBoxComponent, root)
            spy.signalName = "valueModified"
            spy.target = box
            box.commit(data.text)
            compare(box.value, data.value)
            compare(box.text, data.value.toString())
            compare(spy.count, 1)
        }
        function test_spin_box_stays_at_zero_and_outside_values_do_not_signal() {
            var box = createTemporaryObject(spinBoxComponent, root)
            spy.signalName = "valueModified"
            spy.target = box
            box.value = 0
            compare(spy.count, 0, "a value set from outside only shows")
            compare(box.text, "0")
            box.commit((box.value - 1).toString())
            compare(box.value, 0)
            compare(spy.count, 1)
        }
        function test_slider_shows_its_fraction_with_percentage() {
            var slider = createTemporaryObject(sliderComponent, root, { from: 0, to: 10, value: 5, percentage: true })
            compare(slider.handleText, "0.5")
            slider.percentage = false
            compare(slider.handleText, "5.0")
        }
        function test_disabled_push_button_never_pushes() {
            var button = createTemporaryObject(pushButtonComponent, root, { disabled: true })
            spy.signalName = "pushed"
            spy.target = button
            mouseClick(button)
            compare(spy.count, 0)
            compare(button.color, TAVOStyle.disabledColor)
            mouseMove(button, 5, 5)
            compare(button.color, TAVOStyle.disabledColor)
            button.disabled = false
            mouseClick(button)
            compare(spy.count, 1)
        }
        function test_cancelled_colour_dialog_changes_nothing() {
            var button = createTemporaryObject(colorButtonComponent, root)
            spy.signalName = "colorChanged"
            spy.target = button
            recorder.answers = { ShowColDialog: Qt.rgba(0, 0, 0, 0) }
            mouseClick(button)
            compare(button.selectedColor, Qt.color("blue"))
            compare(spy.count, 0)
            recorder.answers = { ShowColDialog: Qt.rgba(1, 0, 0, 1) }
            mouseClick(button)
            compare(button.selectedColor, Qt.color("red"))
            compare(spy.count, 1)
        }
        function test_choosing_a_tray_option_swaps_it_with_the_current_one() {
            var button = createTemporaryObject(fontButtonComponent, root, {
                iconUnicode: "A", usePieMenu: true, pieUnicodes: ["B", "C"], toolTip: "a", toolTips: ["b", "c"],
                funcSelected: ["fa", "fb", "fc"] })
            findChild(button, "optionTray").chosen(1)
            compare(button.curUnicode, "C")
            compare(button.pieUnicodes, ["B", "A"])
            compare(button.toolTip, "c")
            compare(button.funcSelected, ["fc", "fb", "fa"])
            compare(button.selectedOption, 1)
        }
        function test_style_colours_follow_the_selection_colour() {
            var before = TAVOStyle.selectColor
            TAVOStyle.selectColor = Qt.rgba(1, 0.5, 0, 0.7)
            fuzzyCompare(TAVOStyle.hoverColor.r, 0.3, 0.01)
            fuzzyCompare(TAVOStyle.hoverColor.g, 0.15, 0.01)
            fuzzyCompare(TAVOStyle.selectionBorderColor.g, 0.5, 0.01)
            TAVOStyle.selectColor = before
        }
        function test_flashing_message_animates_the_background() {
            var holder = createTemporaryObject(textAreaComponent, root)
            holder.area.add("<b>one</b>", false)
            holder.area.add("two", true)
            var text = holder.area.textarea.getText(0, holder.area.textarea.length)
            verify(text.indexOf("one") >= 0 && text.indexOf("two") > text.indexOf("one"))
            tryVerify(function() { return holder.area.textarea.background.color !== TAVOStyle.unselectColor }, 300)
        }
        function test_panel_item_toggles_on_its_bar() {
            var panel = createTemporaryObject(panelComponent, root, { expanded: false })
            verify(!panel.expanded)
            mouseClick(panel, 10, 5)
            verify(panel.expanded)
        }

        function test_feedback_subject_and_body_data() {
            return [
                { tag: "rated positive with address", rating: 4, noRating: false, type: 0, email: "me@example.org",
                  subject: "[Feedback][5/5][Pos][Standalone][ver: 1.1.9]", body: "Sender Email ID : me@example.org\nGreat" },
                { tag: "unrated bug", rating: 2, noRating: true, type: 2, email: "",
                  subject: "[Feedback][Bug][Standalone][ver: 1.1.9]", body: "Great" },
                { tag: "other", rating: 0, noRating: false, type: 4, email: "",
                  subject: "[Feedback][1/5][Oth][Standalone][ver: 1.1.9]", body: "Great" }
            ]
        }
        function test_feedback_subject_and_body(data) {
            var dialog = createTemporaryObject(feedbackComponent, root, { centralObject: recorder })
            dialog.rating = data.rating
            dialog.noRating = data.noRating
            dialog.typeBox.currentIndex = data.type
            dialog.emailField.text = data.email
            dialog.notes.textarea.text = "Great"
            compare(dialog.subject(), data.subject)
            compare(dialog.body(), data.body)
        }
        function test_feedback_reports_the_outcome_when_it_arrives() {
            var dialog = createTemporaryObject(feedbackComponent, root, { centralObject: recorder })
            recorder.answers = { GetFeedbackAddress: "feedback@example.org", GetFeedbackName: "Team" }
            dialog.visible = true
            dialog.send()
            compare(recorder.callsOf("SendEmail").length, 0, "empty notes send nothing")
            dialog.notes.textarea.text = "Hello"
            dialog.send()
            var sent = recorder.callsOf("SendEmail")[0]
            compare(sent[0], "Posewright")
            compare(sent[1], "feedback@example.org")
            compare(sent[2], "Team")
            verify(dialog.sending)
            verify(dialog.visible, "still open while sending")
            recorder.feedbackSendFinished(false)
            verify(!dialog.sending)
            verify(dialog.visible)
            compare(recorder.callsOf("logMsg")[0][0], "<br> <span style = 'color:red'>Your feedback could not be sent.</span>")
            dialog.send()
            recorder.feedbackSendFinished(true)
            verify(!dialog.visible)
            compare(recorder.callsOf("logMsg")[1][0], "<br> <span style = 'color:green'>Your feedback was sent sucessfully.</span>")
        }
        function test_update_dialog_texts_data() {
            return [
                { tag: "newer", version: "1.2.0", noUpdateShow: false, text: "New Update Available, Version 1.2.0" },
                { tag: "latest", version: "1.1.9", noUpdateShow: true, text: "You are at the latest Version 1.1.9" },
                { tag: "failed", version: "0.0.0", noUpdateShow: true, text: "<span style='color:orange'>Could not check for updates</span>" }
            ]
        }
        function test_update_dialog_texts(data) {
            var dialog = createTemporaryObject(updateComponent, root, { centralObject: recorder })
            recorder.answers = { GetNewAppVersion: data.version }
            dialog.noUpdateShow = data.noUpdateShow
            dialog.visible = true
            // A window reports its visibility change once the event loop has run.
            tryCompare(dialog, "message", data.text)
            dialog.visible = false
        }
        // The scene's list of colours starts with its length: the swatches take rows 1 to 4.
        function test_gui_settings_read_the_scene_without_sending_it_back() {
            var general = createTemporaryObject(generalComponent, root, { centralObject: recorder })
            general.sgAllSettingsNodes = [{ Name: "DefaultAllSettingsNode", Type: 25, attributes: [
                { Name: "GhostPalatte", Value: [4, [0.1, 0.2, 0.3, 1], [0.4, 0.5, 0.6, 1], [0.7, 0.8, 0.9, 1], [1, 0, 0, 0.5]] },
                { Name: "LightVisible", Value: false }, { Name: "GizmosScale", Value: 1.25 }] }]
            recorder.reset()
            general.updateValues()
            var expected = [Qt.rgba(0.1, 0.2, 0.3, 1), Qt.rgba(0.4, 0.5, 0.6, 1), Qt.rgba(0.7, 0.8, 0.9, 1), Qt.rgba(1, 0, 0, 0.5)]
            for (var g = 0; g < 4; ++g)
                verify(Qt.colorEqual(general.ghostButtons[g].buttonColor, expected[g]),
                       "swatch " + g + " " + general.ghostButtons[g].buttonColor)
            compare(general.gizmoSlider.value, 1.25)
            compare(recorder.names().filter(function(name) { return name.indexOf("Get") !== 0 }), [])
        }
        function test_tips_next_cycles_and_switch_writes_configuration() {
            var tips = createTemporaryObject(tipsComponent, root, { centralObject: recorder })
            recorder.config = { DoNotShowStartupTips: "1" }
            tips.visible = true
            verify(tips.doNotShow.active, "set from the configuration")
            compare(recorder.callsOf("SetConfig").length, 0, "and not written back")
            for (var i = 0; i < 4; ++i)
                tips.step(1)
            compare(tips.pages.currentIndex, 0)
            tips.doNotShow.toggle()
            compare(recorder.callsOf("SetConfig")[0], ["DoNotShowStartupTips", "0"])
        }
    }
}

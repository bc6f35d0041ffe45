// One row of the scene tree: its visibility button and colours follow the row's node facts as soon
// as the controller's updateGUI arrives, and a hidden parent disables its children's buttons.
import QtQuick
import QtTest
import TAVOCentral 1.0
import "qrc:/qml/Components"

Item {
    id: root
    width: 400
    height: 300

    TAVOCentral { id: recorder }

    ListModel {
        id: rows
        ListElement { display: "Hips"; indentation: 0; hasChildren: true; isExpanded: true; hidden: false
                      isSelected: false; SGuuid: "hips"; SGtype: 3; IsAnimated: false; IsVisible: true; ParentVisible: true }
        ListElement { display: "Spine"; indentation: 1; hasChildren: false; isExpanded: false; hidden: false
                      isSelected: false; SGuuid: "spine"; SGtype: 3; IsAnimated: false; IsVisible: true; ParentVisible: true }
    }
    ListView {
        id: list
        anchors.fill: parent
        model: rows
        delegate: TreeItemView {
            centralobj: recorder
            item: Text { text: rowModel.display; color: textColor }
            arrow: Text { text: "" }
        }
    }

    TestCase {
        name: "TreeRow"
        when: windowShown

        function init() {
            recorder.reset()
            rows.setProperty(0, "IsVisible", true)
            rows.setProperty(1, "IsVisible", true)
            rows.setProperty(1, "ParentVisible", true)
            rows.setProperty(0, "isSelected", false)
            recorder.updateGUI(false)
        }
        function row(i) {
            list.positionViewAtIndex(i, ListView.Contain)
            return list.itemAtIndex(i)
        }

        // The eye button asks the controller; the controller's answer (the model's new facts, then
        // updateGUI) shows at once in the icon, the active state and the button colour.
        function test_the_eye_button_shows_the_new_state_at_once() {
            var hips = row(0)
            verify(hips.visibleButton.visible)
            compare(hips.visibleButton.iconUnicode, "\uf06e")
            hips.visibleButton.clicked()
            compare(recorder.callsOf("ToggleShowHide"), [["hips"]])
            rows.setProperty(0, "IsVisible", false)
            rows.setProperty(1, "ParentVisible", false)
            recorder.updateGUI(false)
            compare(hips.visibleButton.iconUnicode, "\uf070")
            verify(!hips.visibleButton.active)
            compare(hips.visibleButton.selectColor, TAVOStyle.disabledColor)
            // A hidden parent disables its children's buttons.
            verify(!row(1).visibleButton.enabled)
            verify(hips.visibleButton.enabled)
        }
        function test_a_selected_row_is_drawn_in_the_text_colour() {
            var hips = row(0)
            compare(hips.rowTextColor, TAVOStyle.textDullColor)
            rows.setProperty(0, "isSelected", true)
            recorder.updateGUI(true)
            compare(hips.rowTextColor, TAVOStyle.textColor)
            compare(hips.rowIconColor, TAVOStyle.textColor)
        }
    }
}

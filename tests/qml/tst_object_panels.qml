// The object properties panel with its transform and posture pages, and the sketch settings: what
// they show for the records they are given and exactly what they send for a user's action.
import QtQuick
import QtTest
import TAVOCentral 1.0
import "qrc:/qml/Components"

Item {
    id: root
    width: 800
    height: 900

    TAVOCentral {
        id: recorder
        property bool globallocalspace: true
    }
    Component { id: objectComponent; ObjectSettings { width: 400; centralObject: recorder } }
    Component { id: sketchComponent; SketchSettings { width: 400; centralObject: recorder } }
    Component { id: generalComponent; GeneralSettings { width: 400 } }

    function record(type, name, attributes, extra) {
        var list = [{ Name: "Name", Value: name }]
        for (var key in attributes)
            list.push({ Name: key, Value: attributes[key] })
        var result = { Type: type, Name: name, ParentName: "", attributes: list }
        for (var k in extra)
            result[k] = extra[k]
        return result
    }
    function joint(uuid) {
        return record(3, "Knee", { Self: uuid, TransX: 1.23456, TransY: 2, TransZ: 3, Rotation: [0, 0, 0, 1],
                                   ScaleX: 1, ScaleY: 1, ScaleZ: 1,
                                   WorldTransform: [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [4, 5, 6, 1]] })
    }

    TestCase {
        name: "ObjectPanels"
        when: windowShown

        function init() {
            recorder.answers = { GetQuatToEuler: [10, 20, 30], GetMat4x4Decompose: [1, 2, 3, 1, 1, 1, 4, 5, 6] }
            recorder.reset()
            recorder.globallocalspace = true
            TAVOStyle.centralObject = recorder
        }
        function texts(fields) {
            return [fields[0].text, fields[1].text, fields[2].text]
        }
        function enter(field, text) {
            field.text = text
            field.field.forceActiveFocus()
            keyClick(Qt.Key_Return)
        }
        function findText(item, text) {
            if ((item.label === text || item.text === text) && item.visible !== false)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = findText(item.children[i], text)
                if (found)
                    return found
            }
            return null
        }
        function panelWith(records) {
            var panel = createTemporaryObject(objectComponent, root)
            panel.allSGObjects = records
            panel.updateAllValues()
            return panel
        }

        function test_several_objects_show_star_and_send_nothing() {
            var panel = panelWith([joint("J-1"), joint("J-2")])
            compare(panel.objectList.model, ["*", "Knee", "Knee"])
            compare(panel.objectList.currentText, "*")
            compare(texts(panel.transFields), ["-", "-", "-"])
            compare(panel.nameField.text, "-")
            enter(panel.transFields[0], "1")
            enter(panel.rotFields[1], "1")
            enter(panel.scaleFields[2], "1")
            compare(recorder.names().filter(function(n) { return n.startsWith("Set") }), [])

            var empty = panelWith([])
            compare(empty.objectList.model, ["-"])
            enter(empty.transFields[0], "1")
            compare(recorder.callsOf("SetTransValues").length, 0)
        }

        function test_a_joint_in_local_and_global_space() {
            var panel = panelWith([joint("J-1")])
            compare(panel.nameField.text, "Knee")
            compare(texts(panel.transFields), ["1.235", "2", "3"])
            compare(texts(panel.rotFields), ["10", "20", "30"])
            verify(panel.pageLoader.item.participationBox !== undefined, "the joint page")
            verify(!panel.pageLoader.item.disabled)

            enter(panel.transFields[0], "0.5")
            compare(recorder.callsOf("SetTransValues"), [[0.5, 2, 3, "J-1", false]])
            enter(panel.scaleFields[1], "2")
            compare(recorder.callsOf("SetScaleValues"), [[1, 2, 1, 1, "J-1", false]])

            // Global space: world values shown, six arguments with the page's IK choice.
            recorder.globallocalspace = false
            panel.updateValues()
            compare(texts(panel.transFields), ["4", "5", "6"])
            panel.setUsingIK = true
            enter(panel.rotFields[2], "45")
            compare(recorder.callsOf("SetRotValues"), [[1, 2, 45, "J-1", true, true]])

            // A "-" or unparsable field stops the whole row.
            recorder.reset()
            panel.transFields[1].text = "-"
            enter(panel.transFields[0], "1")
            compare(recorder.callsOf("SetTransValues").length, 0)

            panel.nameField.text = "Shin"
            panel.nameField.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(recorder.callsOf("SetObjectName"), [["J-1", "Shin"]])
        }

        function test_effector_and_light_have_no_scale() {
            var effector = record(6, "Effector1", { Self: "E-1", TransGoalX: 1, TransGoalY: 2, TransGoalZ: 3, RotGoal: [0, 0, 0, 1] })
            var light = record(10, "Light0", { Self: "L-1", WorldTransform: [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]] })
            for (var r of [effector, light]) {
                var panel = panelWith([r])
                compare(texts(panel.scaleFields), ["-", "-", "-"], r.Name)
                for (var i = 0; i < 3; ++i)
                    verify(!panel.scaleFields[i].enabled, r.Name)
                enter(panel.scaleFields[0], "2")
                compare(recorder.callsOf("SetScaleValues").length, 0, r.Name)
            }
            compare(texts(panelWith([effector]).transFields), ["1", "2", "3"])
        }

        function test_transform_page_picks_and_removes_the_parent() {
            var transform = record(2, "Hips", { Self: "T-1", TransX: 0, TransY: 0, TransZ: 0, Rotation: [0, 0, 0, 1],
                                                ScaleX: 1, ScaleY: 1, ScaleZ: 1 }, { ParentName: "Scene" })
            var panel = panelWith([transform])
            var page = panel.pageLoader.item
            compare(page.selectedUUID, "T-1")
            compare(page.parentName, "Scene")
            verify(findText(page, "Current Parent Scene"))
            mouseClick(findText(page, "Select Parent"))
            mouseClick(findText(page, "Remove Parent"))
            compare(recorder.callsOf("SetTransParentMode"), [["T-1", true]])
            compare(recorder.callsOf("RemoveTransParent"), [["T-1"]])
        }

        function test_posture_page() {
            var posture = record(28, "PrefPos_0", { Self: "R-1", KnotValue: 12, AlwaysActive: false, RefPosType: 1,
                                                    RefPosColor: [1, 0, 0, 0.5] })
            var panel = panelWith([posture])
            for (var f of panel.transFields.concat(panel.rotFields).concat(panel.scaleFields))
                verify(!f.enabled)
            var page = panel.pageLoader.item
            compare(page.knotField.text, "12.00")
            verify(page.enabledType)
            enter(page.knotField, "12.34")
            compare(recorder.callsOf("SetRefPosKnotVal"), [["R-1", 12.3]])
            mouseClick(page.activeButton)
            compare(recorder.callsOf("setRefPosIsActive"), [["R-1", true]])
            verify(findText(page, "Enabled"))
            mouseClick(findText(page, "Set Current As Pos"))
            mouseClick(findText(page, "Disabled"))
            compare(recorder.callsOf("createOrUpdateRefPos"), [[1], [0]])
            verify(page.colorButton.disabled, "no colour while disabled")
        }

        function test_sketch_settings() {
            var panel = createTemporaryObject(sketchComponent, root)
            panel.updateValues()
            compare(panel.distBox.value, 15)
            verify(panel.distBox.disabled, "raw stroke without a node")
            compare(panel.fitGroup.selected.text, "Raw Stroke")

            panel.sgSketches = [record(12, "DefaultSpline", { Self: "S-1", FitSpline: true, DistBWCPts: 30 })]
            panel.updateValues()
            compare(panel.uuid, "S-1")
            compare(panel.fitGroup.selected.text, "Spline")
            compare(panel.distBox.value, 30)
            verify(!panel.distBox.disabled)
            panel.distBox.commit("6000")
            panel.distBox.commit("-3")
            compare(recorder.callsOf("setSplineFitDist"), [["S-1", 4999], ["S-1", 0]])
            mouseClick(findText(panel, "Raw Stroke"))
            compare(recorder.callsOf("setSplineFitSpline"), [["S-1", false]])

            // Two splines: the defaults, and the spline it had.
            panel.sgSketches = [panel.sgSketches[0], record(12, "Other", { Self: "S-2", FitSpline: true, DistBWCPts: 40 })]
            panel.updateValues()
            compare(panel.sketchList.model, ["*", "DefaultSpline", "Other"])
            compare(panel.distBox.value, 15)
            compare(panel.uuid, "S-1")
        }

        // The settings panel's reset chooses the YZ plane and hides it again.
        function test_reset_all_hides_the_mirror_plane() {
            var general = createTemporaryObject(generalComponent, root, { centralObject: recorder })
            general.resetAll()
            var names = recorder.names()
            var orient = names.indexOf("OrientMirroring")
            verify(orient >= 0)
            compare(recorder.callsOf("OrientMirroring"), [[2]])
            compare(recorder.callsOf("SetShowMirroring"), [[false]])
            verify(names.indexOf("SetShowMirroring") > orient, "after the plane is chosen")
        }
    }
}

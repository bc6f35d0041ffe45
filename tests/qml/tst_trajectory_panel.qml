// The trajectory editing section: what it shows from the records it is given and the commands its
// buttons and slider send.
import QtQuick
import QtTest
import TAVOCentral 1.0
import "qrc:/qml/Components"

Item {
    id: root
    width: 800
    height: 600

    TAVOCentral { id: recorder }
    Component { id: panelComponent; MotionEditingSettings { width: 300; centralObject: recorder } }

    function record(attributes, extra) {
        var list = []
        for (var name in attributes)
            list.push({ Name: name, Value: attributes[name] })
        var result = { attributes: list }
        for (var key in extra)
            result[key] = extra[key]
        return result
    }
    function handler(type, present) {
        return record({ Self: "H-1", PFIKSolverType: type }, { IsOpenCLPresent: present })
    }
    function trajectory(name, type) {
        return record({ Name: name, TrajEffType: type }, {})
    }

    TestCase {
        name: "TrajectoryPanel"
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

        function test_without_opencl_multicore_is_shown_and_opencl_disabled() {
            var page = createTemporaryObject(panelComponent, root)
            page.sgIKHandlers = [handler(3, false)]
            page.updateValues()
            compare(page.solverGroup.selected.text, "MultiCore")
            verify(find(page, "OpenCL").disabled)
            click(page, "OpenCL")
            compare(recorder.callsOf("setPFIKSolverType").length, 0)
            click(page, "MultiCore")
            compare(recorder.callsOf("setPFIKSolverType"), [["MultiCore", "H-1"]])
        }
        function test_refresh_shows_solver_threshold_list_and_type() {
            var page = createTemporaryObject(panelComponent, root)
            page.sgIKHandlers = [handler(3, true)]
            page.sgAllSettingsNodes = [record({ FittingThres: 0.6 }, {})]
            page.updateValues()
            compare(page.solverGroup.selected.text, "OpenCL")
            compare(page.fittingSlider.value, 0.6)
            compare(page.trajectoryList.model, ["-"])
            compare(page.typeGroup.selected.text, "Trans & Rot")

            page.sgTrajectories = [trajectory("Spine_Traj", 2)]
            page.updateValues()
            compare(page.trajectoryList.model, ["Spine_Traj"])
            compare(page.typeGroup.selected.text, "Trans Only")
            verify(!page.trajectoryList.enabled)

            page.sgTrajectories = [trajectory("Spine_Traj", 2), trajectory("Hand_Traj", 3)]
            page.updateValues()
            compare(page.trajectoryList.model, ["*", "Spine_Traj", "Hand_Traj"])
            compare(page.trajectoryList.currentIndex, 0)
            compare(page.typeGroup.selected.text, "Trans & Rot", "several: both")
        }
        function test_buttons_and_slider_send_their_commands() {
            var page = createTemporaryObject(panelComponent, root)
            click(page, "Show")
            click(page, "Hide")
            click(page, "Hide All")
            click(page, "Trans Only")
            click(page, "Trans & Rot")
            compare(recorder.names(), ["ShowSelectedTrajectories", "HideSelectedTrajectories", "HideAllTrajectories",
                                       "SetTrajectoryEffType", "SetTrajectoryEffType"])
            compare(recorder.callsOf("SetTrajectoryEffType"), [[0], [2]])
            recorder.reset()
            var slider = page.fittingSlider
            mousePress(slider, slider.width * 0.75, slider.height / 2)
            compare(recorder.callsOf("SetFittingThres").length, 0, "not while held")
            mouseRelease(slider, slider.width * 0.75, slider.height / 2)
            compare(recorder.callsOf("SetFittingThres"), [[slider.value]])
            verify(slider.value > 0.5)
        }
    }
}

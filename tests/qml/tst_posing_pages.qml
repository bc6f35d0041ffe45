// The posing pages: the IK settings section, the effector page and the joint page show the records
// they are given and send the controller exactly the commands and arguments a user's action asks for.
import QtQuick
import QtTest
import TAVOCentral 1.0
import "qrc:/qml/Components"

Item {
    id: root
    width: 800
    height: 600

    TAVOCentral {
        id: recorder
        property bool globallocalspace: false
    }
    QtObject {
        id: owner
        property bool setUsingIK: false
    }
    Component { id: ikComponent; IKSettings { width: 300; centralObject: recorder } }
    Component { id: effectorComponent; IKEffectorSettingsObj { width: 300; centralObject: recorder } }
    Component { id: jointComponent; JointSettingsObj { width: 400; centralObject: recorder; objSettings: owner } }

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
        return record({ Self: "H-1", IKSolverType: type, MaxIterations: 25, UseRefPos: true },
                      { IsOpenCLPresent: present, OpenCLDevices: present ? ["Device A", "Device B"] : [] })
    }

    TestCase {
        name: "PosingPages"
        when: windowShown

        function init() {
            recorder.answers = {}
            recorder.reset()
            recorder.globallocalspace = false
            owner.setUsingIK = false
            TAVOStyle.centralObject = recorder
        }
        function findButton(item, text) {
            if (item.text === text && item.radioGroup !== undefined)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = findButton(item.children[i], text)
                if (found)
                    return found
            }
            return null
        }
        function clickButton(page, text) {
            var button = findButton(page, text)
            verify(button, text)
            mouseClick(button)
        }

        // ---- IK settings ----

        function test_ik_settings_before_data_and_without_opencl() {
            var page = createTemporaryObject(ikComponent, root)
            compare(page.maxIterations.value, 10)
            compare(page.solverGroup.selected.text, "MultiCore")
            verify(!findButton(page, "Seqential").visible)
            clickButton(page, "MultiCore")
            compare(recorder.names().length, 0, "nothing is sent before a handler is known")

            page.sgIKHandlers = [handler(2, false)]
            page.updateValues()
            verify(findButton(page, "OpenCL").disabled)
            verify(!page.deviceList.enabled)
            compare(page.maxIterations.value, 25)
            verify(page.useRefPos.active)
            compare(page.useRefPos.label, "Enabled")
            clickButton(page, "OpenCL")
            compare(recorder.callsOf("setIKSolverType").length, 0)
        }
        function test_ik_settings_send_with_the_handlers_uuid() {
            var page = createTemporaryObject(ikComponent, root)
            page.sgIKHandlers = [handler(3, true)]
            page.updateValues()
            compare(page.solverGroup.selected.text, "OpenCL")
            verify(page.deviceList.enabled)
            compare(page.deviceList.count, 2)
            clickButton(page, "MultiCore")
            compare(recorder.callsOf("setIKSolverType"), [["MultiCore", "H-1"]])
            page.maxIterations.commit("5000")
            compare(recorder.callsOf("setMaxIKIterations"), [[4999, "H-1"]])
            mouseClick(page.useRefPos)
            compare(recorder.callsOf("setUseRefPos"), [[false, "H-1"]])
            compare(page.useRefPos.label, "Disabled")
            page.deviceList.activated(1)
            compare(recorder.callsOf("SetOpenCLDevice"), [["Device B"]])
        }
        function test_ik_settings_read_nothing_with_two_handlers() {
            var page = createTemporaryObject(ikComponent, root)
            page.sgIKHandlers = [handler(1, true), handler(3, true)]
            page.updateValues()
            compare(page.handlerUUID, "")
            compare(page.maxIterations.value, 10)
            compare(page.solverGroup.selected.text, "MultiCore")
        }

        // ---- Effector page ----

        function test_effector_page_shows_the_record_and_sends_its_commands() {
            var page = createTemporaryObject(effectorComponent, root)
            page.allSGObjects = [record({ Self: "E-1", EffectorType: 2, Priority: 7, NonSticky: true, Enabled: false })]
            page.currentIndex = 0
            page.updateValues()
            compare(page.typeGroup.selected.text, "Translate")
            compare(page.priorityBox.value, 7)
            verify(!page.stickyButton.active, "sticky shows the opposite of NonSticky")
            verify(!page.enabledButton.active)

            mouseClick(page.stickyButton)
            verify(page.stickyButton.active)
            mouseClick(page.enabledButton)
            clickButton(page, "Rotate")
            page.priorityBox.commit("5000")
            compare(recorder.names(), ["toggleIKEffectorNonSticky", "toggleIKEffectorEnabled", "setIKEffectorType", "setPriority"])
            compare(recorder.callsOf("setIKEffectorType"), [["Rotate"]])
            compare(recorder.callsOf("setPriority"), [[4999]])
        }
        function test_effector_page_skips_the_star_entry() {
            var page = createTemporaryObject(effectorComponent, root)
            page.allSGObjects = [record({ Self: "E-1", EffectorType: 1, Priority: 3 }),
                                 record({ Self: "E-2", EffectorType: 3, Priority: 4 })]
            page.currentIndex = 2
            page.updateValues()
            compare(page.selectedUUID, "E-2")
            compare(page.typeGroup.selected.text, "Both")
            compare(page.priorityBox.value, 4)
        }

        // ---- Joint page ----

        function joint(page, attributes) {
            page.allSGObjects = [record(attributes)]
            page.currentIndex = 0
            page.selectedUUID = attributes.Self || ""
            page.disabled = false
            page.updateValues()
        }
        function test_joint_page_shows_type_levels_and_mode() {
            var page = createTemporaryObject(jointComponent, root)
            joint(page, { Self: "J-1", AnatomicalType: 2, RecruitmentLevel: 3, PinningRecruitmentLevel: 2, PinningMode: 2 })
            compare(page.typeGroup.selected.text, "Rot & Trans")
            compare(page.participationBox.value, 3)
            compare(page.pinningBox.value, 2)
            compare(page.pinningGroup.selected.text, "Trans")
            page.allSGObjects = []
            page.updateValues()
            compare(page.participationBox.value, 0)
            compare(page.pinningBox.value, 0)
            compare(recorder.names().length, 0, "shown values send nothing")
        }
        function test_joint_page_sends_its_commands_with_the_joints_uuid() {
            var page = createTemporaryObject(jointComponent, root)
            joint(page, { Self: "J-1", AnatomicalType: 1, PinningMode: 3 })
            page.participationBox.commit("5000")
            page.pinningBox.commit("2")
            clickButton(page, "Both")
            clickButton(page, "Both")
            clickButton(page, "Rot & Trans")
            compare(recorder.callsOf("RecToVal"), [[4999, "J-1"]])
            compare(recorder.callsOf("PinToVal"), [[2, "J-1"]])
            compare(recorder.callsOf("setPinningMode"), [["Both", "J-1"], ["Both", "J-1"]], "the selected button sends again")
            compare(recorder.callsOf("SetJointAnatomicalType"), [[1]])
        }
        function test_joint_page_disabled_or_without_uuid_sends_nothing() {
            var page = createTemporaryObject(jointComponent, root)
            joint(page, { Self: "J-1", PinningMode: 3 })
            page.disabled = true
            page.participationBox.commit("4")
            clickButton(page, "Rot")
            clickButton(page, "Rot & Trans")
            mouseClick(page.participationBox)
            compare(recorder.names().length, 0)

            page.disabled = false
            page.selectedUUID = ""
            page.pinningBox.commit("4")
            clickButton(page, "None")
            compare(recorder.names().length, 0)
        }
        function test_joint_page_fk_ik_choice_reaches_its_owner_and_follows_the_local_space_switch() {
            var page = createTemporaryObject(jointComponent, root)
            joint(page, { Self: "J-1" })
            clickButton(page, "Use IK")
            verify(page.setUsingIK)
            verify(owner.setUsingIK)
            clickButton(page, "Use FK")
            verify(!owner.setUsingIK)
            recorder.globallocalspace = true
            verify(findButton(page, "Use IK").disabled)
            clickButton(page, "Use IK")
            verify(!owner.setUsingIK)
        }
    }
}

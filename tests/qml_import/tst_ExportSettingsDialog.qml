// The export settings dialog against a recording stand-in for the controller.
import QtQuick
import QtTest

TestCase {
    id: testCase
    name: "ExportSettingsDialog"
    when: windowShown

    QtObject {
        id: central
        property var params: []
        property var exported: []
        property string browseResult: ""
        function setExportParams(lights, meshes, animations, bake, embed, allAnimations, binary, scale) {
            params.push([lights, meshes, animations, bake, embed, allAnimations, binary, scale])
        }
        function exportToFile(path, selectedOnly) { exported.push([path, selectedOnly]) }
        function getExportFileName() { return browseResult }
    }

    property var dialog: null

    function init() {
        central.params = []
        central.exported = []
        central.browseResult = ""
        const component = Qt.createComponent(Qt.resolvedUrl(EXPORT_DIALOG_URL))
        compare(component.status, Component.Ready, component.errorString())
        dialog = component.createObject(null, {centralObject: central, width: 500, height: 250})
        verify(dialog !== null)
    }

    function cleanup() {
        dialog.destroy()
        dialog = null
    }

    // What the user does: pick an entry of the format list.
    function chooseFormat(index) {
        dialog.formatComboBox.currentIndex = index
        dialog.formatComboBox.activated(index)
    }

    function browseTo(path) {
        central.browseResult = path
        dialog.handleKey(Qt.Key_B)
    }

    function test_formatReplacesOnlyTheFilesOwnExtension_data() {
        return [
            {tag: "fbx to gltf", file: "/out/walk.fbx", format: 1, expected: "/out/walk.gltf"},
            {tag: "gltf to glb", file: "/out/walk.gltf", format: 2, expected: "/out/walk.glb"},
            {tag: "dotted folder", file: "/my.exports/v1.2/walk.glb", format: 0, expected: "/my.exports/v1.2/walk.fbx"},
            {tag: "dotted folder, no extension", file: "/my.exports/walk", format: 1, expected: "/my.exports/walk.gltf"},
            {tag: "backslash folder", file: "C:\\my.exports\\walk", format: 2, expected: "C:\\my.exports\\walk.glb"},
            {tag: "two dots in the name", file: "/out/my.robot.fbx", format: 2, expected: "/out/my.robot.glb"},
        ]
    }
    function test_formatReplacesOnlyTheFilesOwnExtension(data) {
        dialog.show()
        browseTo(data.file)
        compare(dialog.fileNameTextField.text, data.file)
        chooseFormat(data.format)
        compare(dialog.filename, data.expected)
        compare(dialog.fileNameTextField.text, data.expected)
    }

    function test_browsingSelectsTheFormatOfTheExtension_data() {
        return [
            {tag: "fbx", file: "/out/walk.FBX", index: 0},
            {tag: "gltf", file: "/out/walk.gltf", index: 1},
            {tag: "glb", file: "/out/walk.glb", index: 2},
            {tag: "other keeps the choice", file: "/out/walk.obj", index: 2},
        ]
    }
    function test_browsingSelectsTheFormatOfTheExtension(data) {
        dialog.formatComboBox.currentIndex = 2
        browseTo(data.file)
        compare(dialog.filename, data.file)
        compare(dialog.formatComboBox.currentIndex, data.index)
    }

    function test_binaryEmbedAndSelectedAreOnlyForFbx() {
        dialog.show()
        for (const index of [1, 2, 0]) {
            chooseFormat(index)
            const fbx = index === 0
            compare(dialog.binaryFileCheckButton.disabled, !fbx, "format " + index)
            compare(dialog.embedMediaCheckButton.disabled, !fbx, "format " + index)
            compare(dialog.exportselectionPushButton.disabled, !fbx, "format " + index)
        }
        // Browsing to a glTF file disables them too.
        browseTo("/out/walk.glb")
        verify(dialog.binaryFileCheckButton.disabled)
        // Export Selected then does nothing; Export All still exports.
        dialog.handleKey(Qt.Key_S)
        compare(central.exported.length, 0)
        dialog.handleKey(Qt.Key_X)
        compare(central.exported, [["/out/walk.glb", false]])
    }

    function test_fStillTogglesTheDisabledBinaryButton() {
        dialog.show()
        chooseFormat(1)
        verify(dialog.binaryFileCheckButton.disabled)
        dialog.handleKey(Qt.Key_F)
        verify(dialog.binaryFileCheckButton.active)
        compare(central.params[central.params.length - 1], [true, true, true, false, false, false, true, 1.0])
        // A click on the disabled button changes nothing.
        mouseClick(dialog.binaryFileCheckButton)
        verify(dialog.binaryFileCheckButton.active)
    }

    function test_eachCheckKeyReachesTheController_data() {
        return [
            {tag: "L", key: Qt.Key_L, slot: 0, initial: true},
            {tag: "M", key: Qt.Key_M, slot: 1, initial: true},
            {tag: "A", key: Qt.Key_A, slot: 2, initial: true},
            {tag: "K", key: Qt.Key_K, slot: 3, initial: false},
            {tag: "I", key: Qt.Key_I, slot: 4, initial: false},
            {tag: "N", key: Qt.Key_N, slot: 5, initial: false},
            {tag: "F", key: Qt.Key_F, slot: 6, initial: false},
        ]
    }
    function test_eachCheckKeyReachesTheController(data) {
        dialog.show()
        verify(dialog.handleKey(data.key))
        const expected = [true, true, true, false, false, false, false, 1.0]
        expected[data.slot] = !data.initial
        compare(central.params[central.params.length - 1], expected)
    }

    function test_withoutAFileTheButtonsOnlyWriteTheConsoleLine() {
        dialog.show()
        chooseFormat(1) // before a file is browsed: nothing to rename
        compare(dialog.filename, "")
        compare(dialog.fileNameTextField.text, "./ExportExample.fbx")
        chooseFormat(0)
        for (const key of [Qt.Key_S, Qt.Key_X, Qt.Key_Return, Qt.Key_Enter])
            dialog.handleKey(key)
        compare(central.exported.length, 0)
        verify(dialog.visible)
    }

    function test_exportButtonsPassTheFileAndTheScope() {
        dialog.show()
        browseTo("/out/walk.fbx")
        dialog.handleKey(Qt.Key_S)
        dialog.handleKey(Qt.Key_Return)
        compare(central.exported, [["/out/walk.fbx", true], ["/out/walk.fbx", false]])
        verify(dialog.visible) // the main window hides it when the job ends
    }

    function test_theProgressBarResetsOnShowHideAndEachExport() {
        dialog.exportProgressText = "Writing"
        dialog.exportProgress = 0.5
        compare(dialog.progressBar.value, 0.5)
        compare(dialog.progressBar.progressText, "Writing")
        dialog.show()
        tryCompare(dialog.progressBar, "value", 0)
        compare(dialog.progressBar.progressText, "")
        dialog.exportProgress = 0.7
        browseTo("/out/walk.fbx")
        dialog.handleKey(Qt.Key_X)
        compare(dialog.progressBar.value, 0)
        dialog.exportProgress = 0.9
        dialog.handleKey(Qt.Key_Escape)
        verify(!dialog.visible)
        compare(dialog.progressBar.value, 0)
        dialog.show()
        tryCompare(dialog, "visible", true)
        dialog.exportProgress = 0.3
        compare(dialog.progressBar.value, 0.3)
        dialog.hide()
        tryCompare(dialog.progressBar, "value", 0)
    }

    function test_aScaleOfZeroIsNotSent() {
        dialog.show()
        dialog.exportScaleFactor.text = "2.5"
        compare(central.params[central.params.length - 1][7], 2.5)
        const before = central.params.length
        for (const text of ["0", "0.0", "0.0000", ""])
            dialog.exportScaleFactor.text = text
        compare(central.params.length, before)
        dialog.exportScaleFactor.text = "0.0001"
        compare(central.params[central.params.length - 1][7], 0.0001)
    }

    function test_choicesPersistBetweenOpenings() {
        dialog.show()
        browseTo("/out/walk.glb")
        dialog.handleKey(Qt.Key_K)
        dialog.exportScaleFactor.text = "3"
        dialog.handleKey(Qt.Key_C)
        dialog.show()
        compare(dialog.filename, "/out/walk.glb")
        compare(dialog.formatComboBox.currentIndex, 2)
        verify(dialog.bakeAnimCheckButton.active)
        compare(dialog.exportScaleFactor.text, "3")
    }
}

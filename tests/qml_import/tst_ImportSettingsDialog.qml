// The import settings dialog against a recording stand-in for the controller.
import QtQuick
import QtTest

TestCase {
    id: testCase
    name: "ImportSettingsDialog"
    when: windowShown

    QtObject {
        id: central
        property var params: []
        property var imported: []
        property string browseResult: ""
        function setImportParams(lights, meshes, animations, textures, leftHanded, invertZ, scale) {
            params.push([lights, meshes, animations, textures, leftHanded, invertZ, scale])
        }
        function importFileGivenName(name) { imported.push(name) }
        function getImportFileName() { return browseResult }
    }

    property var dialog: null

    function init() {
        central.params = []
        central.imported = []
        const component = Qt.createComponent(Qt.resolvedUrl(IMPORT_DIALOG_URL))
        compare(component.status, Component.Ready, component.errorString())
        dialog = component.createObject(null, {centralObject: central, width: 400, height: 200})
        verify(dialog !== null)
    }

    function cleanup() {
        dialog.destroy()
        dialog = null
    }

    function test_leftHandedOnlyForAssimpFiles_data() {
        return [
            {tag: "fbx", file: "/anims/walk.fbx", enabled: false},
            {tag: "upper-case FBX", file: "C:\\anims\\walk.FBX", enabled: false},
            {tag: "dae", file: "walk.dae", enabled: false},
            {tag: "glb", file: "walk.glb", enabled: true},
            {tag: "dotted folder", file: "/a.fbx/walk.bvh", enabled: true},
            {tag: "empty", file: "", enabled: true},
        ]
    }
    function test_leftHandedOnlyForAssimpFiles(data) {
        dialog.filename = data.file
        dialog.show()
        compare(dialog.leftHandedEnabled, data.enabled)
        dialog.hide()
        compare(dialog.leftHandedEnabled, data.enabled)
    }

    function test_scaleResetsOnShowAndHideAndReachesTheController() {
        dialog.show()
        dialog.scaleField.text = "2.5"
        compare(central.params[central.params.length - 1], [true, true, true, true, false, false, 2.5])
        dialog.hide()
        tryCompare(dialog, "scaleText", "1.0")
        compare(central.params[central.params.length - 1][6], 1.0)
        dialog.show()
        dialog.scaleField.text = "3"
        dialog.hide()
        dialog.show()
        tryCompare(dialog, "scaleText", "1.0")
    }

    function test_aZeroScaleIsNotSent() {
        dialog.show()
        const before = central.params.length
        dialog.scaleField.text = "0"
        compare(central.params.length, before)
        dialog.scaleField.text = "0.0"
        compare(central.params.length, before)
    }

    function test_importWithoutAFileNameChangesNothing() {
        dialog.show()
        dialog.handleKey(Qt.Key_I)
        compare(central.imported.length, 0)
        verify(dialog.closeEnabled)
    }

    function test_closeStaysDisabledUntilProgressReachesOne() {
        dialog.filename = "/anims/walk.fbx"
        dialog.show()
        dialog.importProgress = 0.4
        dialog.handleKey(Qt.Key_Return)
        compare(central.imported, ["/anims/walk.fbx"])
        compare(dialog.progressValue, 0)
        verify(!dialog.closeEnabled)
        dialog.importProgressText = "Loading..."
        dialog.importProgress = 0.65
        verify(!dialog.closeEnabled)
        compare(dialog.barText, "Loading...")
        dialog.progress = 1.1 // the main window's end-of-import notice, under its own name
        verify(dialog.closeEnabled)
    }

    function test_theMainWindowsNamesReachTheDialog() {
        dialog.fileName = "/anims/walk.fbx"
        compare(dialog.filename, "/anims/walk.fbx")
        verify(!dialog.leftHandedEnabled)
        dialog.progressText = "Adding Hips To SceneGraph "
        dialog.progress = 0.5
        compare(dialog.progressValue, 0.5)
        compare(dialog.barText, "Adding Hips To SceneGraph ")
    }

    function test_keys() {
        dialog.show()
        central.browseResult = "/anims/run.dae"
        dialog.handleKey(Qt.Key_L)
        dialog.handleKey(Qt.Key_M)
        dialog.handleKey(Qt.Key_A)
        dialog.handleKey(Qt.Key_T)
        verify(!dialog.lightsChecked && !dialog.meshesChecked && !dialog.animationsChecked && !dialog.texturesChecked)
        compare(central.params[central.params.length - 1].slice(0, 4), [false, false, false, false])
        dialog.handleKey(Qt.Key_B)
        compare(dialog.filename, "/anims/run.dae")
        verify(!dialog.leftHandedEnabled)
        dialog.handleKey(Qt.Key_Enter)
        compare(central.imported, ["/anims/run.dae"])
        dialog.handleKey(Qt.Key_Escape)
        verify(!dialog.visible)
        verify(!dialog.handleKey(Qt.Key_X))
    }
}

// The main window with a recording controller: the start-up sequence, the selection lines, the
// controller-signal handlers, drag and drop, and the refused close.
import QtQuick
import QtTest
import MouseEventSpy 1.0

Item {
    id: root
    width: 200
    height: 200

    property var window: null

    TestCase {
        name: "MainWindow"
        when: windowShown

        function createWindow(config) {
            var component = Qt.createComponent("qrc:/qml/main.qml")
            verify(component.status === Component.Ready, component.errorString())
            var created = component.createObject(null, {})
            verify(created !== null)
            created.mainCentral.config = config
            created.mainCentral.reset()
            return created
        }
        function cleanup() {
            if (root.window) {
                root.window.destroy()
                root.window = null
            }
            wait(0)
        }

        function test_add_name_shortens_from_twenty_characters_data() {
            return [
                { tag: "19", name: "abcdefghijklmnopqrs", shown: "[abcdefghijklmnopqrs]" },
                { tag: "20", name: "abcdefghijklmnopqrst", shown: "[abcdefgh...mnopqrst]" },
                { tag: "26", name: "abcdefghijklmnopqrstuvwxyz", shown: "[abcdefgh...stuvwxyz]" },
                { tag: "short", name: "Hip", shown: "[Hip]" }
            ]
        }
        function test_add_name_shortens_from_twenty_characters(data) {
            root.window = createWindow({})
            compare(root.window.addName("", data.name), data.shown)
            compare(root.window.addName("[A]", data.name), "[A]" + data.shown)
        }

        function test_drop_extension_table_data() {
            var rows = []
            var table = { "import": ["fbx", "BVH", "glb", "GLTF", "vrm", "OBJ", "stl", "USD", "usdz", "USDC"],
                          "open": ["pwz", "PWZ"], "overlay": ["jpg", "BMP", "png", "MP4", "mkv", "AVI", "mov"],
                          "": ["dae", "txt", "jpeg", "pwz2"] }
            for (var action in table)
                for (var i = 0; i < table[action].length; ++i)
                    rows.push({ tag: table[action][i], extension: table[action][i], action: action })
            return rows
        }
        function test_drop_extension_table(data) {
            root.window = createWindow({})
            compare(root.window.dropAction(data.extension), data.action)
        }
        function test_dropping_two_pictures_keys_them_one_frame_apart() {
            root.window = createWindow({})
            var central = root.window.mainCentral
            central.answers = { CreateImageOverlay: "uuid-1", GetFileNameGivenURL: "/tmp/a.png" }
            root.window.bottomPanel.overallTimeLine.currentFrameTime = 7
            root.window.dropFiles(["file:///tmp/a.png", "file:///tmp/b.JPG", "file:///tmp/c.dae"])
            compare(central.callsOf("SetImageOverlayKnotVal"), [["uuid-1", 7], ["uuid-1", 8]])
            compare(central.callsOf("loadImageFor").length, 2)
            compare(central.callsOf("openFile").length, 0)
        }

        function test_a_drop_that_is_no_local_file_is_ignored_with_a_line() {
            root.window = createWindow({})
            var central = root.window.mainCentral
            central.answers = { GetFileNameGivenURL: "" }
            root.window.dropFiles(["https://example.test/scene.pwz", "https://example.test/model.fbx",
                                   "https://example.test/<b>x</b>.png"])
            compare(central.callsOf("openFile").length, 0)
            compare(central.callsOf("CreateImageOverlay").length, 0)
            verify(!root.window.importDialog.visible)
            var lines = central.callsOf("logMsg")
            compare(lines.length, 3)
            compare(lines[2][0], "<br><span style='color:orange'>Only local files can be dropped: "
                                 + "https://example.test/&lt;b&gt;x&lt;/b&gt;.png</span>")
        }

        function test_startup_reads_its_configuration() {
            root.window = createWindow({ FontSize: "14", GUISlider: "1.5", GUIColor: "#ff0000", Width: "900",
                                         Height: "700", X: "10", Y: "20", CheckForUpdateOnStartup: "0",
                                         PenTabletButtonLayout: "1", DoNotShowStartupTips: "1" })
            var central = root.window.mainCentral
            central.rendererInitialized()
            var keys = central.callsOf("GetConfig").map(function(args) { return args[0] })
            var expected = ["FontSize", "GUISlider", "GUIColor", "BKGColor", "Width", "Height", "X", "Y", "Font",
                            "CheckForUpdateOnStartup", "PenTabletButtonLayout", "DoNotShowStartupTips"]
            for (var i = 0; i < expected.length; ++i)
                verify(keys.indexOf(expected[i]) >= 0, expected[i])
            compare(central.callsOf("SetFontSize")[0], [14])
            compare(root.window.width, 900)
            compare(root.window.height, 700)
            verify(!root.window.mainMenu.checkForUpdateOnStartup.checked)
            verify(root.window.mainMenu.olderLayout.checked)
            compare(central.callsOf("CheckForUpdate").length, 0, "no check when switched off")
            verify(!root.window.startupTips.visible)
            verify(root.window.applicationInitialized)
            compare(central.callsOf("ReInitUndoRedo").length, 1)
            compare(central.callsOf("hideSplashScreen").length, 1)
        }
        // A command the controller lacks is skipped by the one guard, and the caller carries on.
        function test_a_missing_command_is_skipped_and_the_caller_carries_on() {
            root.window = createWindow({})
            var central = root.window.mainCentral
            compare(root.window.invoke("NoSuchCommand", 1, 2), undefined)
            root.window.invoke("clearSelections")
            compare(central.callsOf("clearSelections").length, 1)
        }
        function test_help_pages_open_under_the_site_address() {
            root.window = createWindow({ CheckForUpdateOnStartup: "0", DoNotShowStartupTips: "1" })
            var central = root.window.mainCentral
            central.answers = { GetSiteAddress: "https://site.test" }
            central.rendererInitialized()
            var menus = root.window.mainMenu.menus
            var help = menus[menus.length - 1]
            var opened = []
            for (var i = 0; i < help.count; ++i) {
                var action = help.actionAt(i)
                if (action && action.text.indexOf("Online") === 0) {
                    action.trigger()
                    opened.push(central.callsOf("gotoURL").slice(-1)[0][0])
                }
            }
            compare(opened, ["https://site.test/knowledge-base/", "https://site.test/knowledge-base/category/turotials/"])
        }
        // Offline: the start-up check says nothing in the message area; asked from the Help menu it does.
        function test_a_failed_update_check_is_said_only_when_asked() {
            root.window = createWindow({ DoNotShowStartupTips: "1" })
            var central = root.window.mainCentral
            central.answers = { CheckForUpdate: false, GetNewAppVersion: "0.0.0" }
            central.rendererInitialized()
            compare(central.callsOf("CheckForUpdate").length, 1)
            compare(central.callsOf("logMsg").length, 0)
            verify(!root.window.updateDialog.visible)
            root.window.checkUpdate(1)
            compare(central.callsOf("logMsg"), [["<br><span style='color:orange'>Could not check for updates</span>", false]])
            verify(root.window.updateDialog.visible)
            root.window.updateDialog.visible = false
        }
        function test_startup_without_configuration_checks_and_shows_tips() {
            root.window = createWindow({})
            var central = root.window.mainCentral
            central.rendererInitialized()
            compare(central.callsOf("CheckForUpdate").length, 1)
            verify(root.window.startupTips.visible)
            verify(root.window.mainMenu.checkForUpdateOnStartup.checked)
            // No stored size: three quarters of the screen in style units.
            verify(root.window.width > 0)
        }
        function test_startup_opens_the_command_line_file_data() {
            return [
                { tag: "PWZ", file: "/tmp/scene.PWZ", opened: 1, imported: false },
                { tag: "Fbx", file: "/tmp/char.Fbx", opened: 0, imported: true },
                { tag: "obj", file: "/tmp/char.obj", opened: 0, imported: false }
            ]
        }
        function test_startup_opens_the_command_line_file(data) {
            root.window = createWindow({ DoNotShowStartupTips: "1", CheckForUpdateOnStartup: "0" })
            var central = root.window.mainCentral
            central.answers = { GetArgumentFileName: data.file }
            central.rendererInitialized()
            compare(central.callsOf("openFile").length, data.opened)
            compare(root.window.importDialog.visible, data.imported)
            compare(central.callsOf("SetArgumentFileName")[0], [""])
        }

        function test_update_gui_distributes_the_selection() {
            root.window = createWindow({})
            var central = root.window.mainCentral
            var nodes = [
                { Type: 3, Name: "LeftUpperArmJointWithALongName", attributes: [{ Name: "SelectedOut", Value: true }] },
                { Type: 10, Name: "Light1", attributes: [] },
                { Type: 19, Name: "BodyMesh", attributes: [{ Name: "SelectedOut", Value: false }] },
                { Type: 28, Name: "Pose", attributes: [{ Name: "SelectedOut", Value: true }] },
                { Type: 25, Name: "Settings", attributes: [{ Name: "JointVisible", Value: false }] },
                { Type: 27, Name: "Overlay", attributes: [] }
            ]
            central.selectedObjects = JSON.stringify({ SGNodes: nodes })
            central.answers = { GetUseXMirror: true, getJointCreatingMode: true }
            central.updateGUI(false)
            compare(root.window.insideText.text, "[LeftUppe...LongName][Light1][Pose]")
            compare(root.window.modeText.text,
                    " [X-Mirror is on] [Creating Joints : left click to create joint, 'J' or right click to stop]")
            compare(root.window.rightSettings.selectedSGJoints.length, 1)
            compare(root.window.rightSettings.selectedSGLights.length, 1)
            compare(root.window.rightSettings.allSGObjects.length, 3, "joint, light and the selected posture")
            compare(root.window.bottomPanel.overallTimeLine.sgIOLength, 1)
            // The settings node reached the GUI panel, which shows its values without sending them.
            compare(central.callsOf("SetAllRenderableVisible").length, 0)

            central.selectedObjects = ""
            central.answers = {}
            central.updateGUI(true)
            compare(root.window.bottomPanel.overallTimeLine.sgIOLength, 0)
            compare(root.window.modeText.text, "")
        }

        function test_controller_signals_drive_the_overlays() {
            root.window = createWindow({})
            var central = root.window.mainCentral
            central.processingStart("Saving scene")
            verify(root.window.processingLayout.visible)
            compare(root.window.busyText.text, "Saving scene")
            root.window.busyBar.value = 0.5
            central.processingEnd()
            verify(!root.window.processingLayout.visible)
            compare(root.window.busyBar.value, 0)

            central.startingToLoad()
            verify(root.window.loadingDialog.visible)
            central.endingLoad()
            verify(!root.window.loadingDialog.visible)
            compare(central.callsOf("ExpandAllTree").length, 1)

            root.window.importFunc()
            verify(root.window.importDialog.visible)
            compare(root.window.importDialog.progress, 0)
            central.fileLoadCompleted()
            verify(!root.window.importDialog.visible)
            compare(root.window.importDialog.progress, 1.1)
            compare(root.window.importDialog.progressText, "  ")

            central.videoPlaybackStarted()
            compare(root.window.twoFPSTimer.interval, 33)
            central.videoPlaybackStopped()
            compare(root.window.twoFPSTimer.interval, 50)
        }
        function test_redraw_timer_asks_the_viewport_whether_a_frame_is_needed() {
            root.window = createWindow({})
            var viewport = root.window.twoFPSTimer.parent
            var before = viewport.frameChecks
            tryVerify(function() { return viewport.frameChecks >= before + 2 }, 1000)
        }
        function test_log_lines_reach_the_message_area() {
            root.window = createWindow({})
            var area = root.window.bottomPanel.msgArea
            root.window.bottomPanel.msgArea.add("<br><span style='color:red'>first</span>", false)
            verify(area.textarea.getText(0, area.textarea.length).indexOf("first") >= 0)
        }

        function test_closing_is_refused_in_favour_of_the_quit_dialog() {
            root.window = createWindow({})
            root.window.close()
            wait(0)
            verify(root.window.visible, "the window stays")
            verify(root.window.quitDialog.visible)
            compare(root.window.mainCentral.callsOf("closeAndExit").length, 0)
            root.window.quitDialog.visible = false
        }
        function test_quit_dialog_save_that_did_not_start_keeps_the_program() {
            root.window = createWindow({})
            var central = root.window.mainCentral
            central.answers = { saveFile: false }
            root.window.quitDialog.visible = true
            root.window.quitDialog.save()
            verify(root.window.quitDialog.visible)
            compare(central.callsOf("closeAndExit").length, 0)
            root.window.quitDialog.visible = false
        }
        function test_new_scene_dialog_yes_creates_the_scene() {
            root.window = createWindow({})
            var dialog = root.window.newSceneDialog
            dialog.visible = true
            dialog.yesButton.pushed()
            verify(!dialog.visible)
            compare(root.window.mainCentral.callsOf("newScene").length, 1)
        }
        function test_window_geometry_is_stored_once_it_stopped_moving() {
            root.window = createWindow({ DoNotShowStartupTips: "1", CheckForUpdateOnStartup: "0" })
            var central = root.window.mainCentral
            central.rendererInitialized()
            root.window.x = 33
            tryCompare(root.window, "prevWinX", 33)
            central.reset()
            MouseEventSpy.mouseEventDetected()
            compare(central.callsOf("SetConfig").filter(function(a) { return a[0] === "X" }), [["X", "33"]])
            central.reset()
            MouseEventSpy.mouseEventDetected()
            compare(central.callsOf("SetConfig").length, 0, "nothing moved since")
        }
    }
}

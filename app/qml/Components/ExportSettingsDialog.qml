// The export window: what to export, the scale and the format, the file; starts the export of
// everything or of the selection and shows its progress. It talks only to the controller object
// (centralObject), which hands the options to both exporters and runs the export job. Created once
// with the main window, so its choices persist between exports.
import QtQuick
import QtQuick.Window
import "CentralCall.js" as CentralCall

Window {
    id: root

    property var centralObject: null
    property string filename: ""
    property real exportProgress: 0
    property string exportProgressText: ""

    // The controls, for the dialog's Qt Quick Test.
    property alias lightExportCheckButton: lightExportCheckButton
    property alias meshExportCheckButton: meshExportCheckButton
    property alias animExportCheckButton: animExportCheckButton
    property alias bakeAnimCheckButton: bakeAnimCheckButton
    property alias embedMediaCheckButton: embedMediaCheckButton
    property alias allAnimsCheckButton: allAnimsCheckButton
    property alias binaryFileCheckButton: binaryFileCheckButton
    property alias exportScaleFactor: exportScaleFactor
    property alias formatComboBox: formatComboBox
    property alias fileNameTextField: fileNameTextField
    property alias exportselectionPushButton: exportselectionPushButton
    property alias progressBar: progressBar

    readonly property real rowHeight: 0.02314814814 * Screen.height
    readonly property real hSpacing: 0.00208333333 * Screen.width
    readonly property real innerWidth: width * 0.9
    readonly property var extensions: [".fbx", ".gltf", ".glb"]

    title: "Export"
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    color: TAVOStyle.backgroundColorSolid
    Component.onCompleted: {
        x = (Screen.width - width) / 2
        y = (Screen.height - height) / 2
    }

    function setExportParams() {
        // A scale of 0 would collapse every exported length: it is not passed on.
        const scale = Number(exportScaleFactor.text)
        if (!centralObject || exportScaleFactor.text === "" || !(scale > 0) || scale > 10001.0)
            return
        CentralCall.invoke(centralObject, "setExportParams", lightExportCheckButton.active, meshExportCheckButton.active,
                                      animExportCheckButton.active, bakeAnimCheckButton.active,
                                      embedMediaCheckButton.active, allAnimsCheckButton.active,
                                      binaryFileCheckButton.active, scale)
    }

    function resetProgress() {
        progressBar.value = 0
        progressBar.progressText = ""
    }

    // Where the last path component starts, and where its own extension starts (-1: none).
    function extensionStart(path) {
        const nameStart = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1
        const dot = path.lastIndexOf(".")
        return dot >= nameStart ? dot : -1
    }

    function changeFormatSelection() {
        const extension = filename.substring(filename.lastIndexOf(".") + 1).toUpperCase()
        const index = ["FBX", "GLTF", "GLB"].indexOf(extension)
        if (filename.lastIndexOf(".") >= 0 && index >= 0)
            formatComboBox.currentIndex = index
    }

    function changeOutputFormat(index) {
        const dot = extensionStart(filename)
        const base = dot >= 0 ? filename.substring(0, dot) : filename
        if (base === "" || index < 0 || index >= extensions.length)
            return
        filename = base + extensions[index]
        fileNameTextField.text = filename
    }

    function enableDisableOptions() {
        const fbx = formatComboBox.currentIndex === 0
        binaryFileCheckButton.disabled = !fbx
        embedMediaCheckButton.disabled = !fbx
        exportselectionPushButton.disabled = !fbx
    }

    function browse() {
        if (!centralObject)
            return
        filename = CentralCall.invoke(centralObject, "getExportFileName")
        changeFormatSelection()
        fileNameTextField.text = filename
    }

    function startExport(selectedOnly) {
        if (filename === "") {
            console.log("Select a file path to export to")
            return
        }
        resetProgress()
        if (centralObject)
            CentralCall.invoke(centralObject, "exportToFile", filename, selectedOnly)
    }

    function exportSelected() {
        if (!exportselectionPushButton.disabled)
            startExport(true)
    }

    function closeDialog() {
        resetProgress()
        root.close()
    }

    // Keys while the dialog has focus; true when the key was one of them. The check keys toggle
    // their buttons also when a button shows as disabled.
    function handleKey(key) {
        switch (key) {
        case Qt.Key_L: lightExportCheckButton.toggle(); return true
        case Qt.Key_M: meshExportCheckButton.toggle(); return true
        case Qt.Key_A: animExportCheckButton.toggle(); return true
        case Qt.Key_K: bakeAnimCheckButton.toggle(); return true
        case Qt.Key_I: embedMediaCheckButton.toggle(); return true
        case Qt.Key_N: allAnimsCheckButton.toggle(); return true
        case Qt.Key_F: binaryFileCheckButton.toggle(); return true
        case Qt.Key_B: browse(); return true
        case Qt.Key_S: exportSelected(); return true
        case Qt.Key_X:
        case Qt.Key_Return:
        case Qt.Key_Enter: startExport(false); return true
        case Qt.Key_C:
        case Qt.Key_Escape: closeDialog(); return true
        }
        return false
    }

    onVisibleChanged: {
        if (visible)
            content.forceActiveFocus()
        else
            content.focus = false
        resetProgress()
    }
    onExportProgressChanged: {
        progressBar.value = Number(exportProgress)
        progressBar.progressText = exportProgressText
    }

    Item {
        id: content
        anchors.fill: parent
        focus: true
        Keys.onPressed: (event) => { event.accepted = root.handleKey(event.key) }

        Column {
            x: root.width * 0.05
            y: root.rowHeight / 2
            width: root.innerWidth
            spacing: root.hSpacing

            Row {
                spacing: root.hSpacing
                CheckButton2 { id: lightExportCheckButton; label: "Export <u>L</u>ights"; active: true; width: root.innerWidth / 3; height: root.rowHeight; onToggled: root.setExportParams() }
                CheckButton2 { id: meshExportCheckButton; label: "Export <u>M</u>eshes"; active: true; width: root.innerWidth / 3; height: root.rowHeight; onToggled: root.setExportParams() }
                CheckButton2 { id: animExportCheckButton; label: "Export <u>A</u>nimations"; active: true; width: root.innerWidth / 3; height: root.rowHeight; onToggled: root.setExportParams() }
            }
            Row {
                spacing: root.hSpacing
                CheckButton2 { id: bakeAnimCheckButton; label: "Ba<u>k</u>e Animations"; active: false; width: root.innerWidth / 3; height: root.rowHeight; onToggled: root.setExportParams() }
                CheckButton2 { id: embedMediaCheckButton; label: "Embed Med<u>i</u>a"; active: false; width: root.innerWidth / 3; height: root.rowHeight; onToggled: root.setExportParams() }
                CheckButton2 { id: allAnimsCheckButton; label: "Exp All A<u>n</u>imations"; active: false; width: root.innerWidth / 3; height: root.rowHeight; onToggled: root.setExportParams() }
            }
            Row {
                spacing: root.hSpacing
                CheckButton2 { id: binaryFileCheckButton; label: "Binary <u>F</u>ile"; active: false; width: root.innerWidth / 3; height: root.rowHeight; onToggled: root.setExportParams() }
            }
            Row {
                spacing: root.hSpacing
                Text {
                    id: expScaleLabel
                    text: "Exp Scale Fac :"
                    width: root.innerWidth * 0.25
                    height: root.rowHeight
                    verticalAlignment: Text.AlignVCenter
                    color: TAVOStyle.textColor
                    font.family: TAVOStyle.fontFamily
                    font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
                }
                TAVOTextField {
                    id: exportScaleFactor
                    text: "1.0"
                    width: root.innerWidth * 0.2
                    height: root.rowHeight
                    validator: DoubleValidator { bottom: 0.0; top: 10001.0; decimals: 4; notation: DoubleValidator.StandardNotation }
                    onTextChanged: root.setExportParams()
                }
                Text {
                    id: expFormatLabel
                    text: " Format :"
                    width: root.innerWidth * 0.15
                    height: root.rowHeight
                    verticalAlignment: Text.AlignVCenter
                    color: TAVOStyle.textColor
                    font.family: TAVOStyle.fontFamily
                    font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
                }
                TAVOComboBox {
                    id: formatComboBox
                    model: ["Fbx (Single File)", "Gltf + Bin + Tex (Folder)", "Glb (Single File)"]
                    currentIndex: 0
                    width: root.innerWidth * 0.4 - 3 * root.hSpacing
                    height: root.rowHeight
                    onActivated: (index) => root.changeOutputFormat(index)
                    onCurrentIndexChanged: root.enableDisableOptions()
                }
            }
            Row {
                spacing: root.hSpacing
                TAVOTextField { id: fileNameTextField; readOnly: true; text: "./ExportExample.fbx"; width: root.innerWidth * 0.8 - root.hSpacing; height: root.rowHeight }
                PushButton { id: browsePushButton; label: "<u>B</u>rowse"; width: root.innerWidth * 0.2; height: root.rowHeight; onPushed: root.browse() }
            }
            Row {
                spacing: root.hSpacing
                PushButton { id: exportselectionPushButton; label: "Export <u>S</u>elected"; width: root.innerWidth / 3 - root.hSpacing; height: root.rowHeight; onPushed: root.exportSelected() }
                PushButton { id: exportAllPushButton; label: "<b>E<u>x</u>port All</b>"; width: root.innerWidth / 3 - root.hSpacing; height: root.rowHeight; onPushed: root.startExport(false) }
                PushButton { id: cancelPushButton; label: "<u>C</u>lose"; width: root.innerWidth / 3 - root.hSpacing; height: root.rowHeight; onPushed: root.closeDialog() }
            }
            TAVOProgressBar {
                id: progressBar
                width: root.innerWidth
                height: root.rowHeight * 0.7
                value: 0
            }
        }
    }
}

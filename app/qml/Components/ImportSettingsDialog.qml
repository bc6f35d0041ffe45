// The import window: what to import, the import scale and the file; starts the import and shows its
// progress. It talks only to the controller object (centralObject), which hands the options to both
// loaders and runs the import job.
import QtQuick
import QtQuick.Window
import QtQuick.Controls

Window {
    id: root

    property var centralObject: null
    property string filename: ""
    property real importProgress: 0
    property string importProgressText: ""
    property real vSpacing: 0.0021 * Screen.width
    // The names the main window uses.
    property alias progress: root.importProgress
    property alias progressText: root.importProgressText
    property alias fileName: root.filename

    // Test seams: the buttons' states, read by the dialog's Qt Quick Test.
    readonly property alias leftHandedEnabled: leftHanded.enabled
    readonly property alias closeEnabled: closeButton.enabled
    readonly property alias scaleText: scaleField.text
    readonly property alias progressValue: progress.value
    readonly property alias barText: progressLabel.text
    readonly property alias lightsChecked: lights.checked
    readonly property alias meshesChecked: meshes.checked
    readonly property alias animationsChecked: animations.checked
    readonly property alias texturesChecked: textures.checked
    property alias scaleField: scaleField

    readonly property real rowHeight: 0.02314814814 * Screen.height
    readonly property real hSpacing: 0.00208333333 * Screen.width
    readonly property real innerWidth: width * 0.9

    title: "Import"
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    Component.onCompleted: {
        x = (Screen.width - width) / 2
        y = (Screen.height - height) / 2
    }

    function sendParams() {
        if (centralObject)
            centralObject.setImportParams(lights.checked, meshes.checked, animations.checked, textures.checked,
                                          leftHanded.checked, false, Number(scaleField.text))
    }

    // The left-handed switch is assimp's only: FBX and DAE files go through the FBX loader.
    function updateButtons() {
        leftHanded.enabled = true
        lights.enabled = true
        meshes.enabled = true
        textures.enabled = true
        fileField.text = filename
        const parts = filename.split(".")
        const suffix = parts[parts.length - 1].toUpperCase()
        if (suffix === "FBX" || suffix === "DAE")
            leftHanded.enabled = false
    }

    function resetProgress() {
        progress.value = 0
        progressLabel.text = ""
    }

    function startImport() {
        if (filename === "") {
            console.log("Select a file path to Import")
            return
        }
        resetProgress()
        closeButton.enabled = false
        if (centralObject)
            centralObject.importFileGivenName(filename)
    }

    function closeDialog() {
        resetProgress()
        root.close()
    }

    function browse() {
        if (centralObject)
            filename = centralObject.getImportFileName()
    }

    // Keys while the dialog has focus; true when the key was one of them.
    function handleKey(key) {
        switch (key) {
        case Qt.Key_L: lights.toggle(); return true
        case Qt.Key_M: meshes.toggle(); return true
        case Qt.Key_A: animations.toggle(); return true
        case Qt.Key_T: textures.toggle(); return true
        case Qt.Key_B: browse(); return true
        case Qt.Key_I:
        case Qt.Key_Return:
        case Qt.Key_Enter: startImport(); return true
        case Qt.Key_C:
        case Qt.Key_Escape: closeDialog(); return true
        }
        return false
    }

    onFilenameChanged: updateButtons()
    onVisibleChanged: {
        scaleField.text = "1.0"
        updateButtons()
        if (visible)
            content.forceActiveFocus()
    }
    onImportProgressChanged: {
        progress.value = Number(importProgress)
        progressLabel.text = importProgressText
        if (progress.value >= 1.0)
            closeButton.enabled = true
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
            spacing: root.vSpacing

            Row {
                spacing: root.hSpacing
                CheckBox { id: lights; text: "Import <u>L</u>ights"; checked: true; width: root.innerWidth * 0.3; height: root.rowHeight; onCheckedChanged: root.sendParams() }
                CheckBox { id: meshes; text: "Import <u>M</u>eshes"; checked: true; width: root.innerWidth * 0.3; height: root.rowHeight; onCheckedChanged: root.sendParams() }
                CheckBox { id: animations; text: "Import <u>A</u>nimations"; checked: true; width: root.innerWidth * 0.3; height: root.rowHeight; onCheckedChanged: root.sendParams() }
            }
            Row {
                spacing: root.hSpacing
                CheckBox { id: textures; text: "Import <u>T</u>extures"; checked: true; width: root.innerWidth * 0.3; height: root.rowHeight; onCheckedChanged: root.sendParams() }
                CheckBox {
                    id: leftHanded
                    text: "LeftHanded Sys"
                    checked: false
                    width: root.innerWidth * 0.3
                    height: root.rowHeight
                    ToolTip.visible: hovered
                    ToolTip.text: "Import files in left handed coordinate system (flipped z axis)"
                    onCheckedChanged: root.sendParams()
                }
                Item { width: root.innerWidth * 0.3; height: root.rowHeight }
            }
            Row {
                spacing: root.hSpacing
                Label { text: "Import Scale Factor :"; width: root.innerWidth * 0.35; height: root.rowHeight; verticalAlignment: Text.AlignVCenter }
                TextField {
                    id: scaleField
                    text: "1.0"
                    width: root.innerWidth * 0.65
                    height: root.rowHeight
                    // A scale of 0 would flatten the import: the smallest accepted is 0.0001.
                    validator: DoubleValidator { bottom: 0.0001; top: 10001.0; decimals: 4; notation: DoubleValidator.StandardNotation }
                    onTextChanged: {
                        const scale = Number(text)
                        if (text !== "" && scale >= 0.0001 && scale <= 10001.0)
                            root.sendParams()
                    }
                }
            }
            Item { width: 1; height: root.vSpacing }
            Row {
                spacing: root.hSpacing
                TextField { id: fileField; readOnly: true; text: "./ImportFile.fbx"; width: root.innerWidth * 0.8; height: root.rowHeight }
                Button { text: "<u>B</u>rowse"; width: root.innerWidth * 0.2; height: root.rowHeight; onClicked: root.browse() }
            }
            Item { width: 1; height: root.vSpacing }
            Row {
                spacing: root.hSpacing
                Button { id: importButton; text: "<b><u>I</u>mport</b>"; width: root.innerWidth * 0.5; height: root.rowHeight; onClicked: root.startImport() }
                Button { id: closeButton; text: "<u>C</u>lose"; width: root.innerWidth * 0.5; height: root.rowHeight; onClicked: root.closeDialog() }
            }
            Item {
                width: root.innerWidth * 0.96
                height: root.rowHeight * 0.7
                ProgressBar { id: progress; anchors.fill: parent; from: 0; to: 1; value: 0 }
                Label { id: progressLabel; anchors.centerIn: parent; text: "" }
            }
        }
    }
}

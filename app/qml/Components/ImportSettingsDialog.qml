// The import window: what to import, the import scale and the file; starts the import and shows its
// progress. It talks only to the controller object (centralObject), which hands the options to both
// loaders and runs the import job.
import QtQuick
import QtQuick.Window
import "CentralCall.js" as CentralCall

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
    readonly property bool leftHandedEnabled: !leftHanded.disabled
    readonly property bool closeEnabled: !closeButton.disabled
    readonly property alias scaleText: scaleField.text
    readonly property alias progressValue: progress.value
    readonly property alias barText: progress.progressText
    readonly property alias lightsChecked: lights.active
    readonly property alias meshesChecked: meshes.active
    readonly property alias animationsChecked: animations.active
    readonly property alias texturesChecked: textures.active
    property alias scaleField: scaleField

    readonly property real rowHeight: 0.02314814814 * Screen.height
    readonly property real hSpacing: 0.00208333333 * Screen.width
    readonly property real innerWidth: width * 0.9

    title: "Import"
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    color: TAVOStyle.backgroundColorSolid
    Component.onCompleted: {
        x = (Screen.width - width) / 2
        y = (Screen.height - height) / 2
    }

    function sendParams() {
        if (centralObject)
            CentralCall.invoke(centralObject, "setImportParams", lights.active, meshes.active, animations.active, textures.active,
                                          leftHanded.active, false, Number(scaleField.text))
    }

    // The left-handed switch is assimp's only: FBX and DAE files go through the FBX loader.
    function updateButtons() {
        leftHanded.disabled = false
        lights.disabled = false
        meshes.disabled = false
        textures.disabled = false
        fileField.text = filename
        const parts = filename.split(".")
        const suffix = parts[parts.length - 1].toUpperCase()
        if (suffix === "FBX" || suffix === "DAE")
            leftHanded.disabled = true
    }

    function resetProgress() {
        progress.value = 0
        progress.progressText = ""
    }

    function startImport() {
        if (filename === "") {
            console.log("Select a file path to Import")
            return
        }
        resetProgress()
        closeButton.disabled = true
        if (centralObject)
            CentralCall.invoke(centralObject, "importFileGivenName", filename)
    }

    function closeDialog() {
        resetProgress()
        root.close()
    }

    function browse() {
        if (centralObject)
            filename = CentralCall.invoke(centralObject, "getImportFileName")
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
        progress.progressText = importProgressText
        if (Number(importProgress) >= 1.0)
            closeButton.disabled = false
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
                CheckButton2 { id: lights; label: "Import <u>L</u>ights"; active: true; width: root.innerWidth * 0.3; height: root.rowHeight; onToggled: root.sendParams() }
                CheckButton2 { id: meshes; label: "Import <u>M</u>eshes"; active: true; width: root.innerWidth * 0.3; height: root.rowHeight; onToggled: root.sendParams() }
                CheckButton2 { id: animations; label: "Import <u>A</u>nimations"; active: true; width: root.innerWidth * 0.3; height: root.rowHeight; onToggled: root.sendParams() }
            }
            Row {
                spacing: root.hSpacing
                CheckButton2 { id: textures; label: "Import <u>T</u>extures"; active: true; width: root.innerWidth * 0.3; height: root.rowHeight; onToggled: root.sendParams() }
                CheckButton2 {
                    id: leftHanded
                    label: "LeftHanded Sys"
                    active: false
                    width: root.innerWidth * 0.3
                    height: root.rowHeight
                    useToolTip: true
                    toolTip: "Import files in left handed coordinate system (flipped z axis)"
                    onToggled: root.sendParams()
                }
                Item { width: root.innerWidth * 0.3; height: root.rowHeight }
            }
            Row {
                spacing: root.hSpacing
                Text {
                    text: "Import Scale Factor :"
                    width: root.innerWidth * 0.35
                    height: root.rowHeight
                    verticalAlignment: Text.AlignVCenter
                    color: TAVOStyle.textColor
                    font.family: TAVOStyle.fontFamily
                    font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
                }
                TAVOTextField {
                    id: scaleField
                    text: "1.0"
                    width: root.innerWidth * 0.65 - root.hSpacing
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
                TAVOTextField { id: fileField; readOnly: true; text: "./ImportFile.fbx"; width: root.innerWidth * 0.8 - root.hSpacing; height: root.rowHeight }
                PushButton { label: "<u>B</u>rowse"; width: root.innerWidth * 0.2; height: root.rowHeight; onPushed: root.browse() }
            }
            Item { width: 1; height: root.vSpacing }
            Row {
                spacing: root.hSpacing
                PushButton { id: importButton; label: "<b><u>I</u>mport</b>"; width: root.innerWidth * 0.5 - root.hSpacing; height: root.rowHeight; onPushed: root.startImport() }
                PushButton { id: closeButton; label: "<u>C</u>lose"; width: root.innerWidth * 0.5; height: root.rowHeight; onPushed: root.closeDialog() }
            }
            TAVOProgressBar {
                id: progress
                width: root.innerWidth * 0.96
                height: root.rowHeight * 0.7
                value: 0
            }
        }
    }
}

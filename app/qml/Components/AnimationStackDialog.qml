// The modal window that creates an empty animation stack in a scene, or deletes one of a scene's
// stacks. The main window hands it the scenes (Name, UUID) and the stacks (Name, UUID, Scene).
import QtQuick
import QtQuick.Window

Window {
    id: root
    property var centralObject: null
    property var sgScenes: []
    property var sgAnimStacks: []
    property bool createAnimStack: false
    property alias sceneCombo: sceneCombo
    property alias stackCombo: stackCombo
    property alias nameField: nameField
    // The chosen scene's stacks, in list order.
    property var sceneStacks: []
    property int sceneCount: -1

    title: createAnimStack ? "Create New Animation" : "Delete Animation"
    visible: false
    modality: Qt.ApplicationModal
    color: TAVOStyle.backgroundColorSolid
    width: 400
    height: 160

    function chosenSceneUUID() {
        const i = sceneCombo.currentIndex
        return i >= 0 && i < sgScenes.length ? String(sgScenes[i].UUID) : ""
    }
    function refillStacks() {
        const scene = chosenSceneUUID()
        const stacks = []
        for (let i = 0; i < sgAnimStacks.length; ++i)
            if (String(sgAnimStacks[i].Scene) === scene)
                stacks.push(sgAnimStacks[i])
        sceneStacks = stacks
        stackCombo.model = stacks.map(function(s) { return String(s.Name) })
        stackCombo.currentIndex = stacks.length > 0 ? 0 : -1
    }
    // The scene list is refilled (first entry chosen) only when the number of scenes changes.
    onSgScenesChanged: {
        if (sgScenes.length !== sceneCount) {
            sceneCount = sgScenes.length
            sceneCombo.model = sgScenes.map(function(s) { return String(s.Name) })
            sceneCombo.currentIndex = sgScenes.length > 0 ? 0 : -1
        }
        refillStacks()
    }
    onSgAnimStacksChanged: refillStacks()
    onVisibleChanged: {
        nameField.text = "New Animation"
        if (visible) {
            x = (Screen.width - width) / 2
            y = (Screen.height - height) / 2
            keys.forceActiveFocus()
        }
    }
    function close() {
        visible = false
        nameField.text = "New Animation"
    }
    function accept() {
        const scene = chosenSceneUUID()
        if (createAnimStack) {
            if (scene !== "" && centralObject.CreateNewAnimationStack(scene, nameField.text))
                close()
            return
        }
        // The stack shown at the chosen entry: the chosen scene's stack at that place of its own list.
        const i = stackCombo.currentIndex
        const stack = i >= 0 && i < sceneStacks.length ? String(sceneStacks[i].UUID) : ""
        if (scene !== "" && stack !== "" && centralObject.DeleteSelectedAnimationStack(scene, stack))
            close()
    }

    Item {
        id: keys
        anchors.fill: parent
        focus: true
        Keys.onPressed: function(event) {
            if (event.key === Qt.Key_R || event.key === Qt.Key_D || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                root.accept()
                event.accepted = true
            } else if (event.key === Qt.Key_C || event.key === Qt.Key_Escape) {
                root.close()
                event.accepted = true
            }
        }
        Column {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 8
            Row {
                spacing: 6
                height: 26
                Text { width: 130; height: parent.height; verticalAlignment: Text.AlignVCenter; text: "Select Scene : "
                    color: TAVOStyle.textColor; font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize) }
                TAVOComboBox { id: sceneCombo; width: 220; height: parent.height; onActivated: root.refillStacks() }
            }
            Row {
                spacing: 6
                height: 26
                Text { width: 130; height: parent.height; verticalAlignment: Text.AlignVCenter
                    text: root.createAnimStack ? "Animation Name : " : "Select Animation : "
                    color: TAVOStyle.textColor; font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize) }
                TAVOComboBox { id: stackCombo; width: 220; height: parent.height; visible: !root.createAnimStack }
                TAVOTextField { id: nameField; width: 220; height: parent.height; visible: root.createAnimStack
                    text: "New Animation" }
            }
            Row {
                spacing: 10
                PushButton {
                    id: mainButton
                    width: 100
                    height: 26
                    label: root.createAnimStack ? "<b>C<u>r</u>eate</b>" : "<b><u>D</u>elete</b>"
                    onPushed: root.accept()
                }
                PushButton {
                    id: cancelButton
                    width: 100
                    height: 26
                    label: "<u>C</u>ancel"
                    onPushed: root.close()
                }
            }
        }
    }
}

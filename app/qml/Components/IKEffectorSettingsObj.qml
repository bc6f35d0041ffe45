// The effector page of the object properties panel: stickiness, enabled state, type and priority of
// the effector on display. The host sets allSGObjects and currentIndex, then calls updateValues; the
// commands act on the selected effectors.
import QtQuick
import QtQuick.Layouts

Item {
    id: effectorPage
    property var centralObject: null
    property string selectedUUID: ""
    // The node records of the selection; the list starts with "*" in the panel when it holds more
    // than one, so currentIndex is one ahead then.
    property var allSGObjects: []
    property int currentIndex: 0
    property alias typeGroup: typeGroup
    property alias priorityBox: priorityBox
    property alias stickyButton: stickyButton
    property alias enabledButton: enabledButton
    width: 250
    height: layout.implicitHeight

    function attrib(node, name) {
        if (!node || !node.attributes)
            return undefined
        for (var i = 0; i < node.attributes.length; ++i)
            if (node.attributes[i].Name === name)
                return node.attributes[i].Value
        return undefined
    }
    function updateValues() {
        var i = currentIndex - (allSGObjects && allSGObjects.length > 1 ? 1 : 0)
        var record = allSGObjects && i >= 0 && i < allSGObjects.length ? allSGObjects[i] : null
        if (!record)
            return
        selectedUUID = attrib(record, "Self") || ""
        stickyButton.active = attrib(record, "NonSticky") !== true
        enabledButton.active = attrib(record, "Enabled") === true
        var type = attrib(record, "EffectorType")
        typeGroup.selected = type === 2 ? translateButton : (type === 1 ? rotateButton : (type === 3 ? bothButton : null))
        var priority = attrib(record, "Priority")
        priorityBox.value = priority === undefined ? 0 : priority
    }

    function sendType(text) {
        if (centralObject)
            centralObject.setIKEffectorType(text)
    }

    PushRadioGroup { id: typeGroup; selected: bothButton }
    ColumnLayout {
        id: layout
        width: parent.width
        RowLayout {
            CheckButton {
                id: stickyButton
                Layout.fillWidth: true
                label: "Sticky Effector"
                fontPixelSize: TAVOStyle.fontPixelSize
                onToggled: if (effectorPage.centralObject) effectorPage.centralObject.toggleIKEffectorNonSticky()
            }
            CheckButton {
                id: enabledButton
                Layout.fillWidth: true
                label: "Enable Effector"
                fontPixelSize: TAVOStyle.fontPixelSize
                onToggled: if (effectorPage.centralObject) effectorPage.centralObject.toggleIKEffectorEnabled()
            }
        }
        Text {
            text: "Type"
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        RowLayout {
            PushRadioButton {
                id: translateButton
                Layout.fillWidth: true
                text: "Translate"; radioGroup: typeGroup; fontPixelSize: TAVOStyle.fontPixelSize
                onClicked: effectorPage.sendType(text)
            }
            PushRadioButton {
                id: rotateButton
                Layout.fillWidth: true
                text: "Rotate"; radioGroup: typeGroup; fontPixelSize: TAVOStyle.fontPixelSize
                onClicked: effectorPage.sendType(text)
            }
            PushRadioButton {
                id: bothButton
                Layout.fillWidth: true
                text: "Both"; radioGroup: typeGroup; fontPixelSize: TAVOStyle.fontPixelSize
                onClicked: effectorPage.sendType(text)
            }
        }
        Text {
            text: "Priority Level"
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        TAVOSpinBox {
            id: priorityBox
            Layout.fillWidth: true
            value: 1
            fontPixelSize: TAVOStyle.fontPixelSize
            onValueModified: if (effectorPage.centralObject) effectorPage.centralObject.setPriority(value)
        }
    }
}

// The preferred-posture page of the object properties panel: the posture's frame, whether it is the
// always-active posture, whether it is in use, capturing the current pose into it, and its colour.
// Nothing is sent without the posture's UUID.
import QtQuick
import QtQuick.Layouts
import "CentralCall.js" as CentralCall

Item {
    id: posturePage
    property var centralObject: null
    property string selectedUUID: ""
    property var allSGObjects: []
    property int currentIndex: 0
    property alias knotField: knotField
    property alias activeButton: activeButton
    property alias enableGroup: enableGroup
    property alias colorButton: colorButton
    readonly property bool enabledType: enableGroup.selected === enabledButton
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
        var knot = attrib(record, "KnotValue")
        knotField.text = knot === undefined ? "0.00" : Number(knot).toFixed(2)
        activeButton.active = attrib(record, "AlwaysActive") === true
        // A posture that captures the pose again at every use (type 2) shows as enabled.
        enableGroup.selected = attrib(record, "RefPosType") === 0 ? disabledButton : enabledButton
        var c = attrib(record, "RefPosColor")
        if (c && c.length === 4)
            colorButton.selectedColor = Qt.rgba(c[0], c[1], c[2], c[3])
    }
    function send(command, ...args) {
        if (selectedUUID !== "")
            CentralCall.invoke(centralObject, command, ...args)
    }

    PushRadioGroup { id: enableGroup; selected: disabledButton }
    ColumnLayout {
        id: layout
        width: parent.width
        TAVOLabelTextField {
            id: knotField
            Layout.fillWidth: true
            label: "Frame / Time Value "
            textPercentage: 0.45
            text: "0.00"
            fontPixelSize: TAVOStyle.fontPixelSize
            onAccepted: {
                var v = parseFloat(text)
                if (!isNaN(v))
                    posturePage.send("SetRefPosKnotVal", posturePage.selectedUUID, Math.round(v * 10) / 10)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Text { text: "Always Active"; color: TAVOStyle.textColor; font.family: TAVOStyle.fontFamily; font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize) }
            CheckButton {
                id: activeButton
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                label: active ? "Enabled" : "Disabled"
                toolTip: "Enabling will disable other Preferred Postures"
                fontPixelSize: TAVOStyle.fontPixelSize
                onToggled: posturePage.send("setRefPosIsActive", posturePage.selectedUUID, active)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Text { text: "Enable"; color: TAVOStyle.textColor; font.family: TAVOStyle.fontFamily; font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize) }
            PushRadioButton {
                id: disabledButton
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Disabled"; radioGroup: enableGroup; fontPixelSize: TAVOStyle.fontPixelSize
                onClicked: posturePage.send("createOrUpdateRefPos", 0)
            }
            PushRadioButton {
                id: enabledButton
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Enabled"; radioGroup: enableGroup; fontPixelSize: TAVOStyle.fontPixelSize
                onClicked: posturePage.send("createOrUpdateRefPos", 1)
            }
        }
        PushButton {
            id: captureButton
            Layout.fillWidth: true
            label: "Set Current As Pos"
            disabled: !posturePage.enabledType
            fontPixelSize: TAVOStyle.fontPixelSize
            onPushed: if (!disabled) posturePage.send("createOrUpdateRefPos", 1)
        }
        ColorButton {
            id: colorButton
            Layout.fillWidth: true
            label: "Pos Color"
            showAlpha: true
            disabled: !posturePage.enabledType
            fontPixelSize: TAVOStyle.fontPixelSize
            onColorChanged: posturePage.send("setRefPosColor", posturePage.selectedUUID, selectedColor)
        }
    }
}

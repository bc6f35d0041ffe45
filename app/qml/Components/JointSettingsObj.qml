// The joint page of the object properties panel: the joint's type, participation and pinning levels
// and pinning mode, and the FK or IK choice the panel's transform fields use. The host sets
// objSettings and disabled, and for a single joint selectedUUID, allSGObjects and currentIndex, then
// calls updateValues. While disabled no control sends anything; nothing that needs the joint is sent
// without its UUID.
import QtQuick
import QtQuick.Layouts

Item {
    id: jointPage
    property var centralObject: null
    property var objSettings: null
    property string selectedUUID: ""
    property bool setUsingIK: false
    property var allSGObjects: []
    property int currentIndex: 0
    property bool disabled: true
    property alias typeGroup: typeGroup
    property alias pinningGroup: pinningGroup
    property alias fkikGroup: fkikGroup
    property alias participationBox: participationBox
    property alias pinningBox: pinningBox
    width: 250
    height: layout.implicitHeight

    onSetUsingIKChanged: if (objSettings) objSettings.setUsingIK = setUsingIK

    function attrib(node, name) {
        if (!node || !node.attributes)
            return 0
        for (var i = 0; i < node.attributes.length; ++i)
            if (node.attributes[i].Name === name)
                return node.attributes[i].Value
        return 0
    }
    function updateValues() {
        var i = currentIndex - (allSGObjects && allSGObjects.length > 1 ? 1 : 0)
        var record = allSGObjects && i >= 0 && i < allSGObjects.length ? allSGObjects[i] : null
        if (!record) {
            participationBox.value = 0
            pinningBox.value = 0
            return
        }
        var type = attrib(record, "AnatomicalType")
        if (type === 1)
            typeGroup.selected = rotOnlyButton
        else if (type === 2)
            typeGroup.selected = rotTransButton
        participationBox.value = attrib(record, "RecruitmentLevel")
        pinningBox.value = attrib(record, "PinningRecruitmentLevel")
        var mode = attrib(record, "PinningMode")
        pinningGroup.selected = [noneButton, rotButton, transButton, bothButton][mode] || pinningGroup.selected
    }
    function send(command, ...args) {
        if (!disabled && centralObject && selectedUUID !== "")
            centralObject[command](...args, selectedUUID)
    }

    PushRadioGroup { id: typeGroup; selected: rotOnlyButton }
    PushRadioGroup { id: pinningGroup; selected: bothButton }
    PushRadioGroup {
        id: fkikGroup
        selected: useFKButton
        onChanged: jointPage.setUsingIK = selected === useIKButton
    }
    GridLayout {
        id: layout
        width: parent.width
        columns: 2
        Text { text: "Type"; color: TAVOStyle.textColor; font.family: TAVOStyle.fontFamily; font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize) }
        RowLayout {
            PushRadioButton {
                id: rotOnlyButton
                Layout.fillWidth: true
                text: "Rot Only"; radioGroup: typeGroup; fontPixelSize: TAVOStyle.fontPixelSize
                disabled: jointPage.disabled
                onClicked: if (jointPage.centralObject) jointPage.centralObject.SetJointAnatomicalType(0)
            }
            PushRadioButton {
                id: rotTransButton
                Layout.fillWidth: true
                text: "Rot & Trans"; radioGroup: typeGroup; fontPixelSize: TAVOStyle.fontPixelSize
                disabled: jointPage.disabled
                onClicked: if (jointPage.centralObject) jointPage.centralObject.SetJointAnatomicalType(1)
            }
        }
        Text { text: "Part."; color: TAVOStyle.textColor; font.family: TAVOStyle.fontFamily; font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize) }
        RowLayout {
            TAVOSpinBox {
                id: participationBox
                Layout.fillWidth: true
                value: 0
                disabled: jointPage.disabled
                toolTipsEnabled: true
                toolTip: "Increase/Decrease IK Participation"
                fontPixelSize: TAVOStyle.fontPixelSize
                onValueModified: jointPage.send("RecToVal", value)
            }
            Text { text: "   Pin"; color: TAVOStyle.textColor; font.family: TAVOStyle.fontFamily; font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize) }
            TAVOSpinBox {
                id: pinningBox
                Layout.fillWidth: true
                value: 0
                disabled: jointPage.disabled
                toolTipsEnabled: true
                toolTip: "Increase/Decrease IK Pinning"
                fontPixelSize: TAVOStyle.fontPixelSize
                onValueModified: jointPage.send("PinToVal", value)
            }
        }
        Text { text: "Pinning"; color: TAVOStyle.textColor; font.family: TAVOStyle.fontFamily; font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize) }
        RowLayout {
            PushRadioButton {
                id: noneButton
                Layout.fillWidth: true
                text: "None"; radioGroup: pinningGroup; fontPixelSize: TAVOStyle.fontPixelSize
                disabled: jointPage.disabled
                onClicked: jointPage.send("setPinningMode", text)
            }
            PushRadioButton {
                id: transButton
                Layout.fillWidth: true
                text: "Trans"; radioGroup: pinningGroup; fontPixelSize: TAVOStyle.fontPixelSize
                disabled: jointPage.disabled
                onClicked: jointPage.send("setPinningMode", text)
            }
            PushRadioButton {
                id: rotButton
                Layout.fillWidth: true
                text: "Rot"; radioGroup: pinningGroup; fontPixelSize: TAVOStyle.fontPixelSize
                disabled: jointPage.disabled
                onClicked: jointPage.send("setPinningMode", text)
            }
            PushRadioButton {
                id: bothButton
                Layout.fillWidth: true
                text: "Both"; radioGroup: pinningGroup; fontPixelSize: TAVOStyle.fontPixelSize
                disabled: jointPage.disabled
                onClicked: jointPage.send("setPinningMode", text)
            }
        }
        Text { text: "Set Values"; color: TAVOStyle.textColor; font.family: TAVOStyle.fontFamily; font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize) }
        RowLayout {
            PushRadioButton {
                id: useFKButton
                Layout.fillWidth: true
                text: "Use FK"; radioGroup: fkikGroup; fontPixelSize: TAVOStyle.fontPixelSize
                disabled: jointPage.disabled || (jointPage.centralObject !== null && jointPage.centralObject.globallocalspace === true)
            }
            PushRadioButton {
                id: useIKButton
                Layout.fillWidth: true
                text: "Use IK"; radioGroup: fkikGroup; fontPixelSize: TAVOStyle.fontPixelSize
                disabled: jointPage.disabled || (jointPage.centralObject !== null && jointPage.centralObject.globallocalspace === true)
            }
        }
    }
}

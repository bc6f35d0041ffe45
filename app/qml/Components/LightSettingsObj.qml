// The light section of the object panel: type and colour of the selected light. Nothing is sent
// while no light is selected.
import QtQuick
import QtQuick.Layouts
import "CentralCall.js" as CentralCall

Item {
    id: lightSection
    property var centralObject: null
    property string selectedUUID: ""
    property alias lightColor: colorButton.selectedColor
    width: 250
    height: layout.implicitHeight

    PushRadioGroup { id: typeGroup; selected: pointButton }
    ColumnLayout {
        id: layout
        width: parent.width
        Text {
            text: "Light Type"
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        RowLayout {
            PushRadioButton {
                id: pointButton
                Layout.fillWidth: true
                text: "Point"; radioGroup: typeGroup; fontPixelSize: TAVOStyle.fontPixelSize
                onClicked: if (lightSection.selectedUUID !== "") CentralCall.invoke(lightSection.centralObject, "SetLightType", 0, lightSection.selectedUUID)
            }
            PushRadioButton {
                Layout.fillWidth: true
                text: "Directional"; radioGroup: typeGroup; fontPixelSize: TAVOStyle.fontPixelSize
                onClicked: if (lightSection.selectedUUID !== "") CentralCall.invoke(lightSection.centralObject, "SetLightType", 1, lightSection.selectedUUID)
            }
        }
        Text {
            text: "Light Properties"
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        ColorButton {
            id: colorButton
            Layout.fillWidth: true
            label: "Light Color"
            fontPixelSize: TAVOStyle.fontPixelSize
            onColorChanged: if (lightSection.selectedUUID !== "") CentralCall.invoke(lightSection.centralObject, "SetLightColor", selectedColor, lightSection.selectedUUID)
        }
        CheckButton2 {
            visible: false
            label: "Cast Shadows"
            onToggled: if (lightSection.selectedUUID !== "") CentralCall.invoke(lightSection.centralObject, "SetCastShadows", active, lightSection.selectedUUID)
        }
    }
}

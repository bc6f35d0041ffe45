// A fuller light panel (kept in the resources; the right column does not show it): create a light,
// choose among the selected ones, and edit the light's type, colour and its parent's translation and
// rotation.
import QtQuick
import QtQuick.Layouts
import "CentralCall.js" as CentralCall

Item {
    id: lights
    property var centralObject: null
    property var selectedSGLights: []
    property string parentUUID: ""
    readonly property string selectedUUID: lightBox.currentIndex >= 0 && selectedSGLights.length > 0
                                           ? (selectedSGLights.length > 1 && lightBox.currentIndex === 0 ? ""
                                              : (selectedSGLights[lightBox.currentIndex - (selectedSGLights.length > 1 ? 1 : 0)].UUID || ""))
                                           : ""
    width: 250
    height: layout.implicitHeight

    function lightNames() {
        if (selectedSGLights.length === 0)
            return ["-"]
        var names = selectedSGLights.length > 1 ? ["*"] : []
        for (var i = 0; i < selectedSGLights.length; ++i)
            names.push(selectedSGLights[i].Name)
        return names
    }
    function sendTranslation() {
        CentralCall.invoke(centralObject, "SetTransValues", parseFloat(tx.text), parseFloat(ty.text), parseFloat(tz.text), parentUUID, false)
    }
    function sendRotation() {
        CentralCall.invoke(centralObject, "SetRotValues", parseFloat(rx.text), parseFloat(ry.text), parseFloat(rz.text), parentUUID, false)
    }

    ColumnLayout {
        id: layout
        width: parent.width
        PushButton {
            Layout.fillWidth: true
            label: "Create Light"
            fontPixelSize: TAVOStyle.fontPixelSize
            onPushed: CentralCall.invoke(lights.centralObject, "AddLight")
        }
        Text {
            text: "Selected Light(s)"
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        TAVOComboBox {
            id: lightBox
            Layout.fillWidth: true
            model: lights.lightNames()
        }
        LightSettingsObj {
            Layout.fillWidth: true
            centralObject: lights.centralObject
            selectedUUID: lights.selectedUUID
        }
        Text {
            text: "Translation"
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        RowLayout {
            TAVOLabelTextField { id: tx; label: "X"; text: "0.000"; Layout.fillWidth: true; onAccepted: lights.sendTranslation(); onGainedFocus: CentralCall.invoke(lights.centralObject, "setSelectionMode", 1) }
            TAVOLabelTextField { id: ty; label: "Y"; text: "0.000"; Layout.fillWidth: true; onAccepted: lights.sendTranslation(); onGainedFocus: CentralCall.invoke(lights.centralObject, "setSelectionMode", 1) }
            TAVOLabelTextField { id: tz; label: "Z"; text: "0.000"; Layout.fillWidth: true; onAccepted: lights.sendTranslation(); onGainedFocus: CentralCall.invoke(lights.centralObject, "setSelectionMode", 1) }
        }
        Text {
            text: "Rotation"
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        RowLayout {
            TAVOLabelTextField { id: rx; label: "X"; text: "0.000"; Layout.fillWidth: true; onAccepted: lights.sendRotation(); onGainedFocus: CentralCall.invoke(lights.centralObject, "setSelectionMode", 2) }
            TAVOLabelTextField { id: ry; label: "Y"; text: "0.000"; Layout.fillWidth: true; onAccepted: lights.sendRotation(); onGainedFocus: CentralCall.invoke(lights.centralObject, "setSelectionMode", 2) }
            TAVOLabelTextField { id: rz; label: "Z"; text: "0.000"; Layout.fillWidth: true; onAccepted: lights.sendRotation(); onGainedFocus: CentralCall.invoke(lights.centralObject, "setSelectionMode", 2) }
        }
    }
}

// The transform page of the object properties panel: the transform's parent, and the buttons that
// pick a new parent in the viewport or detach the transform from its parent.
import QtQuick
import QtQuick.Layouts
import "CentralCall.js" as CentralCall

Item {
    id: transformPage
    property var centralObject: null
    property string selectedUUID: ""
    property string parentName: ""
    property var allSGObjects: []
    property int currentIndex: 0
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
        selectedUUID = record ? (attrib(record, "Self") || "") : ""
        parentName = record && record.ParentName !== undefined ? record.ParentName : ""
    }

    ColumnLayout {
        id: layout
        width: parent.width
        Text {
            text: "Current Parent " + transformPage.parentName
            color: TAVOStyle.textColor
            elide: Text.ElideRight
            Layout.fillWidth: true
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        Text {
            text: "Set Parent"
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        RowLayout {
            Layout.fillWidth: true
            PushButton {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                label: "Select Parent"
                fontPixelSize: TAVOStyle.fontPixelSize
                onPushed: if (transformPage.selectedUUID !== "")
                              CentralCall.invoke(transformPage.centralObject, "SetTransParentMode", transformPage.selectedUUID, true)
            }
            PushButton {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                label: "Remove Parent"
                fontPixelSize: TAVOStyle.fontPixelSize
                onPushed: if (transformPage.selectedUUID !== "")
                              CentralCall.invoke(transformPage.centralObject, "RemoveTransParent", transformPage.selectedUUID)
            }
        }
    }
}

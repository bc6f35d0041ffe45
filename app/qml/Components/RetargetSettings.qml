// The retargeting section: the source and target skeletons (chosen from the selected joints), the
// automatic map, editing the map by hand, the map lines' visibility, and the transfer of a posture or
// (through the transfer dialog) of an animation. Reads only the first retargeter record's skeletons.
import QtQuick
import QtQuick.Layouts
import "CentralCall.js" as CentralCall

Item {
    id: retarget
    property var centralObject: null
    // Node records of the scene's retargeters (attributes as {Name, Value}).
    property var allSGRetargeters: []
    property bool showMapping: true
    property alias sourceButton: sourceButton
    property alias targetButton: targetButton
    property alias showMapButton: showMapButton
    // The "Animation" button: the main window opens the transfer dialog.
    signal animationDialogRequested()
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
    function call(command, ...args) {
        if (centralObject)
            return CentralCall.invoke(centralObject, command, ...args)
        return undefined
    }
    // A long name keeps its two ends.
    function shortened(name) {
        return name.length >= 21 ? name.substring(0, 10) + "..." + name.substring(name.length - 10) : name
    }
    function skeletonLabel(attribute, fallback) {
        var first = allSGRetargeters && allSGRetargeters.length > 0 ? allSGRetargeters[0] : null
        var uuid = attrib(first, attribute)
        if (!uuid)
            return fallback
        var name = call("GetNameForUUID", uuid)
        return name ? shortened(String(name)) : fallback
    }
    function updateValues() {
        sourceButton.label = skeletonLabel("SourceSkel", "Set Source")
        targetButton.label = skeletonLabel("TargetSkel", "Set Target")
    }
    function updateAllValues() { updateValues() }
    function resetOptions() {
        console.log("Coming Into resetOptions of RetargetSettings")
        showMapping = true
    }
    function propColorChange() {}
    onShowMappingChanged: call("SetShowMapping", showMapping)

    ColumnLayout {
        id: layout
        width: parent.width
        Text {
            text: "Automatic Mapping"
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        RowLayout {
            ColumnLayout {
                Layout.fillWidth: true
                PushButton {
                    id: sourceButton
                    Layout.fillWidth: true
                    label: "Set Source"; fontPixelSize: TAVOStyle.fontPixelSize
                    onPushed: retarget.call("SetSelectedAsRetargetSource")
                }
                PushButton {
                    id: targetButton
                    Layout.fillWidth: true
                    label: "Set Target"; fontPixelSize: TAVOStyle.fontPixelSize
                    onPushed: retarget.call("SetSelectedAsRetargetTarget")
                }
            }
            PushButton {
                Layout.preferredWidth: retarget.width * 0.3
                Layout.fillHeight: true
                label: "Find\nMap"; fontPixelSize: TAVOStyle.fontPixelSize
                onPushed: retarget.call("AutoMap")
            }
        }
        Text {
            text: "Map Editing"
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        RowLayout {
            PushButton {
                Layout.fillWidth: true
                label: "Add to Map"; fontPixelSize: TAVOStyle.fontPixelSize
                onPushed: retarget.call("AddSelectedToMapping")
            }
            FontPushButton {
                id: flipButton
                iconUnicode: "\uf362"
                toolTip: "Flip Sources and Targets"
                fontPixelSize: 2 * TAVOStyle.fontPixelSize
                onClicked: retarget.call("FlipSourceAndTarget")
            }
            FontPushButton {
                id: showMapButton
                iconUnicode: retarget.showMapping ? "\uf06e" : "\uf070"
                toolTip: "Show Mapping in Viewport"
                fontPixelSize: 2 * TAVOStyle.fontPixelSize
                onClicked: retarget.showMapping = !retarget.showMapping
            }
        }
        Text {
            text: "Transfer"
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        RowLayout {
            PushButton {
                Layout.fillWidth: true
                label: "Pose"; fontPixelSize: TAVOStyle.fontPixelSize
                onPushed: retarget.call("TransferPosture")
            }
            PushButton {
                Layout.fillWidth: true
                label: "Animation"; fontPixelSize: TAVOStyle.fontPixelSize
                onPushed: retarget.animationDialogRequested()
            }
        }
    }
}

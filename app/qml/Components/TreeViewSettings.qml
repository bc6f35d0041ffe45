// The scene tree panel: the tree and a strip of buttons (undock, expand all, collapse all, show and
// hide the selection).
import QtQuick
import QtQuick.Controls
import "CentralCall.js" as CentralCall

Item {
    id: tavoTreeViewSettings
    property var centralObject: null
    property real extrabuttonsize: 0.01 * TAVOStyle.screenHeight
    property real spacing: 0.8 * extrabuttonsize
    property var undockedParent: null
    property var dockedParent: null
    property var treeViewWindow: null
    property bool unDocked: false
    property alias treeView: tree

    anchors.fill: parent

    // Type icons by node type (node, transform, joint, skeleton, effector, light, mesh, material,
    // animation layer, overlay, posture, trajectory, stack, scene; the rest get the bullseye). Code
    // points the icon font lacks are drawn by IconGlyph.
    readonly property var typeIcons: ({ 1: "\uf0e8", 2: "\uf0b2", 3: "\ue81a", 4: "\uf54c", 6: "\ue85a", 10: "\ue81d",
                                        19: "\uf553", 20: "\uf436", 22: "\uf55b", 27: "\ue80e", 28: "\ue83c",
                                        30: "\ue862", 31: "\uf5fd", 32: "\uf61f" })
    // The mark of an animated node.
    readonly property string animatedIcon: "\ue862"
    // The offset that centres a strip button's glyph of that size in the strip.
    function glyphOffset(size) {
        return Math.max(0, (strip.width - size * TAVOStyle.screenWidth / 1920) / 2)
    }
    function typeIcon(type) {
        return typeIcons[type] !== undefined ? typeIcons[type] : "\uf140"
    }

    states: [
        State {
            name: "docked"
            ParentChange { target: tavoTreeViewSettings; parent: tavoTreeViewSettings.dockedParent; x: 0; y: 0 }
        },
        State {
            name: "undocked"
            ParentChange { target: tavoTreeViewSettings; parent: tavoTreeViewSettings.undockedParent; x: 0; y: 0 }
        }
    ]

    TreeView {
        id: tree
        anchors.fill: parent
        anchors.leftMargin: parent.width * 0.05
        anchors.rightMargin: strip.width
        model: typeof standardItemModel !== "undefined" ? standardItemModel : null
        delegate: TreeItemView {
            centralobj: tavoTreeViewSettings.centralObject
            arrow: Component {
                Label {
                    text: rowModel.hasChildren ? (rowModel.isExpanded ? "\uf0d7" : "\uf0da") : ""
                    font.family: TAVOStyle.faFontFamily
                    font.pixelSize: Math.max(1, 1.8 * TAVOStyle.fontPixelSize)
                    color: TAVOStyle.selectColor
                    width: 1.2 * TAVOStyle.fontPixelSize
                }
            }
            item: Component {
                Row {
                    Row {
                        width: rowModel.IsAnimated ? 37 : 20
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 0.3 * TAVOStyle.fontPixelSize
                        IconGlyph {
                            code: tavoTreeViewSettings.typeIcon(rowModel.SGtype)
                            fontFamily: TAVOStyle.productFontFamily
                            bold: true
                            pixelSize: TAVOStyle.fontPixelSize
                            color: iconColor
                        }
                        IconGlyph {
                            visible: rowModel.IsAnimated === true
                            code: tavoTreeViewSettings.animatedIcon
                            fontFamily: TAVOStyle.productFontFamily
                            bold: true
                            pixelSize: TAVOStyle.fontPixelSize
                            color: iconColor
                        }
                    }
                    Text {
                        text: rowModel.display !== undefined ? rowModel.display : ""
                        font.family: TAVOStyle.fontFamily
                        font.bold: true
                        font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
                        color: textColor
                    }
                }
            }
        }
    }

    Rectangle {
        id: strip
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 2 * tavoTreeViewSettings.extrabuttonsize
        color: TAVOStyle.unselectColorSolid

        // The glyphs are wider than their buttons: each is centred in the strip by its offset.
        Column {
            x: 0
            y: tavoTreeViewSettings.spacing
            spacing: tavoTreeViewSettings.spacing
            FontPushButton {
                id: undockButton
                width: tavoTreeViewSettings.extrabuttonsize
                height: width
                iconUnicode: "\uf3c5"
                fontPixelSize: 18
                toolTip: "Undock"
                rotationAngle: tavoTreeViewSettings.unDocked ? 90 : 0
                xoffset: tavoTreeViewSettings.glyphOffset(fontPixelSize) + (tavoTreeViewSettings.unDocked ? 10 : 0)
                onClicked: {
                    if (!tavoTreeViewSettings.unDocked) {
                        tavoTreeViewSettings.visible = true
                        if (tavoTreeViewSettings.treeViewWindow)
                            tavoTreeViewSettings.treeViewWindow.visible = true
                        tavoTreeViewSettings.unDocked = true
                        tavoTreeViewSettings.state = "undocked"
                    } else {
                        if (tavoTreeViewSettings.treeViewWindow)
                            tavoTreeViewSettings.treeViewWindow.visible = false
                        tavoTreeViewSettings.unDocked = false
                        tavoTreeViewSettings.state = "docked"
                    }
                }
            }
            Item { width: 1; height: 1 }
            FontPushButton {
                width: tavoTreeViewSettings.extrabuttonsize; height: width
                iconUnicode: "\uf055"; fontPixelSize: 15; xoffset: tavoTreeViewSettings.glyphOffset(fontPixelSize); toolTip: "Expand All"
                onClicked: if (tavoTreeViewSettings.centralObject) CentralCall.invoke(tavoTreeViewSettings.centralObject, "ExpandAllTree")
            }
            FontPushButton {
                width: tavoTreeViewSettings.extrabuttonsize; height: width
                iconUnicode: "\uf056"; fontPixelSize: 15; xoffset: tavoTreeViewSettings.glyphOffset(fontPixelSize); toolTip: "Collapse All"
                onClicked: if (tavoTreeViewSettings.centralObject) CentralCall.invoke(tavoTreeViewSettings.centralObject, "CollapseAllTree")
            }
            Item { width: 1; height: 1 }
            FontPushButton {
                width: tavoTreeViewSettings.extrabuttonsize; height: width
                iconUnicode: "\uf06e"; fontPixelSize: 15; xoffset: tavoTreeViewSettings.glyphOffset(fontPixelSize); toolTip: "Set Visible"
                onClicked: if (tavoTreeViewSettings.centralObject) CentralCall.invoke(tavoTreeViewSettings.centralObject, "ToggleShowHide", "", 1)
            }
            FontPushButton {
                width: tavoTreeViewSettings.extrabuttonsize; height: width
                iconUnicode: "\uf070"; fontPixelSize: 15; xoffset: tavoTreeViewSettings.glyphOffset(fontPixelSize); toolTip: "Set InVisible"
                onClicked: if (tavoTreeViewSettings.centralObject) CentralCall.invoke(tavoTreeViewSettings.centralObject, "ToggleShowHide", "", 0)
            }
        }
    }

    // While undocked: drag the right edge for the width, the bottom edge for the height.
    MouseArea {
        visible: tavoTreeViewSettings.unDocked
        width: 0.003 * TAVOStyle.screenWidth
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        cursorShape: Qt.SizeHorCursor
        property real startX: 0
        onPressed: (mouse) => startX = mouse.x
        onPositionChanged: (mouse) => {
            if (tavoTreeViewSettings.treeViewWindow)
                tavoTreeViewSettings.treeViewWindow.width += mouse.x - startX
        }
    }
    Rectangle {
        visible: tavoTreeViewSettings.unDocked
        height: 0.003 * TAVOStyle.screenWidth
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        color: TAVOStyle.selectColor
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.SizeVerCursor
            property real startY: 0
            onPressed: (mouse) => startY = mouse.y
            onPositionChanged: (mouse) => {
                if (tavoTreeViewSettings.treeViewWindow)
                    tavoTreeViewSettings.treeViewWindow.height += mouse.y - startY
            }
        }
    }
}

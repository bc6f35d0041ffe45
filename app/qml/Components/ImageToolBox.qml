// The overlay tool box over the viewport while an image or video overlay is selected: the 2D tools
// (pencil, eraser, move, scale), loading and saving the picture, the pencil and transparent colours,
// nib size and opacity, the display toggles and the video controls. Every control names the one
// selected overlay (its "Self"); with two or more selected the controls name none and change nothing.
import QtQuick
import QtQuick.Controls
import "CentralCall.js" as CentralCall

Item {
    id: root
    property var centralObject: null
    property var leftToolBoxIn: null
    property var sgImageOverlays: []
    property int sgIOLength: 0

    // The last selected overlay, or -1 (also with two or more selected).
    property int selectedIndex: -1
    property int selectedCount: 0
    readonly property string uuid: selectedIndex >= 0 ? String(attribute(sgImageOverlays[selectedIndex], "Self") || "") : ""
    readonly property bool inViewport: selectedIndex >= 0 && attribute(sgImageOverlays[selectedIndex], "IsInViewport") === true
    readonly property bool synced: selectedIndex >= 0 && attribute(sgImageOverlays[selectedIndex], "SynWithTimeline") === true
    property bool erasing: false
    // A 2D tool is chosen: the viewport's press draws no selection box.
    property bool selectedRect: false
    readonly property bool showTransRect: visible && selectedIndex >= 0 && !inViewport
    property bool cursorPushed: false

    property alias toolGroup: toolGroup
    property alias pencilButton: pencilButton
    property alias eraserButton: eraserButton
    property alias moveButton: moveButton
    property alias scaleButton: scaleButton
    property alias loadButton: loadButton
    property alias saveButton: saveButton
    property alias pencilColorButton: pencilColorButton
    property alias transColorButton: transColorButton
    property alias nibSlider: nibSlider
    property alias opacitySlider: opacitySlider
    property alias activeToggle: activeToggle
    property alias viewportToggle: viewportToggle
    property alias playToggle: playToggle
    property alias muteToggle: muteToggle
    property alias syncToggle: syncToggle
    property alias playbackSlider: playbackSlider
    property alias enableToggle: enableToggle

    visible: selectedCount > 0

    function invoke(name, ...args) { return CentralCall.invoke(centralObject, name, ...args) }
    function attribute(node, name) {
        const list = node && node.attributes ? node.attributes : []
        for (let i = 0; i < list.length; ++i)
            if (list[i].Name === name)
                return list[i].Value
        return undefined
    }
    function pointerTool() {
        if (leftToolBoxIn && typeof leftToolBoxIn.changeOptionTo === "function")
            leftToolBoxIn.changeOptionTo(leftToolBoxIn.pointerOption, "white")
        invoke("setSelectionMode", 0)
        if (cursorPushed)
            invoke("set2DTool", false, "")
        cursorPushed = false
        selectedRect = false
        toolGroup.selected = null
    }
    function chooseTool(mode, cursor) {
        invoke("setSelectionMode", mode)
        if (cursorPushed)
            invoke("set2DTool", false, "")
        invoke("set2DTool", true, cursor)
        cursorPushed = true
        selectedRect = true
        erasing = mode === 4
        if (leftToolBoxIn && typeof leftToolBoxIn.changeOptionTo === "function")
            leftToolBoxIn.changeOptionTo(null, "white")
    }
    // The controls follow the selection: one overlay sets them from its attributes.
    function refresh() {
        let index = -1
        let count = 0
        for (let i = 0; i < sgImageOverlays.length; ++i)
            if (attribute(sgImageOverlays[i], "SelectedOut") === true) {
                index = i
                ++count
            }
        selectedCount = count
        selectedIndex = count === 1 ? index : -1
        if (count === 1) {
            const node = sgImageOverlays[index]
            nibSlider.value = attribute(node, "BrushSize") || 1
            opacitySlider.value = attribute(node, "Opacity") || 0
            // A colour travels as [r, g, b, a], components 0..255.
            const pencil = attribute(node, "PencilColor")
            if (pencil && pencil.length >= 3)
                pencilColorButton.selectedColor = Qt.rgba(pencil[0] / 255, pencil[1] / 255, pencil[2] / 255, 1)
            enableToggle.active = attribute(node, "Enabled") !== false
            activeToggle.active = attribute(node, "IsActive") === true
            viewportToggle.active = attribute(node, "IsInViewport") === true
            playToggle.active = attribute(node, "PlayVideo") === true
            syncToggle.active = attribute(node, "SynWithTimeline") === true
            muteToggle.active = attribute(node, "Mute") === true
            playbackSlider.value = (attribute(node, "PlaybackPos") || 0) * 100
        } else if (count > 1) {
            nibSlider.value = 1.0
            opacitySlider.value = 1.0
            pencilColorButton.selectedColor = "white"
        }
    }
    onSgImageOverlaysChanged: refresh()
    onSgIOLengthChanged: refresh()
    onVisibleChanged: if (!visible) pointerTool()

    PushRadioGroup { id: toolGroup }

    Rectangle {
        id: panel
        x: parent.width * 0.01
        y: parent.height * 0.06
        width: column.width + 16
        height: column.height + 16
        radius: TAVOStyle.radfac
        color: TAVOStyle.backgroundColor
        // Presses on the panel never reach the viewport below it.
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => wheel.accepted = true }

        Column {
            id: column
            x: 8
            y: 8
            spacing: 4
            readonly property real w: 0.075 * TAVOStyle.screenWidth
            readonly property real h: 0.0185 * TAVOStyle.screenHeight
            readonly property real font: TAVOStyle.fontPixelSizeSmall

            Row {
                spacing: 4
                PushRadioButton {
                    id: pencilButton
                    text: "Pencil"
                    radioGroup: toolGroup
                    width: (column.w - 4) / 2; height: column.h; fontPixelSize: column.font
                    disabled: root.inViewport
                    onClicked: root.chooseTool(3, "Pencil")
                }
                PushRadioButton {
                    id: eraserButton
                    text: "Eraser"
                    radioGroup: toolGroup
                    width: (column.w - 4) / 2; height: column.h; fontPixelSize: column.font
                    disabled: root.inViewport
                    onClicked: root.chooseTool(4, "Eraser")
                }
            }
            Row {
                spacing: 4
                PushRadioButton {
                    id: moveButton
                    text: "Move Image"
                    radioGroup: toolGroup
                    width: (column.w - 4) / 2; height: column.h; fontPixelSize: column.font
                    onClicked: root.chooseTool(5, "ImageMove")
                }
                PushRadioButton {
                    id: scaleButton
                    text: "Scale Image"
                    radioGroup: toolGroup
                    width: (column.w - 4) / 2; height: column.h; fontPixelSize: column.font
                    onClicked: root.chooseTool(6, "ImageScale")
                }
            }
            Row {
                spacing: 4
                PushButton {
                    id: loadButton
                    label: "Load Media"
                    width: (column.w - 4) / 2; height: column.h; fontPixelSize: column.font
                    onPushed: if (root.uuid !== "") root.invoke("loadImageFor", root.uuid)
                }
                PushButton {
                    id: saveButton
                    label: "Save Image"
                    width: (column.w - 4) / 2; height: column.h; fontPixelSize: column.font
                    onPushed: if (root.uuid !== "") root.invoke("saveImageFor", root.uuid)
                }
            }
            ColorButton {
                id: pencilColorButton
                label: "Pencil Color"
                width: column.w; height: column.h; fontPixelSize: column.font
                selectedColor: "red"
                onColorChanged: if (root.uuid !== "") root.invoke("setPencilColor", root.uuid, selectedColor)
            }
            ColorButton {
                id: transColorButton
                label: "Transparent Color"
                width: column.w; height: column.h; fontPixelSize: column.font
                selectedColor: Qt.rgba(0.835, 0.203, 0.9215, 1)
                ToolTip.visible: transHover.hovered
                ToolTip.text: "Transparent Color, this color will not be displayed (should be the image background color)"
                HoverHandler { id: transHover }
                onColorChanged: if (root.uuid !== "") root.invoke("setTransColor", root.uuid, selectedColor)
            }
            Text { text: "Nib Size"; color: TAVOStyle.textColor; font.family: TAVOStyle.fontFamily; font.pixelSize: column.font }
            TAVOSlider {
                id: nibSlider
                width: column.w; height: column.h
                from: 1; to: 5; stepSize: 1; snapMode: Slider.SnapAlways
                value: 1
                onMoved: if (root.uuid !== "") root.invoke("setBrushSize", root.uuid, value)
            }
            Text { text: "Opacity"; color: TAVOStyle.textColor; font.family: TAVOStyle.fontFamily; font.pixelSize: column.font }
            TAVOSlider {
                id: opacitySlider
                width: column.w; height: column.h
                from: 0; to: 1
                value: 1.0
                onMoved: if (root.uuid !== "") root.invoke("setOpacity", root.uuid, value)
            }
            CheckButton {
                id: activeToggle
                label: " Always active"
                toolTip: "Toggle to make the image always visible"
                width: column.w; height: column.h; fontPixelSize: column.font
                onToggled: if (root.uuid !== "") root.invoke("setIOIsActive", root.uuid, active)
            }
            CheckButton {
                id: viewportToggle
                label: " Toggle 2D/3D"
                toolTip: "Show/hide the image in the 3D viewport"
                width: column.w; height: column.h; fontPixelSize: column.font
                onToggled: {
                    if (root.uuid !== "")
                        root.invoke("setIOIsInViewport", root.uuid, active)
                    if (active)
                        root.pointerTool()
                }
            }
            Row {
                spacing: 4
                CheckButton {
                    id: playToggle
                    label: "Play/Pause Video"
                    useToolTip: false
                    enabled: !root.synced
                    width: (column.w - 4) / 2; height: column.h; fontPixelSize: column.font
                    onToggled: if (root.uuid !== "") root.invoke("setIOPlayPause", root.uuid, active)
                }
                CheckButton {
                    id: muteToggle
                    label: "Mute"
                    useToolTip: false
                    width: (column.w - 4) / 2; height: column.h; fontPixelSize: column.font
                    onToggled: if (root.uuid !== "") root.invoke("setIOMute", root.uuid, active)
                }
            }
            CheckButton {
                id: syncToggle
                label: " Timeline Synced"
                toolTip: "Toggle to use the Timelime for selected ranged playback"
                width: column.w; height: column.h; fontPixelSize: column.font
                onToggled: if (root.uuid !== "") root.invoke("setIOSync", root.uuid, active)
            }
            TAVOSlider {
                id: playbackSlider
                width: column.w; height: column.h
                from: 0; to: 100
                enabled: !root.synced
                onPressedChanged: if (!pressed && root.uuid !== "") root.invoke("setIOSeekPos", root.uuid, value / 100)
            }
            CheckButton {
                id: enableToggle
                label: "Enable / Disable"
                useToolTip: false
                active: true
                width: column.w; height: column.h; fontPixelSize: column.font
                onToggled: if (root.uuid !== "") root.invoke("setIOEnabled", root.uuid, active)
            }
        }
    }
}

// The rigging section: joint and skeleton creation, X mirroring, automatic skinning and detaching,
// weight painting and the bind-transform adjustment of single joints. It keeps no state beyond its
// controls: each control calls a controller command (through the guard, so a command the controller
// lacks does nothing) or a function of the left tool bar.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "CentralCall.js" as CentralCall

Item {
    id: rigging
    property var centralObject: null
    property var leftToolBox: null
    property alias createJointSwitch: createJointSwitch
    property alias weightPaintSwitch: weightPaintSwitch
    property alias xMirrorButton: xMirrorButton
    property alias skeletonSceneButton: skeletonSceneButton
    property alias strengthSlider: strengthSlider
    property alias weightSlider: weightSlider
    property alias radiusSlider: radiusSlider
    property alias autoNormButton: autoNormButton
    property alias throughButton: throughButton
    property alias bindKindGroup: bindKindGroup
    property alias xRow: xRow
    property alias yRow: yRow
    property alias zRow: zRow
    // While resetOptions sets the controls, their handlers stay quiet: it sends each value once itself.
    property bool resetting: false
    readonly property bool rotationChosen: bindKindGroup.selected === rotationButton
    width: 250
    height: layout.implicitHeight

    function invoke(command, ...args) {
        if (centralObject)
            return CentralCall.invoke(centralObject, command, ...args)
        return undefined
    }
    function callToolBox(name, value) {
        if (leftToolBox && typeof leftToolBox[name] === "function")
            leftToolBox[name](value)
    }
    function updateAllValues() {
        createJointSwitch.on = invoke("getJointCreatingMode") === true
        weightPaintSwitch.on = invoke("getWeightPaintMode") === true
    }
    function updateValues() { updateAllValues() }
    function resetOptions() {
        resetting = true
        strengthSlider.value = 1.0
        weightSlider.value = 1.0
        radiusSlider.value = 0.4
        autoNormButton.active = true
        xMirrorButton.active = false
        throughButton.active = false
        resetting = false
        invoke("SetWeightPaintStrength", strengthSlider.value)
        invoke("SetWeightPaintMaxWeight", weightSlider.value)
        invoke("SetPixelRadius", radiusSlider.value * 100)
        invoke("SetWeightPaintAutoNormalize", autoNormButton.active)
        invoke("SetUseXMirror", xMirrorButton.active)
        invoke("SetWeightPaintThroughAll", throughButton.active)
    }
    function propColorChange() {}
    // The three adjustment sliders' current values, sent while one of them is dragged.
    function sendBindAdjustment() {
        invoke("SetValsForInterimBindPoseMatrix", rotationChosen ? 1 : 0, xRow.slider.value, yRow.slider.value, zRow.slider.value)
    }
    function setBindRanges(low, high) {
        for (const row of [xRow, yRow, zRow]) {
            row.slider.from = low
            row.slider.to = high
            row.slider.value = 0
            row.lowerField.text = String(low)
            row.upperField.text = String(high)
        }
    }

    component SectionLabel: Text {
        color: TAVOStyle.textColor
        font.family: TAVOStyle.fontFamily
        font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
    }
    // A label and an on/off switch; switched reports the user's switching only.
    component ModeSwitch: RowLayout {
        id: modeSwitch
        property string label: ""
        property string toolTip: ""
        property bool on: false
        signal switched(bool state)
        Layout.fillWidth: true
        SectionLabel { text: modeSwitch.label; Layout.fillWidth: true }
        IconGlyph {
            code: modeSwitch.on ? "\uf205" : "\uf204"
            pixelSize: 1.6 * TAVOStyle.fontPixelSize
            color: modeSwitch.on ? TAVOStyle.selectColor : TAVOStyle.textColor
            MouseArea {
                id: switchArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: modeSwitch.switched(!modeSwitch.on)
            }
            ToolTip.visible: modeSwitch.toolTip !== "" && switchArea.containsMouse
            ToolTip.text: modeSwitch.toolTip
            ToolTip.delay: 500
        }
    }
    // One axis of the bind adjustment: the lower end, the slider, the upper end.
    component BindRow: RowLayout {
        id: bindRow
        property string axis: ""
        property alias slider: bindSlider
        property alias lowerField: lowerField
        property alias upperField: upperField
        Layout.fillWidth: true
        SectionLabel { text: bindRow.axis }
        TAVOTextField {
            id: lowerField
            Layout.preferredWidth: 3.5 * TAVOStyle.fontPixelSize
            text: "-180"
            onAccepted: {
                const typed = Number(text)
                if (text.trim() === "" || !isFinite(typed))
                    return
                bindSlider.from = typed
                bindSlider.value = (bindSlider.from + bindSlider.to) / 2
            }
        }
        TAVOSlider {
            id: bindSlider
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(16, 2 * TAVOStyle.fontPixelSize)
            from: -180; to: 180; value: 0
            useMouseWheel: false
            onValueChanged: if (pressed) rigging.sendBindAdjustment()
            onPressedChanged: {
                if (pressed)
                    return
                rigging.invoke("StashValues")
                value = (from + to) / 2
            }
        }
        TAVOTextField {
            id: upperField
            Layout.preferredWidth: 3.5 * TAVOStyle.fontPixelSize
            text: "180"
            onAccepted: {
                const typed = Number(text)
                if (text.trim() === "" || !isFinite(typed))
                    return
                bindSlider.to = typed
                bindSlider.value = (bindSlider.from + bindSlider.to) / 2
            }
        }
    }
    component PaintSlider: ColumnLayout {
        id: paintSlider
        property string label: ""
        property alias slider: valueSlider
        property alias value: valueSlider.value
        property string toolTip: ""
        Layout.fillWidth: true
        SectionLabel { text: paintSlider.label }
        TAVOSlider {
            id: valueSlider
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(16, 2 * TAVOStyle.fontPixelSize)
            from: 0.1; to: 1.0
            toolTip: paintSlider.toolTip
        }
    }

    PushRadioGroup {
        id: bindKindGroup
        selected: rotationButton
        onSelectedChanged: selected === rotationButton ? setBindRanges(-180, 180) : setBindRanges(-1, 1)
    }

    ColumnLayout {
        id: layout
        width: parent.width
        ModeSwitch {
            id: createJointSwitch
            label: "Joint / Skeleton Creation Mode"
            toolTip: "Enter Joint Creation Mode"
            onSwitched: (state) => rigging.callToolBox("changeCreateJointMode", state)
        }
        RowLayout {
            CheckButton {
                id: xMirrorButton
                Layout.fillWidth: true
                label: "X-Mirror"; fontPixelSize: TAVOStyle.fontPixelSize
                toolTip: "Joint creation and weight painting also mirrors joints along the X-axis"
                onActiveChanged: if (!rigging.resetting) rigging.invoke("SetUseXMirror", active)
            }
            CheckButton {
                id: skeletonSceneButton
                Layout.fillWidth: true
                label: "Skeleton scene"; fontPixelSize: TAVOStyle.fontPixelSize
                toolTip: "Create a seperate scene for every new skeleon"
                onToggled: rigging.invoke("SetSkelNewScene", active)
            }
        }
        SectionLabel { text: "Auto Skinning" }
        RowLayout {
            PushButton {
                Layout.fillWidth: true
                label: "Auto Rigging"; fontPixelSize: TAVOStyle.fontPixelSize
                onPushed: rigging.invoke("ComputeAutoWeights")
            }
            PushButton {
                Layout.fillWidth: true
                label: "Detach Skin"; fontPixelSize: TAVOStyle.fontPixelSize
                onPushed: rigging.invoke("DetachSkin")
            }
        }
        ModeSwitch {
            id: weightPaintSwitch
            label: "Weight Painting Mode"
            toolTip: "Enable Weight Paint Mode"
            onSwitched: (state) => rigging.callToolBox("changeWeightPaintMode", state)
        }
        PaintSlider {
            id: strengthSlider
            label: "Strength"; toolTip: "Brush intensity"
            value: 1.0
            enabled: weightPaintSwitch.on
            onValueChanged: if (!rigging.resetting) rigging.invoke("SetWeightPaintStrength", value)
        }
        PaintSlider {
            id: weightSlider
            label: "Weight"; toolTip: "Max weight to paint"
            value: 1.0
            enabled: weightPaintSwitch.on
            onValueChanged: if (!rigging.resetting) rigging.invoke("SetWeightPaintMaxWeight", value)
        }
        PaintSlider {
            id: radiusSlider
            label: "Radius"; toolTip: "Brush size"
            value: 0.4
            enabled: weightPaintSwitch.on
            onValueChanged: if (!rigging.resetting) rigging.invoke("SetPixelRadius", value * 100)
        }
        RowLayout {
            CheckButton {
                id: autoNormButton
                Layout.fillWidth: true
                label: "Auto Norm"; fontPixelSize: TAVOStyle.fontPixelSize
                toolTip: "Steal weights from other joints to keep weights normalized"
                active: true
                enabled: weightPaintSwitch.on
                onActiveChanged: if (!rigging.resetting) rigging.invoke("SetWeightPaintAutoNormalize", active)
            }
            CheckButton {
                id: throughButton
                Layout.fillWidth: true
                label: active ? "Through" : "Face Only"; fontPixelSize: TAVOStyle.fontPixelSize
                toolTip: "Face only or Through painting - paints through the mesh"
                enabled: weightPaintSwitch.on
                onActiveChanged: if (!rigging.resetting) rigging.invoke("SetWeightPaintThroughAll", active)
            }
        }
        SectionLabel { text: "Adjust Joint Bind Transform" }
        RowLayout {
            PushRadioButton {
                id: translationButton
                Layout.fillWidth: true
                text: "Translation"; radioGroup: bindKindGroup; fontPixelSize: TAVOStyle.fontPixelSize
            }
            PushRadioButton {
                id: rotationButton
                Layout.fillWidth: true
                text: "Rotation"; radioGroup: bindKindGroup; fontPixelSize: TAVOStyle.fontPixelSize
            }
        }
        BindRow { id: xRow; axis: "X" }
        BindRow { id: yRow; axis: "Y" }
        BindRow { id: zRow; axis: "Z" }
    }
}

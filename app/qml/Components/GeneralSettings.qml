// The "GUI Settings" panel: scale, font, colours, shading, sizes, projection, mirror axis and what
// the viewport shows. Values read from the scene (updateValues) do not go back to it.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Item {
    id: general
    property var centralObject: null
    property var sgAllSettingsNodes: []
    property var sgMirroringNodes: []
    property var rightSettings: null
    property bool loading: false
    property alias guiScaleSlider: scaleSlider
    property alias guiScaleField: scaleField
    property alias gizmoSlider: gizmoSlider
    readonly property var visibilityNames: ["Joint", "Transform", "Bone", "Light", "Mesh", "IKEffector", "Spline", "Ctrl Point", "Ground"]
    readonly property var defaultGhostColors: [Qt.rgba(0.2039, 0.5411, 0.145, 1.0), Qt.rgba(0.7764, 0.7764, 0.16, 1.0),
                                               Qt.rgba(0.97, 0.36, 0.1568, 1.0), Qt.rgba(0.7019, 0.0, 0.0, 1.0)]
    property real rowHeight: 0.025 * TAVOStyle.screenHeight
    width: 250
    height: column.implicitHeight

    function changeOverallScale(value) {
        loading = true
        scaleSlider.value = parseFloat(value)
        loading = false
        TAVOStyle.overallScale = TAVOStyle.baseScale * parseFloat(value)
    }
    function attrib(node, name) {
        if (!node || !node.attributes)
            return undefined
        for (var i = 0; i < node.attributes.length; ++i)
            if (node.attributes[i].Name === name)
                return node.attributes[i].Value
        return undefined
    }
    function sendVisibility() {
        if (loading || !centralObject)
            return
        var s = []
        for (var i = 0; i < visibilityRepeater.count; ++i)
            s.push(visibilityRepeater.itemAt(i).active)
        // Joints, bones, effectors, meshes, lights, spline, control points, ground, transforms.
        centralObject.SetAllRenderableVisible(s[0], s[2], s[5], s[4], s[3], s[6], s[7], s[8], s[1])
    }
    function sendGhostPalette() {
        if (loading || !centralObject)
            return
        centralObject.SetGhostPalatte(ghost0.selectedColor, ghost1.selectedColor, ghost2.selectedColor, ghost3.selectedColor)
    }
    function updateValues() {
        loading = true
        var settings = sgAllSettingsNodes.length > 0 ? sgAllSettingsNodes[0] : null
        if (settings) {
            var names = ["JointVisible", "TransformVisible", "BoneVisible", "LightVisible", "MeshVisible",
                         "IKEffectorVisible", "SplineVisible", "ControlPointVisible", "GroundVisible"]
            for (var i = 0; i < names.length; ++i) {
                var v = attrib(settings, names[i])
                if (v !== undefined)
                    visibilityRepeater.itemAt(i).active = v
            }
            var posture = attrib(settings, "PreffPostureVisible")
            if (posture !== undefined)
                postureButton.active = posture
            var gizmo = attrib(settings, "GizmosScale")
            if (gizmo !== undefined && gizmoSlider.value !== gizmo)
                gizmoSlider.value = gizmo
            var palette = attrib(settings, "GhostPalatte")
            if (palette !== undefined && palette.length >= 4) {
                var ghosts = [ghost0, ghost1, ghost2, ghost3]
                for (var g = 0; g < 4; ++g)
                    ghosts[g].selectedColor = Qt.rgba(palette[g][0], palette[g][1], palette[g][2], palette[g][3])
            }
            var ortho = attrib(settings, "UseOrtho")
            if (ortho !== undefined)
                projectionGroup.selected = ortho ? orthoButton : perspectiveButton
        }
        var mirroring = sgMirroringNodes.length > 0 ? sgMirroringNodes[0] : null
        var plane = attrib(mirroring, "AAPlane")
        if (plane !== undefined)
            mirrorGroup.selected = plane === 0 ? mirrorZ : (plane === 1 ? mirrorY : (plane === 2 ? mirrorX : null))
        if (centralObject && centralObject.GetWireframeStyle !== undefined)
            shadingButton.iconUnicode = ["\uf0c8", "\uf1b2", "\uf1b3"][centralObject.GetWireframeStyle()] || "\uf0c8"
        loading = false
    }
    function resetAll() {
        TAVOStyle.selectColor = Qt.rgba(0.0, 0.7, 0.7, 0.7)
        centralObject.SetConfig("GUIColor", TAVOStyle.selectColor.toString())
        if (rightSettings)
            rightSettings.propColorChange()
        backgroundButton.selectedColor = Qt.rgba(0.3, 0.3, 0.3, 1.0)
        centralObject.setBackgroundColor(backgroundButton.selectedColor)
        centralObject.SetConfig("BKGColor", backgroundButton.selectedColor.toString())
        gizmoSlider.value = 1.0
        mirrorGroup.selected = mirrorX
        centralObject.OrientMirroring(2)
        mirrorEye.active = false
        loading = true
        for (var i = 0; i < visibilityRepeater.count; ++i)
            visibilityRepeater.itemAt(i).active = true
        loading = false
        sendVisibility()
        projectionGroup.selected = perspectiveButton
        centralObject.SetCameraProjType(0)
        loading = true
        var ghosts = [ghost0, ghost1, ghost2, ghost3]
        for (var g = 0; g < 4; ++g)
            ghosts[g].selectedColor = defaultGhostColors[g]
        loading = false
        sendGhostPalette()
        centralObject.SetCursorSize(1.0)
        TAVOStyle.fontSize = 12
        centralObject.SetFontSize(12)
    }

    component RowLabel: Text {
        color: TAVOStyle.textColor
        font.family: TAVOStyle.fontFamily
        font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        Layout.preferredWidth: general.width * 0.3
        verticalAlignment: Text.AlignVCenter
    }

    ColumnLayout {
        id: column
        width: general.width
        spacing: 4
        RowLayout {
            RowLabel { text: "GUI Scale" }
            TAVOSlider {
                id: scaleSlider
                Layout.fillWidth: true
                Layout.preferredHeight: general.rowHeight
                from: 0.5; to: 2.0; value: 1.17
                showTextinHandle: false
                onValueChanged: {
                    scaleField.text = value.toFixed(1)
                    if (!general.loading)
                        TAVOStyle.overallScale = TAVOStyle.baseScale * value
                }
                onPressedChanged: if (!pressed && general.centralObject) general.centralObject.SetConfig("GUISlider", value.toString())
            }
            TAVOTextField {
                id: scaleField
                Layout.preferredWidth: general.width * 0.15
                Layout.preferredHeight: general.rowHeight
                text: "1.2"
                validator: DoubleValidator { bottom: 0.5; top: 2.0; decimals: 1; notation: DoubleValidator.StandardNotation }
                onAccepted: {
                    scaleSlider.value = parseFloat(text)
                    if (general.centralObject)
                        general.centralObject.SetConfig("GUISlider", scaleSlider.value.toString())
                }
            }
        }
        RowLayout {
            RowLabel { text: "Font" }
            TAVOComboBox {
                id: fontBox
                Layout.fillWidth: true
                Layout.preferredHeight: general.rowHeight
                model: Qt.fontFamilies()
                Component.onCompleted: currentIndex = Math.max(0, find(TAVOStyle.fontFamily))
                onActivated: {
                    TAVOStyle.fontFamily = currentText
                    if (general.centralObject)
                        general.centralObject.SetConfig("Font", currentText)
                }
            }
            FontPushButton {
                Layout.preferredWidth: general.rowHeight; Layout.preferredHeight: general.rowHeight
                iconUnicode: "\uf146"; fontPixelSize: 20; toolTip: "Decrease Font Size"
                onClicked: { general.centralObject.DecFontSize(); TAVOStyle.fontSize = general.centralObject.GetFontSize() }
            }
            FontPushButton {
                Layout.preferredWidth: general.rowHeight; Layout.preferredHeight: general.rowHeight
                iconUnicode: "\uf0fe"; fontPixelSize: 20; toolTip: "Increase Font Size"
                onClicked: { general.centralObject.IncFontSize(); TAVOStyle.fontSize = general.centralObject.GetFontSize() }
            }
        }
        ColorButton {
            id: guiColorButton
            Layout.fillWidth: true
            Layout.preferredHeight: general.rowHeight
            label: "GUI Color"
            selectedColor: TAVOStyle.selectColor
            fontPixelSize: TAVOStyle.fontPixelSize
            onColorChanged: {
                TAVOStyle.selectColor = selectedColor
                general.centralObject.SetConfig("GUIColor", selectedColor.toString())
                if (general.rightSettings)
                    general.rightSettings.propColorChange()
            }
        }
        ColorButton {
            id: backgroundButton
            Layout.fillWidth: true
            Layout.preferredHeight: general.rowHeight
            label: "Background"
            selectedColor: Qt.rgba(0.3, 0.3, 0.3, 1.0)
            fontPixelSize: TAVOStyle.fontPixelSize
            onColorChanged: {
                general.centralObject.setBackgroundColor(selectedColor)
                general.centralObject.SetConfig("BKGColor", selectedColor.toString())
            }
        }
        RowLayout {
            RowLabel { text: "Shading" }
            FontPushButton {
                id: shadingButton
                Layout.preferredWidth: general.rowHeight; Layout.preferredHeight: general.rowHeight
                iconUnicode: "\uf0c8"; fontPixelSize: 20
                toolTip: "Shading - Solid, Wireframe, Both (shortcut H)"
                onClicked: general.centralObject.changeWireframeStyle()
            }
            RowLabel { text: "Joints" }
            FontPushButton {
                Layout.preferredWidth: general.rowHeight; Layout.preferredHeight: general.rowHeight
                iconUnicode: "\uf146"; fontPixelSize: 20; toolTip: "Decrease Joint / Bone Size (N)"
                onClicked: general.centralObject.DecreaseRenderableScale()
            }
            FontPushButton {
                Layout.preferredWidth: general.rowHeight; Layout.preferredHeight: general.rowHeight
                iconUnicode: "\uf0fe"; fontPixelSize: 20; toolTip: "Increase Joint / Bone Size (M)"
                onClicked: general.centralObject.IncreaseRenderableScale()
            }
        }
        RowLayout {
            RowLabel { text: "Gizmos" }
            TAVOSlider {
                id: gizmoSlider
                Layout.fillWidth: true
                Layout.preferredHeight: general.rowHeight
                from: 0.5; to: 1.5; value: 1.0
                percentage: true
                onValueChanged: if (!general.loading && general.centralObject) general.centralObject.setGizmosScale(value)
            }
        }
        RowLayout {
            RowLabel { text: "Ghost" }
            ColorButton { id: ghost0; Layout.fillWidth: true; Layout.preferredHeight: general.rowHeight; selectedColor: general.defaultGhostColors[0]; onColorChanged: general.sendGhostPalette() }
            ColorButton { id: ghost1; Layout.fillWidth: true; Layout.preferredHeight: general.rowHeight; selectedColor: general.defaultGhostColors[1]; onColorChanged: general.sendGhostPalette() }
            ColorButton { id: ghost2; Layout.fillWidth: true; Layout.preferredHeight: general.rowHeight; selectedColor: general.defaultGhostColors[2]; onColorChanged: general.sendGhostPalette() }
            ColorButton { id: ghost3; Layout.fillWidth: true; Layout.preferredHeight: general.rowHeight; selectedColor: general.defaultGhostColors[3]; onColorChanged: general.sendGhostPalette() }
        }
        RowLayout {
            RowLabel { text: "Cursor" }
            FontPushButton {
                Layout.preferredWidth: general.rowHeight; Layout.preferredHeight: general.rowHeight
                iconUnicode: "\uf146"; fontPixelSize: 20; toolTip: "Decrease Cursor Size"
                onClicked: general.centralObject.DecCursorSize()
            }
            FontPushButton {
                Layout.preferredWidth: general.rowHeight; Layout.preferredHeight: general.rowHeight
                iconUnicode: "\uf0fe"; fontPixelSize: 20; toolTip: "Increase Cursor Size"
                onClicked: general.centralObject.IncCursorSize()
            }
        }
        PushRadioGroup { id: projectionGroup; selected: perspectiveButton }
        RowLayout {
            RowLabel { text: "Projection" }
            PushRadioButton {
                id: perspectiveButton
                Layout.fillWidth: true; Layout.preferredHeight: general.rowHeight
                text: "Perspective"; radioGroup: projectionGroup; fontPixelSize: TAVOStyle.fontPixelSize
                onClicked: general.centralObject.SetCameraProjType(0)
            }
            PushRadioButton {
                id: orthoButton
                Layout.fillWidth: true; Layout.preferredHeight: general.rowHeight
                text: "Orthographic"; radioGroup: projectionGroup; fontPixelSize: TAVOStyle.fontPixelSize
                onClicked: general.centralObject.SetCameraProjType(1)
            }
        }
        PushRadioGroup { id: mirrorGroup; selected: mirrorX }
        RowLayout {
            RowLabel { text: "Mirror Axis" }
            PushRadioButton {
                id: mirrorX; Layout.fillWidth: true; Layout.preferredHeight: general.rowHeight
                text: "X"; radioGroup: mirrorGroup; fontPixelSize: TAVOStyle.fontPixelSize
                onClicked: general.centralObject.OrientMirroring(2)
            }
            PushRadioButton {
                id: mirrorY; Layout.fillWidth: true; Layout.preferredHeight: general.rowHeight
                text: "Y"; radioGroup: mirrorGroup; fontPixelSize: TAVOStyle.fontPixelSize
                onClicked: general.centralObject.OrientMirroring(1)
            }
            PushRadioButton {
                id: mirrorZ; Layout.fillWidth: true; Layout.preferredHeight: general.rowHeight
                text: "Z"; radioGroup: mirrorGroup; fontPixelSize: TAVOStyle.fontPixelSize
                onClicked: general.centralObject.OrientMirroring(0)
            }
            FontPushButton {
                id: mirrorEye
                Layout.preferredWidth: general.rowHeight; Layout.preferredHeight: general.rowHeight
                iconUnicode: active ? "\uf06e" : "\uf070"; fontPixelSize: 20
                toolTip: "Show/Hide Mirror in Viewport"
                onClicked: { active = !active; general.centralObject.SetShowMirroring(active) }
            }
        }
        GridLayout {
            columns: 3
            Layout.fillWidth: true
            Repeater {
                id: visibilityRepeater
                model: general.visibilityNames
                delegate: CheckButton2 {
                    Layout.fillWidth: true
                    Layout.preferredHeight: general.rowHeight
                    visible: modelData !== "Bone"
                    label: modelData
                    active: true
                    fontPixelSize: TAVOStyle.fontPixelSize
                    onToggled: general.sendVisibility()
                }
            }
            CheckButton2 {
                id: postureButton
                Layout.fillWidth: true
                Layout.preferredHeight: general.rowHeight
                label: "Preffered Posture"
                active: true
                fontPixelSize: TAVOStyle.fontPixelSize
                onToggled: if (!general.loading) general.centralObject.setRefPosVisible(active)
            }
        }
        PushButton {
            Layout.fillWidth: true
            Layout.preferredHeight: general.rowHeight
            label: "Reset All values"
            fontPixelSize: TAVOStyle.fontPixelSize
            onPushed: general.resetAll()
        }
    }
}

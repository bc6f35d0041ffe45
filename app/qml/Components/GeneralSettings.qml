// The "GUI Settings" panel: scale, font, colours, shading, sizes, projection, mirror axis and what
// the viewport shows. Values read from the scene (updateValues) do not go back to it.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "CentralCall.js" as CentralCall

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
    readonly property var ghostButtons: [ghost0, ghost1, ghost2, ghost3]
    readonly property var visibilityNames: ["Joint", "Transform", "Bone", "Light", "Mesh", "IKEffector", "Spline", "Ctrl Point", "Ground"]
    readonly property var defaultGhostColors: [Qt.rgba(0.2039, 0.5411, 0.145, 1.0), Qt.rgba(0.7764, 0.7764, 0.16, 1.0),
                                               Qt.rgba(0.97, 0.36, 0.1568, 1.0), Qt.rgba(0.7019, 0.0, 0.0, 1.0)]
    property real rowHeight: 0.025 * TAVOStyle.screenHeight
    // Gaps and margins grow with the interface, like the text, so that a row that fits at one GUI
    // scale fits at all of them.
    property real gap: 0.0025 * TAVOStyle.screenWidth
    // The widest row label: the labels line up and none is cut.
    readonly property real labelWidth: {
        // Reading the font makes the width follow it.
        var font = labelMetrics.font
        var widest = 0
        var labels = ["GUI Scale", "Font", "Shading", "Gizmos", "Ghost", "Cursor", "Projection", "Mirror Axis"]
        for (var i = 0; i < labels.length; ++i)
            widest = Math.max(widest, labelMetrics.advanceWidth(labels[i]))
        return Math.ceil(widest + gap)
    }
    width: 250
    height: column.implicitHeight + 2 * gap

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
        CentralCall.invoke(centralObject, "SetAllRenderableVisible", s[0], s[2], s[5], s[4], s[3], s[6], s[7], s[8], s[1])
    }
    function sendGhostPalette() {
        if (loading || !centralObject)
            return
        CentralCall.invoke(centralObject, "SetGhostPalatte", ghostButtons[0].buttonColor, ghostButtons[1].buttonColor,
                           ghostButtons[2].buttonColor, ghostButtons[3].buttonColor)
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
            // Row 0 of the list holds its length; rows 1 to 4 are the colours.
            var palette = attrib(settings, "GhostPalatte")
            if (palette !== undefined && palette.length >= 5) {
                for (var g = 0; g < 4; ++g) {
                    var row = palette[g + 1]
                    ghostButtons[g].buttonColor = Qt.rgba(row[0], row[1], row[2], row[3])
                }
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
            shadingButton.iconUnicode = ["\uf0c8", "\uf1b2", "\uf1b3"][CentralCall.invoke(centralObject, "GetWireframeStyle")] || "\uf0c8"
        loading = false
    }
    function resetAll() {
        TAVOStyle.selectColor = Qt.rgba(0.0, 0.7, 0.7, 0.7)
        CentralCall.invoke(centralObject, "SetConfig", "GUIColor", TAVOStyle.selectColor.toString())
        if (rightSettings)
            rightSettings.propColorChange()
        backgroundButton.selectedColor = Qt.rgba(0.3, 0.3, 0.3, 1.0)
        CentralCall.invoke(centralObject, "setBackgroundColor", backgroundButton.selectedColor)
        CentralCall.invoke(centralObject, "SetConfig", "BKGColor", backgroundButton.selectedColor.toString())
        gizmoSlider.value = 1.0
        mirrorGroup.selected = mirrorX
        CentralCall.invoke(centralObject, "OrientMirroring", 2)
        mirrorEye.active = false
        CentralCall.invoke(centralObject, "SetShowMirroring", false)
        loading = true
        for (var i = 0; i < visibilityRepeater.count; ++i)
            visibilityRepeater.itemAt(i).active = true
        loading = false
        sendVisibility()
        projectionGroup.selected = perspectiveButton
        CentralCall.invoke(centralObject, "SetCameraProjType", 0)
        loading = true
        for (var g = 0; g < 4; ++g)
            ghostButtons[g].buttonColor = defaultGhostColors[g]
        loading = false
        sendGhostPalette()
        CentralCall.invoke(centralObject, "SetCursorSize", 1.0)
        TAVOStyle.fontSize = 12
        CentralCall.invoke(centralObject, "SetFontSize", 12)
    }

    FontMetrics {
        id: labelMetrics
        font.family: TAVOStyle.fontFamily
        font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
    }

    // The switches' check icon (CheckButton2's size for it).
    FontMetrics {
        id: iconMetrics
        font.family: TAVOStyle.faFontFamily
        font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize + 6 * TAVOStyle.screenHeight / 1080)
    }

    component RowLabel: Text {
        color: TAVOStyle.textColor
        font.family: TAVOStyle.fontFamily
        font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        Layout.preferredWidth: general.labelWidth
        Layout.minimumWidth: general.labelWidth
        verticalAlignment: Text.AlignVCenter
    }
    // A row as wide as the panel: controls that fill share what the label leaves.
    component SettingsRow: RowLayout {
        Layout.fillWidth: true
        spacing: general.gap
    }
    component IconButton: FontPushButton {
        Layout.preferredWidth: general.rowHeight
        Layout.preferredHeight: general.rowHeight
        Layout.minimumWidth: general.rowHeight
        fontPixelSize: 20
    }
    component GhostSwatch: ColorButton2 {
        faceLayer: faces
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.minimumWidth: 0
        Layout.preferredHeight: general.rowHeight
        onColorChanged: general.sendGhostPalette()
    }
    component RadioCell: PushRadioButton {
        faceLayer: faces
        Layout.fillWidth: true
        Layout.preferredWidth: implicitWidth
        Layout.minimumWidth: implicitWidth
        Layout.preferredHeight: general.rowHeight
        fontPixelSize: TAVOStyle.fontPixelSize
    }

    FaceLayer {
        id: faces
        origin: column
    }
    ColumnLayout {
        id: column
        x: general.gap
        y: general.gap
        width: general.width - 2 * general.gap
        spacing: general.gap
        SettingsRow {
            RowLabel { text: "GUI Scale" }
            TAVOSlider {
                id: scaleSlider
                faceLayer: faces
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.preferredWidth: 1
                Layout.preferredHeight: general.rowHeight
                from: 0.5; to: 2.0; value: 1.17
                showTextinHandle: false
                onValueChanged: {
                    scaleField.text = value.toFixed(1)
                    if (!general.loading)
                        TAVOStyle.overallScale = TAVOStyle.baseScale * value
                }
                onPressedChanged: if (!pressed && general.centralObject) CentralCall.invoke(general.centralObject, "SetConfig", "GUISlider", value.toString())
            }
            TAVOTextField {
                id: scaleField
                faceLayer: faces
                Layout.preferredWidth: labelMetrics.advanceWidth("0.00") + 2 * TAVOStyle.radfac
                Layout.preferredHeight: general.rowHeight
                padding: 0
                leftPadding: TAVOStyle.radfac
                rightPadding: TAVOStyle.radfac
                text: "1.2"
                validator: DoubleValidator { bottom: 0.5; top: 2.0; decimals: 1; notation: DoubleValidator.StandardNotation }
                onAccepted: {
                    scaleSlider.value = parseFloat(text)
                    if (general.centralObject)
                        CentralCall.invoke(general.centralObject, "SetConfig", "GUISlider", scaleSlider.value.toString())
                }
            }
        }
        SettingsRow {
            RowLabel { text: "Font" }
            TAVOComboBox {
                id: fontBox
                faceLayer: faces
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.preferredWidth: 1
                Layout.preferredHeight: general.rowHeight
                model: Qt.fontFamilies()
                Component.onCompleted: currentIndex = Math.max(0, find(TAVOStyle.fontFamily))
                onActivated: {
                    TAVOStyle.fontFamily = currentText
                    if (general.centralObject)
                        CentralCall.invoke(general.centralObject, "SetConfig", "Font", currentText)
                }
            }
            IconButton {
                iconUnicode: "\uf146"; toolTip: "Decrease Font Size"
                onClicked: { CentralCall.invoke(general.centralObject, "DecFontSize"); TAVOStyle.fontSize = CentralCall.invoke(general.centralObject, "GetFontSize") }
            }
            IconButton {
                iconUnicode: "\uf0fe"; toolTip: "Increase Font Size"
                onClicked: { CentralCall.invoke(general.centralObject, "IncFontSize"); TAVOStyle.fontSize = CentralCall.invoke(general.centralObject, "GetFontSize") }
            }
        }
        ColorButton {
            id: guiColorButton
            faceLayer: faces
            Layout.fillWidth: true
            Layout.preferredHeight: general.rowHeight
            label: "GUI Color"
            selectedColor: TAVOStyle.selectColor
            fontPixelSize: TAVOStyle.fontPixelSize
            onColorChanged: {
                TAVOStyle.selectColor = selectedColor
                CentralCall.invoke(general.centralObject, "SetConfig", "GUIColor", selectedColor.toString())
                if (general.rightSettings)
                    general.rightSettings.propColorChange()
            }
        }
        ColorButton {
            id: backgroundButton
            faceLayer: faces
            Layout.fillWidth: true
            Layout.preferredHeight: general.rowHeight
            label: "Background"
            selectedColor: Qt.rgba(0.3, 0.3, 0.3, 1.0)
            fontPixelSize: TAVOStyle.fontPixelSize
            onColorChanged: {
                CentralCall.invoke(general.centralObject, "setBackgroundColor", selectedColor)
                CentralCall.invoke(general.centralObject, "SetConfig", "BKGColor", selectedColor.toString())
            }
        }
        SettingsRow {
            RowLabel { text: "Shading" }
            IconButton {
                id: shadingButton
                iconUnicode: "\uf0c8"
                toolTip: "Shading - Solid, Wireframe, Both (shortcut H)"
                onClicked: CentralCall.invoke(general.centralObject, "changeWireframeStyle")
            }
            Item { Layout.fillWidth: true }
            RowLabel { text: "Joints"; Layout.preferredWidth: implicitWidth; Layout.minimumWidth: implicitWidth }
            IconButton {
                iconUnicode: "\uf146"; toolTip: "Decrease Joint / Bone Size (N)"
                onClicked: CentralCall.invoke(general.centralObject, "DecreaseRenderableScale")
            }
            IconButton {
                iconUnicode: "\uf0fe"; toolTip: "Increase Joint / Bone Size (M)"
                onClicked: CentralCall.invoke(general.centralObject, "IncreaseRenderableScale")
            }
        }
        SettingsRow {
            RowLabel { text: "Gizmos" }
            TAVOSlider {
                id: gizmoSlider
                faceLayer: faces
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.preferredWidth: 1
                Layout.preferredHeight: general.rowHeight
                from: 0.5; to: 1.5; value: 1.0
                percentage: true
                onValueChanged: if (!general.loading && general.centralObject) CentralCall.invoke(general.centralObject, "setGizmosScale", value)
            }
        }
        SettingsRow {
            RowLabel { text: "Ghost" }
            GhostSwatch { id: ghost0; buttonColor: general.defaultGhostColors[0] }
            GhostSwatch { id: ghost1; buttonColor: general.defaultGhostColors[1] }
            GhostSwatch { id: ghost2; buttonColor: general.defaultGhostColors[2] }
            GhostSwatch { id: ghost3; buttonColor: general.defaultGhostColors[3] }
        }
        SettingsRow {
            RowLabel { text: "Cursor" }
            IconButton {
                iconUnicode: "\uf146"; toolTip: "Decrease Cursor Size"
                onClicked: CentralCall.invoke(general.centralObject, "DecCursorSize")
            }
            IconButton {
                iconUnicode: "\uf0fe"; toolTip: "Increase Cursor Size"
                onClicked: CentralCall.invoke(general.centralObject, "IncCursorSize")
            }
            Item { Layout.fillWidth: true }
        }
        PushRadioGroup { id: projectionGroup; selected: perspectiveButton }
        SettingsRow {
            RowLabel { text: "Projection" }
            RadioCell {
                id: perspectiveButton
                text: "Perspective"; radioGroup: projectionGroup
                onClicked: CentralCall.invoke(general.centralObject, "SetCameraProjType", 0)
            }
            RadioCell {
                id: orthoButton
                text: "Orthographic"; radioGroup: projectionGroup
                onClicked: CentralCall.invoke(general.centralObject, "SetCameraProjType", 1)
            }
        }
        PushRadioGroup { id: mirrorGroup; selected: mirrorX }
        SettingsRow {
            RowLabel { text: "Mirror Axis" }
            RadioCell {
                id: mirrorX
                text: "X"; radioGroup: mirrorGroup
                onClicked: CentralCall.invoke(general.centralObject, "OrientMirroring", 2)
            }
            RadioCell {
                id: mirrorY
                text: "Y"; radioGroup: mirrorGroup
                onClicked: CentralCall.invoke(general.centralObject, "OrientMirroring", 1)
            }
            RadioCell {
                id: mirrorZ
                text: "Z"; radioGroup: mirrorGroup
                onClicked: CentralCall.invoke(general.centralObject, "OrientMirroring", 0)
            }
            IconButton {
                id: mirrorEye
                iconUnicode: active ? "\uf06e" : "\uf070"
                toolTip: "Show/Hide Mirror in Viewport"
                onClicked: { active = !active; CentralCall.invoke(general.centralObject, "SetShowMirroring", active) }
            }
        }
        // As many columns as the widest switch allows; the posture switch has a row of its own.
        GridLayout {
            id: switchGrid
            Layout.fillWidth: true
            columnSpacing: general.gap
            rowSpacing: 0
            // From the fonts rather than from the switches, so that the count of columns is known
            // before the layout places them.
            readonly property real cellWidth: {
                var font = labelMetrics.font, iconFont = iconMetrics.font
                var widest = 0
                for (var i = 0; i < general.visibilityNames.length; ++i)
                    if (general.visibilityNames[i] !== "Bone")
                        widest = Math.max(widest, labelMetrics.advanceWidth(general.visibilityNames[i]))
                return Math.ceil(iconMetrics.advanceWidth("\uf058") + 4 + widest + 2)
            }
            columns: Math.max(1, Math.floor((column.width + columnSpacing) / (cellWidth + columnSpacing)))
            Repeater {
                id: visibilityRepeater
                model: general.visibilityNames
                delegate: CheckButton2 {
                    Layout.fillWidth: true
                    Layout.preferredWidth: switchGrid.cellWidth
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
                Layout.columnSpan: switchGrid.columns
                Layout.fillWidth: true
                Layout.preferredHeight: general.rowHeight
                label: "Preffered Posture"
                active: true
                fontPixelSize: TAVOStyle.fontPixelSize
                onToggled: if (!general.loading) CentralCall.invoke(general.centralObject, "setRefPosVisible", active)
            }
        }
        PushButton {
            Layout.fillWidth: true
            Layout.preferredHeight: general.rowHeight
            label: "Reset All values"
            faceLayer: faces
            fontPixelSize: TAVOStyle.fontPixelSize
            onPushed: general.resetAll()
        }
    }
}

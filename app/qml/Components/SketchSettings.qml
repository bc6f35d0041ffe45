// The sketch settings: how a stroke becomes a spline (the raw stroke, or a spline fitted with control
// points at a spacing). With exactly one sketch spline in the scene the panel works on it; with none or
// several it shows its defaults and keeps the spline it had.
import QtQuick
import QtQuick.Layouts
import "CentralCall.js" as CentralCall

Item {
    id: sketchPanel
    property var centralObject: null
    property var sgSketches: []
    property string uuid: ""
    property alias sketchList: sketchList
    property alias fitGroup: fitGroup
    property alias distBox: distBox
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
    function updateAllValues() { updateValues() }
    function updateValues() {
        var names = []
        for (var i = 0; sgSketches && i < sgSketches.length; ++i)
            names.push(sgSketches[i].Name)
        if (names.length > 1)
            names.unshift("*")
        if (names.length === 0)
            names = ["-"]
        sketchList.model = names
        sketchList.currentIndex = 0
        var node = sgSketches && sgSketches.length === 1 ? sgSketches[0] : null
        if (!node) {
            fitGroup.selected = rawButton
            distBox.value = 15
            return
        }
        uuid = attrib(node, "Self") || uuid
        fitGroup.selected = attrib(node, "FitSpline") === true ? splineButton : rawButton
        var dist = attrib(node, "DistBWCPts")
        distBox.value = dist === undefined ? 15 : Math.max(0, Math.min(4999, Math.round(dist)))
    }
    function resetOptions() {}
    function propColorChange() {}

    PushRadioGroup { id: fitGroup; selected: rawButton }
    ColumnLayout {
        id: layout
        width: parent.width
        // The chooser is kept for the several-splines case but not shown.
        TAVOComboBox { id: sketchList; visible: false; model: ["-"] }
        Text { text: "Sketch As"; color: TAVOStyle.textColor; font.family: TAVOStyle.fontFamily; font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize) }
        RowLayout {
            Layout.fillWidth: true
            PushRadioButton {
                id: rawButton
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Raw Stroke"; radioGroup: fitGroup; fontPixelSize: TAVOStyle.fontPixelSize
                onClicked: CentralCall.invoke(sketchPanel.centralObject, "setSplineFitSpline", sketchPanel.uuid, false)
            }
            PushRadioButton {
                id: splineButton
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Spline"; radioGroup: fitGroup; fontPixelSize: TAVOStyle.fontPixelSize
                onClicked: CentralCall.invoke(sketchPanel.centralObject, "setSplineFitSpline", sketchPanel.uuid, true)
            }
        }
        Text { text: "Dist b/w Crtl Points"; color: TAVOStyle.textColor; font.family: TAVOStyle.fontFamily; font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize) }
        TAVOSpinBox {
            id: distBox
            Layout.fillWidth: true
            // The plus glyph grows with the GUI scale past its 24-pixel button: room for it.
            Layout.rightMargin: Math.max(0, 24 * TAVOStyle.screenWidth / 1920 - 24)
            value: 15
            disabled: fitGroup.selected === rawButton
            fontPixelSize: TAVOStyle.fontPixelSize
            onValueModified: CentralCall.invoke(sketchPanel.centralObject, "setSplineFitDist", sketchPanel.uuid, value)
        }
    }
}

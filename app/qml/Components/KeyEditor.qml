// The key (curve) editor's display area: the renderer draws the listed curves into the item inside;
// this component hands it the view factors and asks for redraws. The label switches follow the curve
// buttons of the controller.
import QtQuick
import QtQuick.Controls
import "CentralCall.js" as CentralCall

Item {
    id: keyEditor
    property var centralObject: null
    property var timeLine: null
    property var sgAllAnimStacks: []
    property real yscalefac: 1
    property real overallYoffset: 0
    property bool keySnapping: true
    property alias softSlider: softSlider
    property var labels: []

    function invoke(name, ...args) { return CentralCall.invoke(centralObject, name, ...args) }

    // RotX to "Rx" and the like; other labels unchanged.
    function caption(label) {
        var shortNames = { "RotX": "Rx", "RotY": "Ry", "RotZ": "Rz", "TransX": "Tx", "TransY": "Ty", "TransZ": "Tz",
                      "ScaleX": "Sx", "ScaleY": "Sy", "ScaleZ": "Sz" }
        return shortNames[label] !== undefined ? shortNames[label] : label
    }
    // The eleven view factors the renderer draws with.
    function viewFactors() {
        var t = timeLine
        return [t.timeSpacing, t.timeDivision, t.timeLineOffset, yscalefac, overallYoffset, t.startTime, t.endTime,
                width, display.height, t.startZoom, t.endZoom]
    }
    function drawKeyEditor() {
        if (!timeLine || !visible)
            return
        invoke("SetKeyEditorFactors", viewFactors())
        if (sceneHolder.sceneItem)
            sceneHolder.sceneItem.Draw()
    }
    function rePaint() { invoke("RenderKeyEditor") }
    function updateLabels() {
        var list = invoke("ACsButtonLabels")
        labels = list === undefined ? [] : list
    }
    function updateInterpType() {}
    function keyEditorReset() {
        yscalefac = 1
        overallYoffset = 0
        softSlider.value = 0.01
        rePaint()
    }
    function toggleSnapping() {
        keySnapping = !keySnapping
        invoke("logMsg", keySnapping ? "<br> <span style = 'color:gray'>KeySnapping Enabled</span>"
                                     : "<br> <span style = 'color:gray'>KeySnapping Disabled</span>", false)
    }

    Row {
        id: toolRow
        height: 28
        spacing: 6
        Button {
            text: "Reset"
            ToolTip.text: "Reset Timline Zoom"
            ToolTip.visible: hovered
            onClicked: keyEditor.keyEditorReset()
        }
        Button {
            text: "Snap"
            opacity: keyEditor.keySnapping ? 1.0 : 0.5
            ToolTip.text: "Toggle snapping of Keys to the Timeline"
            ToolTip.visible: hovered
            onClicked: keyEditor.toggleSnapping()
        }
        Slider {
            id: softSlider
            from: 0.01
            to: 1.0
            value: 0.01
            width: 120
            ToolTip.text: "Soft Selction (Crtl + Mouse Wheel)"
            ToolTip.visible: hovered
        }
        Repeater {
            model: keyEditor.labels
            Switch {
                required property string modelData
                text: keyEditor.caption(modelData)
                checked: keyEditor.invoke("GetACsButtonActive", modelData) !== false
                onToggled: {
                    keyEditor.invoke("SetACsButtonActive", modelData, checked)
                    keyEditor.rePaint()
                }
            }
        }
    }
    Item {
        id: display
        anchors.top: toolRow.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        // The renderer paints the curves into this item; an interface without it keeps the background.
        Item {
            id: sceneHolder
            anchors.fill: parent
            property var sceneItem: null
            Component.onCompleted: {
                try {
                    sceneItem = Qt.createQmlObject("import QGLKeyEditor 1.0; QGLKeyEditorScene { anchors.fill: parent }", sceneHolder)
                } catch (e) {
                    sceneItem = null
                }
            }
        }
    }
}

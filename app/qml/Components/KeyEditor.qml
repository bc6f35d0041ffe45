// The key (curve) editor: a tool row and a display area. The renderer draws the listed curves into the
// item inside the display; this component hands it the view factors, draws the value ruler, the hover
// and soft-selection markers and the rubber band, and turns mouse, wheel and text input into the
// controller's key-editor commands. A drag is one undo step: the moves take no store point, the
// release does.
import QtQuick
import QtQuick.Controls
import "CentralCall.js" as CentralCall

Item {
    id: keyEditor
    property var centralObject: null
    property var timeLine: null
    property var animStackDialog: null
    property var sgAllAnimStacks: []
    property bool unDocked: false
    property real mainWindowHeight: TAVOStyle.screenHeight
    property real yscalefac: 1
    property real overallYoffset: 0
    property bool keySnapping: true
    property real cpSize: 0.00324074074 * TAVOStyle.screenHeight
    property real xoffset: 0.00520833333 * TAVOStyle.screenWidth
    property alias softSlider: softSlider
    property alias unbakeSlider: unbakeSlider
    property alias valField: valField
    property alias timeField: timeField
    property alias stackSelector: stackSelector
    property alias ikChainSwitch: ikChainSwitch
    property alias hoverMarker: hoverMarker
    property alias softBar: softBar
    property alias rubberBand: rubberBand
    property alias display: display
    property var labels: []
    property int interpCode: -1
    // The soft-selection bar's length in pixels of the time axis.
    readonly property real softLength: 0.3 * TAVOStyle.screenHeight * softSlider.value

    // Value ruler: tick indices from start to end in steps; one tick every display height / 20.
    property real rulerStart: -10
    property real rulerEnd: 11
    property real rulerStep: 1
    readonly property real tickSpacing: display.height / 20

    // The single selected key the two text fields show, remembered for Enter (-1: none).
    property int fieldACindex: -1
    property int fieldCPindex: -1
    property real fieldValue: 0

    // The press: its button, position and pick (0 nothing, 1 keys, 2 handles, 3 curve); a middle-button
    // pan remembers where the view was.
    property int pressButton: Qt.NoButton
    property real pressX: 0
    property real pressY: 0
    property int pressPick: 0
    property bool banding: false
    property var panStart: null
    property int stackCount: -1

    function invoke(name, ...args) { return CentralCall.invoke(centralObject, name, ...args) }

    // RotX to "Rx" and the like; other labels unchanged.
    function caption(label) {
        var shortNames = { "RotX": "Rx", "RotY": "Ry", "RotZ": "Rz", "TransX": "Tx", "TransY": "Ty", "TransZ": "Tz",
                      "ScaleX": "Sx", "ScaleY": "Sy", "ScaleZ": "Sz" }
        return shortNames[label] !== undefined ? shortNames[label] : label
    }
    // Long stack names keep their first and last 12 characters.
    function stackCaption(name) {
        var text = String(name)
        return text.length >= 27 ? text.substring(0, 12) + "..." + text.substring(text.length - 12) : text
    }

    // --- Curve units and display pixels ---
    function scaleX() { return timeLine.timeSpacing / timeLine.timeDivision }
    function transX() { return timeLine.timeSpacing * (0 - timeLine.startTime) / timeLine.timeDivision }
    function scaleY() { return -(display.height / 360) * yscalefac }
    function transY() { return display.height / 2 }
    function toKnot(mx) { return (mx + timeLine.timeLineOffset - xoffset - transX()) / scaleX() }
    function toValue(my) { return (my - overallYoffset - transY()) / scaleY() }
    function toPixel(knot, value) {
        return Qt.point(knot * scaleX() + transX() - timeLine.timeLineOffset + xoffset,
                        value * scaleY() + transY() + overallYoffset)
    }
    // A pixel x moved onto the timeline's time grid (decimalVal decimals of timeDivision steps).
    function snapToGrid(mx) {
        var t = timeLine
        var steps = Math.round((toKnot(mx) - t.startTime) / t.timeDivision)
        var decimals = t.decimalVal !== undefined ? t.decimalVal : 0
        var knot = Number((t.startTime + steps * t.timeDivision).toFixed(decimals))
        return toPixel(knot, 0).x
    }
    function timeRes() {
        var field = timeLine && timeLine.timeResField ? Number(timeLine.timeResField.text) : 1
        return isNaN(field) ? 1 : field
    }

    // --- Picking, in display pixels (y1 below y2 on screen, so value1 < value2) ---
    function pickUsingBox(x1, y1, x2, y2, onlyCPs, repaint) {
        if (!timeLine)
            return 0
        var code = invoke("boxSelectACs", toKnot(x1), toValue(y1), toKnot(x2), toValue(y2), onlyCPs === true)
        if (repaint === true)
            rePaint()
        return code === undefined ? 0 : code
    }
    function isSomethingUnder(x1, y1, x2, y2, notangents, unSelected) {
        var nothing = [false, -1, -1, false]
        if (!timeLine)
            return nothing
        var found = invoke("cpUnderBoxACs", toKnot(x1), toValue(y1), toKnot(x2), toValue(y2), notangents === true,
                           unSelected === true)
        return found === undefined ? nothing : found
    }

    // --- Drawing ---
    // The eleven view factors the renderer draws with.
    function viewFactors() {
        var t = timeLine
        return [t.timeSpacing, t.timeDivision, t.timeLineOffset, yscalefac, overallYoffset, t.startTime, t.endTime,
                width, display.height, t.startZoom, t.endZoom]
    }
    // The picture is redrawn only on request: a changed view (zoom, pan, size) asks for it. The factors
    // go over while the panel is hidden too: the timeline's ticks follow the same time axis.
    property string sentFactors: ""
    function drawKeyEditor() {
        if (!timeLine)
            return
        var factors = viewFactors()
        invoke("SetKeyEditorFactors", factors)
        if (JSON.stringify(factors) !== sentFactors) {
            sentFactors = JSON.stringify(factors)
            invoke("RenderKeyEditor")
        }
        if (sceneHolder.sceneItem)
            sceneHolder.sceneItem.Draw()
    }
    function rePaint() {
        ruler.requestPaint()
        refreshFields()
        invoke("RenderKeyEditor")
    }
    function refreshFields() {
        var index = invoke("selectedSingleCPindex")
        if (index !== undefined && index >= 0) {
            fieldCPindex = index
            fieldACindex = invoke("selectedSingleACindex")
            fieldValue = invoke("selectedSingleValue")
            valField.text = Number(fieldValue).toFixed(2)
            timeField.text = Number(invoke("selectedSingleKnot")).toFixed(2)
        } else {
            forgetFields()
            timeField.text = ""
        }
    }
    function forgetFields() {
        fieldACindex = -1
        fieldCPindex = -1
        valField.text = ""
    }
    function updateLabels() {
        var list = invoke("ACsButtonLabels")
        labels = list === undefined ? [] : list
    }
    function updateInterpType() {
        var code = invoke("GetInterpTypeForGUI")
        interpCode = code === undefined ? -1 : code
    }
    function keyEditorReset() {
        yscalefac = 1
        overallYoffset = 0
        rulerStart = -10
        rulerEnd = 11
        rulerStep = 1
        softSlider.value = 0.01
        rePaint()
        drawKeyEditor()
    }
    function toggleSnapping() {
        keySnapping = !keySnapping
        invoke("logMsg", keySnapping ? "<br> <span style = 'color:gray'>KeySnapping Enabled</span>"
                                     : "<br> <span style = 'color:gray'>KeySnapping Disabled</span>", false)
    }

    // --- Text fields ---
    function valueEntered(text) {
        if (fieldACindex < 0 || fieldCPindex < 0)
            return
        var typed = Number(text)
        if (text === "" || isNaN(typed))
            return
        invoke("moveSelectedSigleCP", fieldACindex, fieldCPindex, 0, typed - fieldValue)
        afterTypedEdit()
    }
    function timeEntered(text) {
        var typed = Number(text)
        if (text === "" || isNaN(typed))
            return
        invoke("moveSelectedCPs", typed, 0, true, false)
        afterTypedEdit()
    }
    // A typed edit is one undo step of its own, as a drag is.
    function afterTypedEdit() {
        invoke("UpdateGhosts")
        invoke("CreateStorePoint")
        rePaint()
    }

    // --- Tool row commands ---
    function chooseInterpolation(code) {
        invoke("SetInterpType", code)
        rePaint()
        updateInterpType()
    }
    function chooseTangents(type) {
        invoke("SetTangentType", type)
        rePaint()
    }
    function unbake(curves) { invoke("UnBakeAnimations", unbakeSlider.value, curves) }
    function stackValue(stack, name) {
        if (stack && stack.attributes)
            for (var i = 0; i < stack.attributes.length; ++i)
                if (stack.attributes[i].Name === name)
                    return stack.attributes[i].Value
        return stack ? stack[name] : undefined
    }
    function rebuildStacks() {
        var keep = stackSelector.currentIndex
        stackCount = sgAllAnimStacks.length
        stackSelector.model = sgAllAnimStacks.map(function(s) { return stackCaption(stackValue(s, "Name")) })
        stackSelector.currentIndex = keep >= 0 && keep < stackCount ? keep : (stackCount > 0 ? 0 : -1)
    }
    onSgAllAnimStacksChanged: if (sgAllAnimStacks.length !== stackCount) rebuildStacks()
    function chooseStack(index) {
        if (index < 0 || index >= sgAllAnimStacks.length)
            return
        var stack = sgAllAnimStacks[index]
        var self = stackValue(stack, "Self")
        invoke("ChangeAnimStack", String(self !== undefined ? self : stack.UUID))
        rebuildStacks()
        stackSelector.currentIndex = index
    }
    function openStackDialog(create) {
        if (!animStackDialog)
            return
        animStackDialog.createAnimStack = create
        animStackDialog.visible = true
    }

    // --- Mouse in the display area ---
    function pressAt(x, y, button, modifiers) {
        forgetFields()
        if (TAVOStyle.keyboardHandler)
            TAVOStyle.keyboardHandler.forceActiveFocus()
        var shift = (modifiers & Qt.ShiftModifier) !== 0
        pressButton = button
        pressX = x
        pressY = y
        if (button === Qt.LeftButton) {
            if (!shift && !isSomethingUnder(x - cpSize, y + cpSize, x + cpSize, y - cpSize, false, false)[0])
                invoke("clearCPsSelection")
            pressPick = pickUsingBox(x - cpSize, y + cpSize, x + cpSize, y - cpSize, false, true)
            invoke("updatePrevSelected")
            rePaint()
            banding = shift
            if (banding)
                rubberBand.span(x, y, x, y)
        } else if (button === Qt.MiddleButton) {
            panStart = { offset: overallYoffset, start: rulerStart, end: rulerEnd,
                         zoomX: timeLine && timeLine.zoomWindow ? timeLine.zoomWindow.x : 0 }
        }
    }
    function moveTo(x, y, buttons, modifiers) {
        drawKeyEditor()
        if (timeLine && typeof timeLine.drawtickEditor === "function")
            timeLine.drawtickEditor()
        var under = isSomethingUnder(x - cpSize, y + cpSize, x + cpSize, y - cpSize, true, true)
        hoverMarker.visible = under[0] === true
        if (hoverMarker.visible) {
            var at = toPixel(under[1], under[2])
            hoverMarker.centreAt(at.x, at.y)
        }
        var leftHeld = (buttons & Qt.LeftButton) !== 0
        softBar.visible = (modifiers & Qt.ControlModifier) !== 0 || (hoverMarker.visible && !leftHeld)
        softBar.centreAt(x, y)
        if (banding && leftHeld)
            rubberBand.span(pressX, pressY, x, y)
        if ((buttons & Qt.MiddleButton) !== 0 && panStart !== null && (modifiers & Qt.ShiftModifier) === 0)
            pan(x - pressX, y - pressY)
        else if (leftHeld && !banding)
            dragTo(x, y)
    }
    function pan(dx, dy) {
        overallYoffset = panStart.offset + dy
        var shift = Math.round(dy / tickSpacing) * rulerStep
        rulerStart = panStart.start - shift
        rulerEnd = panStart.end - shift
        var t = timeLine
        if (t && t.zoomWindow && t.zoomWindow.parent) {
            t.zoomWindow.x = Math.max(0, Math.min(panStart.zoomX - dx, t.zoomWindow.parent.width - t.zoomWindow.width))
            t.applyZoom()
            t.updateSliderPosition(false)
            t.changingColor()
        }
        ruler.requestPaint()
        drawKeyEditor()
    }
    function dragTo(x, y) {
        if (pressPick === 1 || pressPick === 3) {
            var from = keySnapping ? snapToGrid(pressX) : pressX
            var to = keySnapping ? snapToGrid(x) : x
            var softInfluence = (softLength / (2 * timeLine.timeSpacing)) * timeRes()
            invoke("moveSelectedCPs", toKnot(to) - toKnot(from), toValue(y) - toValue(pressY), false, false, softInfluence)
            rePaint()
        } else if (pressPick === 2) {
            invoke("moveSelectedTangents", toKnot(x) - toKnot(pressX), toValue(y) - toValue(pressY))
            rePaint()
        } else if (unDocked && Window.window) {
            Window.window.x += x - pressX
            Window.window.y += y - pressY
        }
    }
    function releaseAt(x, y, button) {
        if (banding) {
            if (rubberBand.visible)
                pickUsingBox(rubberBand.x, rubberBand.y + rubberBand.height, rubberBand.x + rubberBand.width,
                             rubberBand.y, false, true)
            rubberBand.visible = false
            banding = false
        }
        if (button === Qt.LeftButton) {
            if (pressPick > 0)
                invoke("UpdateGhosts")
            invoke("CreateStorePoint")
            pressPick = 0
        } else if (button === Qt.MiddleButton) {
            panStart = null
        }
        pressButton = Qt.NoButton
    }
    // One wheel step is 120 units of angle.
    function wheelAt(x, y, angle, modifiers) {
        var steps = angle / 120
        if (steps === 0)
            return
        if ((modifiers & Qt.ControlModifier) !== 0) {
            softSlider.value = Math.min(1, Math.max(0.01, softSlider.value + 0.05 * steps))
            softBar.visible = true
            softBar.centreAt(x, y)
            return
        }
        yscalefac *= Math.pow(steps > 0 ? 1.1 : 0.9, Math.abs(steps))
        while (rulerStep * yscalefac < 1) {
            rulerStep *= 2
            rulerStart *= 2
            rulerEnd *= 2
        }
        while (rulerStep * yscalefac > 2 && rulerStep > 1e-6) {
            rulerStep /= 2
            rulerStart /= 2
            rulerEnd /= 2
        }
        ruler.requestPaint()
        drawKeyEditor()
        rePaint()
    }

    // The panel's top edge resizes it within 10 % and 75 % of the main window's height.
    MouseArea {
        id: resizeEdge
        z: 2
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 4
        cursorShape: Qt.SizeVerCursor
        property real startY: 0
        property real startHeight: 0
        onPressed: (mouse) => { startY = mapToGlobal(mouse.x, mouse.y).y; startHeight = keyEditor.height }
        onPositionChanged: (mouse) => {
            var dy = mapToGlobal(mouse.x, mouse.y).y - startY
            keyEditor.height = Math.max(0.1 * keyEditor.mainWindowHeight,
                                        Math.min(0.75 * keyEditor.mainWindowHeight, startHeight - dy))
        }
    }

    readonly property real rowHeight: Math.max(18, 0.02 * TAVOStyle.screenHeight)
    component ToolButton: PushButton {
        property string tip: ""
        width: Math.max(30, 0.022 * TAVOStyle.screenWidth)
        height: keyEditor.rowHeight
        fontPixelSize: TAVOStyle.fontPixelSizeSmall
        HoverHandler { id: tipHover }
        ToolTip.visible: tipHover.hovered && tip !== ""
        ToolTip.text: tip
        ToolTip.delay: 500
    }
    component ToolSwitch: CheckButton {
        width: Math.max(30, 0.022 * TAVOStyle.screenWidth)
        height: keyEditor.rowHeight
        fontPixelSize: TAVOStyle.fontPixelSizeSmall
    }
    component ToolLabel: Text {
        height: keyEditor.rowHeight
        verticalAlignment: Text.AlignVCenter
        color: TAVOStyle.textColor
        font.family: TAVOStyle.fontFamily
        font.pixelSize: Math.max(1, TAVOStyle.fontPixelSizeSmall)
    }

    // The tool row wraps onto a second line in a narrow window.
    Flow {
        id: toolRow
        x: 4
        y: 4
        spacing: 3
        width: parent.width - 8
        ToolButton {
            label: "Reset"
            tip: "Reset Timline Zoom"
            onPushed: keyEditor.keyEditorReset()
        }
        ToolButton {
            label: "Snap"
            opacity: keyEditor.keySnapping ? 1.0 : 0.5
            tip: "Toggle snapping of Keys to the Timeline"
            onPushed: keyEditor.toggleSnapping()
        }
        Slider {
            id: softSlider
            from: 0.01
            to: 1.0
            value: 0.01
            width: 90
            height: keyEditor.rowHeight
            ToolTip.text: "Soft Selction (Crtl + Mouse Wheel)"
            ToolTip.visible: hovered
        }
        ToolLabel { text: "Val: " }
        TAVOTextField {
            id: valField
            width: 60
            height: keyEditor.rowHeight
            fontPixelSize: TAVOStyle.fontPixelSizeSmall
            text: ""
            validator: DoubleValidator {}
            onAccepted: keyEditor.valueEntered(text)
        }
        ToolLabel { text: "Time:" }
        TAVOTextField {
            id: timeField
            width: 60
            height: keyEditor.rowHeight
            fontPixelSize: TAVOStyle.fontPixelSizeSmall
            text: ""
            validator: DoubleValidator {}
            onAccepted: keyEditor.timeEntered(text)
        }
        Repeater {
            model: [[0, "Eu", "Euler Angle Interpolation"], [1, "Sl", "Quaternion Slerp Interpolation"],
                    [3, "S-", "Step Previous Interpolation"], [4, "S+", "Step Next Interpolation"]]
            ToolButton {
                required property var modelData
                label: modelData[1]
                tip: modelData[2]
                unselectColor: keyEditor.interpCode === modelData[0] ? TAVOStyle.selectColor : TAVOStyle.unselectColor
                onPushed: keyEditor.chooseInterpolation(modelData[0])
            }
        }
        ToolButton {
            label: "Lin"
            tip: "Linear Tangents"
            onPushed: keyEditor.chooseTangents(1)
        }
        ToolButton {
            label: "Flat"
            tip: "Flat Tangents"
            onPushed: keyEditor.chooseTangents(2)
        }
        ToolButton {
            label: "UbP"
            tip: "Unbake Poses"
            onPushed: keyEditor.unbake(false)
        }
        ToolButton {
            label: "UbC"
            tip: "Unbake Curves"
            onPushed: keyEditor.unbake(true)
        }
        Slider {
            id: unbakeSlider
            from: 0.1
            to: 0.9
            value: 0.6
            width: 70
            height: keyEditor.rowHeight
            ToolTip.text: "Unbake Quality"
            ToolTip.visible: hovered
        }
        ToolLabel { text: "Animation " }
        TAVOComboBox {
            id: stackSelector
            width: 150
            height: keyEditor.rowHeight
            fontSize: TAVOStyle.fontPixelSizeSmall
            useToolTip: true
            toolTip: "Animation Selector"
            onActivated: (index) => keyEditor.chooseStack(index)
        }
        ToolButton {
            label: "-"
            tip: "Delete Selected Animation"
            onPushed: keyEditor.openStackDialog(false)
        }
        ToolButton {
            label: "+"
            tip: "Create New Empty Animation"
            onPushed: keyEditor.openStackDialog(true)
        }
        ToolSwitch {
            id: ikChainSwitch
            width: Math.max(90, 0.06 * TAVOStyle.screenWidth)
            label: " IK Chain Curves"
            active: false
            toolTip: "Toggle display of participating joints' animation curves"
            onToggled: keyEditor.invoke("SetSendIKChainACs", active)
        }
        Repeater {
            model: keyEditor.labels
            ToolSwitch {
                required property string modelData
                label: keyEditor.caption(modelData)
                active: keyEditor.invoke("GetACsButtonActive", modelData) !== false
                onToggled: {
                    keyEditor.invoke("SetACsButtonActive", modelData, active)
                    keyEditor.rePaint()
                }
            }
        }
    }
    Item {
        id: display
        anchors.top: toolRow.bottom
        anchors.topMargin: 4
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        // The renderer paints the curves into this item; an interface without it keeps the background.
        // The drawing starts at the editor's left margin, where its pointer mapping puts frame 0 of an
        // unscrolled view; it keeps the editor's width, which the renderer's mapping is scaled to.
        Item {
            id: sceneHolder
            x: keyEditor.xoffset
            width: parent.width
            height: parent.height
            property var sceneItem: null
            Component.onCompleted: {
                try {
                    sceneItem = Qt.createQmlObject("import QGLKeyEditor 1.0; QGLKeyEditorScene { anchors.fill: parent }", sceneHolder)
                } catch (e) {
                    sceneItem = null
                }
            }
        }
        // Value ruler: labelled lines every 5 ruler steps across the display (the zero line brighter),
        // short marks at the left edge between them.
        Canvas {
            id: ruler
            anchors.fill: parent
            onPaint: {
                var ctx = getContext("2d")
                ctx.reset()
                ctx.font = Math.max(8, Math.round(TAVOStyle.fontPixelSizeSmall)) + "px sans-serif"
                var step = keyEditor.rulerStep
                for (var i = keyEditor.rulerStart; i <= keyEditor.rulerEnd + 1e-9; i += step) {
                    var y = i * keyEditor.tickSpacing * keyEditor.yscalefac + height / 2 + keyEditor.overallYoffset
                    var labelled = Math.abs(i / (5 * step) - Math.round(i / (5 * step))) < 1e-6
                    ctx.beginPath()
                    if (labelled) {
                        ctx.strokeStyle = Math.abs(i) < 1e-9 ? "rgba(255,255,255,0.6)" : "rgba(255,255,255,0.2)"
                        ctx.moveTo(0, y)
                        ctx.lineTo(width, y)
                        ctx.stroke()
                        ctx.fillStyle = "rgba(255,255,255,0.7)"
                        ctx.fillText((-18 * i).toFixed(2), 4, y - 2)
                    } else {
                        ctx.strokeStyle = "rgba(255,255,255,0.4)"
                        ctx.moveTo(0, y)
                        ctx.lineTo(8, y)
                        ctx.stroke()
                    }
                }
            }
        }
        // The key under the pointer.
        Rectangle {
            id: hoverMarker
            visible: false
            width: 10
            height: 10
            rotation: 45
            color: "yellow"
            function centreAt(px, py) { x = px - width / 2; y = py - height / 2 }
        }
        // The soft-selection bar: its length is the reach of soft selection along the time axis.
        Rectangle {
            id: softBar
            visible: false
            width: keyEditor.softLength
            height: 3
            color: Qt.rgba(1, 0.6, 0.1, 0.8)
            function centreAt(px, py) { x = px - width / 2; y = py - height / 2 }
        }
        Rectangle {
            id: rubberBand
            visible: false
            color: Qt.rgba(1, 1, 1, 0.1)
            border.color: "white"
            border.width: 1
            function span(x1, y1, x2, y2) {
                x = Math.min(x1, x2)
                y = Math.min(y1, y2)
                width = Math.abs(x2 - x1)
                height = Math.abs(y2 - y1)
                visible = width > 0 || height > 0
            }
        }
        MouseArea {
            id: mouseArea
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.MiddleButton
            hoverEnabled: true
            onPressed: (mouse) => keyEditor.pressAt(mouse.x, mouse.y, mouse.button, mouse.modifiers)
            onPositionChanged: (mouse) => keyEditor.moveTo(mouse.x, mouse.y, mouse.buttons, mouse.modifiers)
            onReleased: (mouse) => keyEditor.releaseAt(mouse.x, mouse.y, mouse.button)
            onExited: { hoverMarker.visible = false; softBar.visible = false }
            onWheel: (wheel) => keyEditor.wheelAt(wheel.x, wheel.y, wheel.angleDelta.y, wheel.modifiers)
        }
    }
}

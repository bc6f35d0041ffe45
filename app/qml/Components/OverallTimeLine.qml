// The timeline strip: time axis, key ticks (drawn by the renderer into the tick item), the frame
// slider, the zoom window, the ghost range, overlay and reference-posture markers, transport, keying
// and ghost controls, and the message area that shows the log lines sent to the interface. Playback
// runs on the strip's own timers; every frame change goes to the controller's setCurrentFrame.
import QtQuick
import QtQuick.Controls
import "CentralCall.js" as CentralCall

Rectangle {
    id: root
    property var centralObject: null
    property var keyEditor: null
    property real givenHeight: 130
    property var sgAllSettingsNodes: []
    property var sgImageOverlays: []
    property int sgIOLength: 0
    property var sgRefPoses: []
    property int sgRefPosLength: 0
    property bool overlaySelected: false
    property bool refposSelected: false
    property alias msgtextarea: messages
    property alias ghostControl: ghostControl
    property alias frameSlider: frameHandle
    property alias keyStrip: keyStrip
    property alias startField: startField
    property alias endField: endField
    property alias currentField: currentField
    property alias timeResField: timeResField
    property alias fpsField: fpsField
    property alias forwardTimer: forwardTimer
    property alias backwardTimer: backwardTimer
    property alias overlayMarkers: overlayMarkers
    property alias refPosMarkers: refPosMarkers
    property alias zoomWindow: zoomWindow

    property real startTime: 0
    property real endTime: 100
    property real currentFrameTime: 1
    property real timeDivision: 1
    property real timeSpacing: 25
    property real startZoom: 0
    property real endZoom: 50
    property real timeLineOffset: 0
    property real ghostStart: 10
    property real ghostEnd: 20
    property int decimalVal: 0
    property int decimalVal2: 0
    property real playTimeInterval: 1
    property real sliderOffset: 0.0026 * TAVOStyle.screenWidth
    property bool keysPicked: false
    // The window the bottom panel is undocked into, null while it is docked: dragging the strip's
    // background, or the key strip when the press picked no key, moves it with the pointer.
    property var undockedWindow: null
    property point windowDragFrom: Qt.point(0, 0)
    // While a marker is dragged its list is not replaced (that would take the marker away mid-drag).
    property bool markerDragging: false
    property real keyPressX: 0

    color: TAVOStyle.backgroundColor

    // Every controller call goes through the one guard (the key editor's and the overlays' commands
    // may not be there yet).
    function invoke(name, ...args) {
        return CentralCall.invoke(centralObject, name, ...args)
    }
    function attribute(node, name) {
        const list = node && node.attributes ? node.attributes : []
        for (let i = 0; i < list.length; ++i)
            if (list[i].Name === name)
                return list[i].Value
        return undefined
    }

    // --- Time and pixels in the strip ---
    function timeToX(t) { return timeSpacing * (t - startTime) / timeDivision - timeLineOffset }
    function xToTime(x) { return (x + timeLineOffset) / timeSpacing * timeDivision + startTime }
    // Decimals kept in the current frame for a resolution.
    function decimalsFor(res) {
        if (res >= 0.1 && res < 1) return 1
        if (res >= 0.01 && res < 0.1) return 2
        if (res >= 0.001 && res < 0.01) return 3
        if (res >= 0.0001 && res < 0.001) return 4
        return 0
    }
    function roundTo(value, decimals) {
        const f = Math.pow(10, decimals)
        return Math.round(value * f) / f
    }
    // A press on the slider row: onto the nearer of the two grid lines around t.
    function snapPressTime(t) {
        let prev = Math.floor(t) - timeDivision
        let next = Math.floor(t)
        for (let i = 0; i < 10 && next < t; ++i) {
            prev += timeDivision
            next += timeDivision
        }
        if (Math.abs(next - t) < timeDivision && Math.abs(t - prev) > 0)
            t = (Math.abs(next - t) < Math.abs(t - prev)) ? next : prev
        return Math.max(t, startTime)
    }
    function updateSliderPosition(snap) {
        let shown = currentFrameTime
        if (snap) {
            currentFrameTime = roundTo(currentFrameTime, decimalVal2)
            shown = startTime + roundTo(Math.round((currentFrameTime - startTime) / timeDivision) * timeDivision, decimalVal)
        }
        frameHandle.x = timeToX(shown) - frameHandle.width / 2
        currentField.text = currentFrameTime.toFixed(2)
        centralObject.setCurrentFrame(currentFrameTime)
    }

    // --- Playback ---
    function stepForward() {
        currentFrameTime += timeDivision
        if (currentFrameTime >= endTime)
            currentFrameTime = startTime
        updateSliderPosition(true)
    }
    function stepBackward() {
        currentFrameTime -= timeDivision
        if (currentFrameTime <= startTime)
            currentFrameTime = endTime
        updateSliderPosition(true)
    }
    function play(forward) {
        const timer = forward ? forwardTimer : backwardTimer
        const other = forward ? backwardTimer : forwardTimer
        other.stop()
        if (timer.running) {
            timer.stop()
            centralObject.setPlayRunning(false)
        } else {
            timer.start()
            centralObject.setPlayRunning(true)
        }
    }
    function goToKey(k) {
        if (k >= startTime && k <= endTime) {
            currentFrameTime = k
            updateSliderPosition(false)
        }
    }

    // --- Fields ---
    function setStart(text) {
        startTime = Number(text)
        centralObject.setStartFrame(startTime)
        if (startTime > startZoom)
            startZoom = startTime
        layoutAll()
    }
    function setEnd(text) {
        endTime = Number(text)
        centralObject.setEndFrame(endTime)
        if (endTime < endZoom)
            endZoom = endTime
        layoutAll()
    }
    function setResolution(text) {
        timeDivision = Number(text)
        layoutAll()
        centralObject.SetTimeLineSnap(timeDivision)
        decimalVal2 = decimalsFor(timeDivision)
    }

    // --- Layout: zoom, ghost range, markers ---
    function layoutAll() {
        // The zoom bar is as wide as the strip; before the strip has a width there is nothing to lay out.
        const barWidth = strip.width
        if (barWidth > 0) {
            const range = Math.max(endTime - startTime, 0.0001)
            const zs = Math.max(startTime, Math.min(startZoom, endTime))
            const ze = Math.max(zs + timeDivision, Math.min(endZoom, endTime))
            zoomWindow.x = (zs - startTime) / range * barWidth
            zoomWindow.width = Math.min(barWidth, Math.max(4, (ze - zs) / range * barWidth))
            applyZoom()
        }
        if (ghostEnd - ghostStart > endTime - startTime) {
            ghostStart = 0
            ghostEnd = endTime - startTime
            centralObject.SetGhostStartAndEnd(startTime, endTime)
        }
        placeMarkers()
        updateSliderPosition(true)
        axis.requestPaint()
        drawtickEditor()
    }
    function applyZoom() {
        const barWidth = strip.width
        if (!(barWidth > 0) || !(zoomWindow.width > 0))
            return
        const range = Math.max(endTime - startTime, 0.0001)
        timeSpacing = (barWidth / range) * (barWidth / zoomWindow.width) * timeDivision
        startZoom = roundTo(startTime + zoomWindow.x / barWidth * range, 1)
        endZoom = roundTo(startTime + (zoomWindow.x + zoomWindow.width) / barWidth * range, 1)
        timeLineOffset = zoomWindow.x / barWidth * range / timeDivision * timeSpacing
        zoomStartField.text = startZoom.toFixed(2)
        zoomEndField.text = endZoom.toFixed(2)
    }
    function placeMarkers() {
        let overlay = false
        let refpos = false
        for (let i = 0; i < sgImageOverlays.length; ++i)
            overlay = overlay || attribute(sgImageOverlays[i], "SelectedOut") === true
        for (let j = 0; j < sgRefPoses.length; ++j)
            refpos = refpos || attribute(sgRefPoses[j], "SelectedOut") === true
        overlaySelected = overlay
        refposSelected = refpos
        if (markerDragging)
            return
        overlayMarkers.model = sgImageOverlays.slice()
        refPosMarkers.model = sgRefPoses.slice()
    }
    function uuidsOf(list) {
        const uuids = []
        for (let i = 0; i < list.length; ++i)
            uuids.push(attribute(list[i], "Self"))
        return uuids
    }
    function deselectMarkers() {
        const all = uuidsOf(sgImageOverlays).concat(uuidsOf(sgRefPoses))
        if (all.length > 0)
            centralObject.SetBoxSelected(all, false)
    }
    // An overlay marker: red when always active, magenta when enabled, else gray, each dimmed unless
    // the mouse is over it; white while pressed or while the overlay is selected.
    function overlayMarkerColour(node, pressed, hovered) {
        if (pressed || attribute(node, "SelectedOut") === true)
            return Qt.rgba(1, 1, 1, 1)
        if (attribute(node, "IsActive") === true)
            return hovered ? Qt.rgba(1, 0, 0, 1) : Qt.rgba(0.8, 0, 0, 1)
        if (attribute(node, "Enabled") === true)
            return hovered ? Qt.rgba(0.9, 0, 0.9, 0.9) : Qt.rgba(0.7, 0, 0.7, 0.9)
        return Qt.color("gray")
    }
    // A span handle's offset from its marker in frames (never negative), to the timeline's decimals.
    function overlaySpanFrames(knot, offset, left) {
        const t = xToTime(timeToX(knot) + offset)
        return Math.max(0, roundTo(left ? knot - t : t - knot, decimalVal2))
    }
    // A marker press selects the nodes of its kind at its time, and only those.
    function pressMarker(list, knot) {
        deselectMarkers()
        const chosen = []
        for (let i = 0; i < list.length; ++i)
            if (attribute(list[i], "KnotValue") === knot)
                chosen.push(attribute(list[i], "Self"))
        centralObject.SetBoxSelected(chosen, true)
    }

    // --- Key strip ---
    function snapToGrid(x) {
        return timeToX(startTime + Math.round((xToTime(x) - startTime) / timeDivision) * timeDivision)
    }
    function keySnapping() { return keyEditor && keyEditor.keySnapping !== undefined ? keyEditor.keySnapping : true }
    // The soft-selection reach in pixels of the time axis: the key editor's bar.
    function softSize() { return keyEditor && keyEditor.softLength !== undefined ? keyEditor.softLength : 0 }
    // The key editor picks in its own display pixels: a strip x is the same time at x plus the editor's
    // left margin. Rows 2000 to -1000 cover every value; only keys are picked, never handles or curves.
    function editorX(x) { return x + (keyEditor && keyEditor.xoffset !== undefined ? keyEditor.xoffset : 0) }
    function pickKeysAt(x) {
        return keyEditor && typeof keyEditor.pickUsingBox === "function"
            ? keyEditor.pickUsingBox(editorX(x - 7), 2000, editorX(x + 7), -1000, true, true) === 1 : false
    }
    property bool boxSelecting: false
    // The key under the pointer is highlighted (rows 10000 to -10000 cover every value).
    function hoverKeysAt(x) {
        if (keyEditor && typeof keyEditor.isSomethingUnder === "function") {
            keyEditor.isSomethingUnder(editorX(x - 7), 10000, editorX(x + 7), -10000, false, false)
            if (typeof keyEditor.rePaint === "function")
                keyEditor.rePaint()
        }
    }
    // A Shift box picks the keys between its two edges.
    function boxSelectKeys(x1, x2) {
        if (keyEditor && typeof keyEditor.pickUsingBox === "function")
            keysPicked = keyEditor.pickUsingBox(editorX(Math.min(x1, x2)), 2000, editorX(Math.max(x1, x2)), -1000, true,
                                                true) === 1
    }
    // Ctrl with the wheel: the key editor's soft-selection size by 0.05 a step, within [0.01, 1].
    function stepSoftSize(steps) {
        if (keyEditor && keyEditor.softSlider)
            keyEditor.softSlider.value = Math.min(1, Math.max(0.01, keyEditor.softSlider.value + 0.05 * steps))
    }
    function keyStripPressed(x) {
        deselectMarkers()
        keyPressX = x
        keysPicked = pickKeysAt(x)
        if (!keysPicked)
            invoke("clearCPsSelection")
        invoke("updatePrevSelected")
    }
    function keyStripDragged(x) {
        if (!keysPicked)
            return
        const from = keySnapping() ? snapToGrid(keyPressX) : keyPressX
        const to = keySnapping() ? snapToGrid(x) : x
        const deltaknot = (to - from) / (timeSpacing / timeDivision)
        const softInfluence = (softSize() / (2 * timeSpacing)) * Number(timeResField.text)
        invoke("moveSelectedCPs", deltaknot, 0, false, false, softInfluence, true)
        if (keyEditor)
            keyEditor.drawKeyEditor()
    }
    // Both take the pointer in screen coordinates: the window moves under the pointer, so the strip's
    // own coordinates would move with it.
    function startWindowDrag(screenX, screenY) {
        windowDragFrom = Qt.point(screenX, screenY)
    }
    function dragWindow(screenX, screenY) {
        if (!undockedWindow)
            return
        undockedWindow.x += screenX - windowDragFrom.x
        undockedWindow.y += screenY - windowDragFrom.y
        windowDragFrom = Qt.point(screenX, screenY)
    }
    function keyStripReleased() {
        if (keysPicked)
            centralObject.UpdateGhosts()
        centralObject.CreateStorePoint()
        keysPicked = false
    }

    // --- Called by the bottom panel and the main window ---
    function drawtickEditor() {
        if (tickHolder.tickItem)
            tickHolder.tickItem.Draw()
    }
    function dragGhostHandle(isStart, x) {
        const t = xToTime(x) - startTime
        if (isStart)
            ghostStart = Math.max(0, Math.min(t, ghostEnd))
        else
            ghostEnd = Math.min(endTime - startTime, Math.max(t, ghostStart))
    }
    function changingColor() { axis.requestPaint() }
    function updateValues() {
        const settings = sgAllSettingsNodes.length > 0 ? sgAllSettingsNodes[0] : null
        if (settings) {
            const snap = attribute(settings, "GhostSnap")
            if (snap !== undefined)
                ghostControl.resText = String(snap)
            const transparency = attribute(settings, "GhostTransparency")
            if (transparency !== undefined)
                ghostControl.transparency = transparency
            const visible = attribute(settings, "GhostsVisible")
            if (visible !== undefined && visible !== ghostControl.active)
                ghostControl.toggleGhosts()
            const mode = attribute(settings, "GhostMode")
            if (mode !== undefined && (mode === 1) !== ghostControl.modebool)
                ghostControl.chooseMode(mode === 1)
        }
        placeMarkers()
    }
    function resetTimeline() {
        zoomStartField.text = "0"
        zoomEndField.text = "50"
        ghostStart = 10
        ghostEnd = 20
        startTime = 0
        currentFrameTime = 1
        endTime = 100
        timeDivision = 1
        timeSpacing = 25
        startZoom = 0
        endZoom = 50
        startField.text = "0"
        endField.text = "100"
        currentField.text = "1"
        timeResField.text = "1"
        fpsField.text = "24"
        decimalVal2 = 0
        layoutAll()
    }

    Timer { id: forwardTimer; interval: root.playTimeInterval; repeat: true; onTriggered: root.stepForward() }
    Timer { id: backwardTimer; interval: root.playTimeInterval; repeat: true; onTriggered: root.stepBackward() }

    // --- Controls row ---
    readonly property var transportTips: [
        "Go back to the start of timeline", "Go back by one frame", "Move back to the previous key",
        "Play timeline in backward direction", "Play timeline in forward direction", "Move forward to the next key",
        "Go forward by one frame", "Go forward to the end of the timeline", "Create a key (K)",
        "Create a media overlay", "Delete Selection (del)"]
    function transportTip(i, back, forward) {
        if (i === 3 && back) return "Stop timeline in backward direction"
        if (i === 4 && forward) return "Stop timeline in forward direction"
        return transportTips[i]
    }
    function transportLabel(i, back, forward) {
        const labels = ["|&lt;", "&lt;", "&lt;K", back ? "[ ]" : "&lt;&lt;", forward ? "[ ]" : "&gt;&gt;", "K&gt;", "&gt;",
                        "&gt;|", "Key", "Ovl", "Del"]
        return labels[i]
    }
    function transport(i) {
        switch (i) {
        case 0: currentFrameTime = startTime; updateSliderPosition(true); break
        case 1: if (currentFrameTime > startTime) { currentFrameTime -= timeDivision; updateSliderPosition(true) } break
        case 2: goToKey(centralObject.GetPreviousKeyKnot()); break
        case 3: play(false); break
        case 4: play(true); break
        case 5: goToKey(centralObject.GetNextKeyKnot()); break
        case 6: if (currentFrameTime < endTime) { currentFrameTime += timeDivision; updateSliderPosition(true) } break
        case 7: currentFrameTime = endTime; updateSliderPosition(false); break
        case 8: centralObject.createKeyForSelected(); break
        case 9: invoke("CreateImageOverlay"); break
        case 10: centralObject.DeleteObject(); break
        }
    }
    property var mainWin: null

    // The background: only an undocked panel's window reacts to it.
    MouseArea {
        id: backgroundArea
        objectName: "timelineBackground"
        anchors.fill: parent
        z: -1
        enabled: root.undockedWindow !== null
        onPressed: function(mouse) {
            const onScreen = mapToGlobal(mouse.x, mouse.y)
            root.startWindowDrag(onScreen.x, onScreen.y)
        }
        onPositionChanged: function(mouse) {
            const onScreen = mapToGlobal(mouse.x, mouse.y)
            root.dragWindow(onScreen.x, onScreen.y)
        }
    }

    FaceLayer {
        id: controlFaces
        origin: controls
    }
    Row {
        id: controls
        x: 4
        y: 2
        height: 0.022 * TAVOStyle.screenHeight
        spacing: 3
        Repeater {
            id: transportButtons
            model: 11
            PushButton {
                faceLayer: controlFaces
                width: (index >= 8 ? 0.025 : 0.018) * TAVOStyle.screenWidth
                height: controls.height
                fontPixelSize: TAVOStyle.fontPixelSizeSmall
                label: root.transportLabel(index, backwardTimer.running, forwardTimer.running)
                onPushed: root.transport(index)
                ToolTip.visible: tipArea.containsMouse
                ToolTip.text: root.transportTip(index, backwardTimer.running, forwardTimer.running)
                ToolTip.delay: 500
                MouseArea { id: tipArea; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
            }
        }
        CheckButton {
            id: autoKey
            faceLayer: controlFaces
            label: "Auto Key"
            toolTip: "AutoKey Enable / Disable"
            width: 0.04 * TAVOStyle.screenWidth
            height: controls.height
            fontPixelSize: TAVOStyle.fontPixelSizeSmall
            onToggled: root.centralObject.toggleAutoKey()
        }
        TAVOTriButton {
            id: ghostControl
            faceLayer: controlFaces
            centralObject: root.centralObject
            height: controls.height
            width: 0.16 * TAVOStyle.screenWidth
        }
        Text { height: controls.height; verticalAlignment: Text.AlignVCenter; text: "Start"
            color: TAVOStyle.textColor; font.pixelSize: Math.max(1, TAVOStyle.fontPixelSizeSmall) }
        TAVOTextField {
            id: startField
            faceLayer: controlFaces
            z: 1 // drawn after the row's labels (a field's text is clipped on its own), placed as before
            width: 0.028 * TAVOStyle.screenWidth; height: controls.height; fontPixelSize: TAVOStyle.fontPixelSizeSmall
            text: "0"
            validator: DoubleValidator { bottom: -5000; top: 5000; decimals: 2; notation: DoubleValidator.StandardNotation }
            onAccepted: root.setStart(text)
        }
        Text { height: controls.height; verticalAlignment: Text.AlignVCenter; text: "Current"
            color: TAVOStyle.textColor; font.pixelSize: Math.max(1, TAVOStyle.fontPixelSizeSmall) }
        TAVOTextField {
            id: currentField
            faceLayer: controlFaces
            z: 1 // drawn after the row's labels (a field's text is clipped on its own), placed as before
            width: 0.028 * TAVOStyle.screenWidth; height: controls.height; fontPixelSize: TAVOStyle.fontPixelSizeSmall
            text: "1"
            validator: DoubleValidator { bottom: root.startTime; top: root.endTime; decimals: 2; notation: DoubleValidator.StandardNotation }
            onAccepted: { root.currentFrameTime = Number(text); root.updateSliderPosition(true) }
        }
        Text { height: controls.height; verticalAlignment: Text.AlignVCenter; text: "End"
            color: TAVOStyle.textColor; font.pixelSize: Math.max(1, TAVOStyle.fontPixelSizeSmall) }
        TAVOTextField {
            id: endField
            faceLayer: controlFaces
            z: 1 // drawn after the row's labels (a field's text is clipped on its own), placed as before
            width: 0.028 * TAVOStyle.screenWidth; height: controls.height; fontPixelSize: TAVOStyle.fontPixelSizeSmall
            text: "100"
            validator: DoubleValidator { bottom: 0; top: 5000; decimals: 2; notation: DoubleValidator.StandardNotation }
            onAccepted: root.setEnd(text)
        }
        Text { height: controls.height; verticalAlignment: Text.AlignVCenter; text: "TimeRes"
            color: TAVOStyle.textColor; font.pixelSize: Math.max(1, TAVOStyle.fontPixelSizeSmall) }
        TAVOTextField {
            id: timeResField
            faceLayer: controlFaces
            z: 1 // drawn after the row's labels (a field's text is clipped on its own), placed as before
            width: 0.028 * TAVOStyle.screenWidth; height: controls.height; fontPixelSize: TAVOStyle.fontPixelSizeSmall
            text: "1.0"
            // A resolution of 0 would divide the tick count and the time-to-pixel mapping.
            validator: DoubleValidator { bottom: 0.0001; top: 1000; decimals: 4; notation: DoubleValidator.StandardNotation }
            onAccepted: root.setResolution(text)
        }
        Text { height: controls.height; verticalAlignment: Text.AlignVCenter; text: "FPS"
            color: TAVOStyle.textColor; font.pixelSize: Math.max(1, TAVOStyle.fontPixelSizeSmall) }
        TAVOTextField {
            id: fpsField
            faceLayer: controlFaces
            z: 1 // drawn after the row's labels (a field's text is clipped on its own), placed as before
            width: 0.028 * TAVOStyle.screenWidth; height: controls.height; fontPixelSize: TAVOStyle.fontPixelSizeSmall
            text: "24.0"
            validator: DoubleValidator { bottom: 1; top: 1000; decimals: 2; notation: DoubleValidator.StandardNotation }
            onAccepted: if (playback.currentIndex === 1) root.playTimeInterval = 1000 / Number(text)
        }
        TAVOComboBox {
            id: playback
            faceLayer: controlFaces
            width: 0.05 * TAVOStyle.screenWidth
            height: controls.height
            fontSize: TAVOStyle.fontPixelSizeSmall
            model: ["Full speed", "Less Eq. FPS"]
            onActivated: root.playTimeInterval = currentIndex === 1 ? 1000 / Number(fpsField.text) : 1
        }
        PushButton {
            label: "Rate"
            faceLayer: controlFaces
            width: 0.025 * TAVOStyle.screenWidth
            height: controls.height
            fontPixelSize: TAVOStyle.fontPixelSizeSmall
            onPushed: if (root.mainWin && root.mainWin.feedbackDialog) root.mainWin.feedbackDialog.show()
        }
    }

    // --- The strip: axis, key ticks, slider, ghost range, markers ---
    Item {
        id: strip
        x: 4
        anchors.top: controls.bottom
        anchors.topMargin: 3
        width: root.width * 0.7
        height: root.height - controls.height - zoomBar.height - 14
        clip: true
        onWidthChanged: if (width > 0) root.layoutAll()

        Canvas {
            id: axis
            anchors.fill: parent
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.strokeStyle = TAVOStyle.textColor
                ctx.fillStyle = TAVOStyle.textColor
                ctx.font = Math.max(6, TAVOStyle.fontPixelSizeSmall) + "px sans-serif"
                const count = Math.floor((root.endTime - root.startTime) / root.timeDivision)
                const thin = root.timeSpacing > 0.001 * TAVOStyle.screenWidth
                for (let i = 0; i <= count; ++i) {
                    const x = root.timeToX(i * root.timeDivision + root.startTime)
                    if (x < -2 || x > width + 2)
                        continue
                    const len = i % 10 === 0 ? 12 : (i % 5 === 0 && root.timeSpacing > 1 ? 8 : (thin ? 4 : 0))
                    if (len === 0)
                        continue
                    ctx.beginPath()
                    ctx.moveTo(x, 0)
                    ctx.lineTo(x, len)
                    ctx.stroke()
                    const t = i * root.timeDivision + root.startTime
                    if (i > 0 && Math.abs(t % 10) < 1e-9)
                        ctx.fillText(t.toFixed(2), x + 2, 22)
                }
            }
        }
        Rectangle {
            id: ghostBar
            y: 24
            height: 5
            x: root.timeToX(root.startTime + root.ghostStart)
            width: Math.max(2, root.timeToX(root.startTime + root.ghostEnd) - x)
            color: "#66ff8c00"
            MouseArea {
                anchors.fill: parent
                property real lastX: 0
                onPressed: lastX = mapToItem(strip, mouse.x, 0).x
                onPositionChanged: {
                    const nx = mapToItem(strip, mouse.x, 0).x
                    const dt = (nx - lastX) / root.timeSpacing * root.timeDivision
                    const len = root.ghostEnd - root.ghostStart
                    const s = Math.max(0, Math.min(root.ghostStart + dt, root.endTime - root.startTime - len))
                    root.ghostStart = s
                    root.ghostEnd = s + len
                    lastX = nx
                }
                onReleased: root.centralObject.SetGhostStartAndEnd(root.ghostStart + root.startTime, root.ghostEnd + root.startTime)
            }
        }
        Rectangle {
            id: ghostStartHandle
            readonly property bool isStart: true
            y: 21
            width: 6
            height: 11
            color: "darkorange"
            x: root.timeToX(root.startTime + (isStart ? root.ghostStart : root.ghostEnd)) - width / 2
            MouseArea {
                anchors.fill: parent
                onPositionChanged: root.dragGhostHandle(parent.isStart, mapToItem(strip, mouse.x, 0).x)
                onReleased: root.centralObject.SetGhostStartAndEnd(root.ghostStart + root.startTime, root.ghostEnd + root.startTime)
            }
        }
        Rectangle {
            id: ghostEndHandle
            readonly property bool isStart: false
            y: 21
            width: 6
            height: 11
            color: "darkorange"
            x: root.timeToX(root.startTime + (isStart ? root.ghostStart : root.ghostEnd)) - width / 2
            MouseArea {
                anchors.fill: parent
                onPositionChanged: root.dragGhostHandle(parent.isStart, mapToItem(strip, mouse.x, 0).x)
                onReleased: root.centralObject.SetGhostStartAndEnd(root.ghostStart + root.startTime, root.ghostEnd + root.startTime)
            }
        }

        Item {
            id: keyStrip
            y: 32
            width: parent.width
            height: Math.max(10, parent.height - 32)
            Rectangle { anchors.fill: parent; color: TAVOStyle.backgroundColorSolid; opacity: 0.5 }
            // The renderer paints the key ticks into this item; an interface without it keeps the band.
            Item {
                id: tickHolder
                anchors.fill: parent
                property var tickItem: null
                Component.onCompleted: {
                    try {
                        tickItem = Qt.createQmlObject("import TickEditor 1.0; QGLTickEditorScene { anchors.fill: parent }", tickHolder)
                    } catch (e) {
                        tickItem = null
                    }
                }
            }
            MouseArea {
                id: keyStripArea
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton
                hoverEnabled: true
                onPressed: function(mouse) {
                    forceActiveFocus()
                    root.boxSelecting = (mouse.modifiers & Qt.ShiftModifier) !== 0
                    root.keyStripPressed(mouse.x)
                    const onScreen = mapToGlobal(mouse.x, mouse.y)
                    root.startWindowDrag(onScreen.x, onScreen.y)
                }
                onPositionChanged: function(mouse) {
                    if (!pressed) {
                        root.hoverKeysAt(mouse.x)
                    } else if (!root.boxSelecting) {
                        root.keyStripDragged(mouse.x)
                        if (!root.keysPicked) {
                            const onScreen = mapToGlobal(mouse.x, mouse.y)
                            root.dragWindow(onScreen.x, onScreen.y)
                        }
                    }
                }
                onReleased: function(mouse) {
                    if (root.boxSelecting)
                        root.boxSelectKeys(root.keyPressX, mouse.x)
                    root.boxSelecting = false
                    root.keyStripReleased()
                }
                onWheel: function(wheel) {
                    if (wheel.modifiers & Qt.ControlModifier)
                        root.stepSoftSize(wheel.angleDelta.y > 0 ? 1 : -1)
                    else
                        wheel.accepted = false
                }
            }
            Repeater {
                id: overlayMarkers
                model: []
                IconSlider {
                    readonly property var node: modelData
                    uuid: root.attribute(node, "Self") || ""
                    knotValue: root.attribute(node, "KnotValue") || 0
                    x: root.timeToX(knotValue) - width / 2
                    y: 2
                    iconColor: root.overlayMarkerColour(node, held, hovered)
                    showBar: root.attribute(node, "SynWithTimeline") === true
                    spanLeft: root.timeToX(knotValue - (root.attribute(node, "Left") || 0)) - root.timeToX(knotValue)
                    spanRight: root.timeToX(knotValue + (root.attribute(node, "Right") || 0)) - root.timeToX(knotValue)
                    onMarkerPressed: { root.markerDragging = true; root.pressMarker(root.sgImageOverlays, knotValue) }
                    onMarkerMoved: function(centreX) { root.invoke("SetImageOverlayKnotVal", uuid, root.xToTime(root.snapToGrid(centreX))) }
                    onSpanReleased: function(left, offset) {
                        root.invoke(left ? "setIOLeft" : "setIORight", uuid, root.overlaySpanFrames(knotValue, offset, left))
                    }
                    onMarkerReleased: { root.markerDragging = false; root.centralObject.CreateStorePoint(); root.placeMarkers() }
                }
            }
            Repeater {
                id: refPosMarkers
                model: []
                IconSlider {
                    readonly property var node: modelData
                    uuid: root.attribute(node, "Self") || ""
                    knotValue: root.attribute(node, "KnotValue") || 0
                    x: root.timeToX(knotValue) - width / 2
                    y: keyStrip.height - height - 2
                    iconColor: root.attribute(node, "AlwaysActive") ? "red" : (root.attribute(node, "RefPosType") ? "blue" : "gray")
                    onMarkerPressed: { root.markerDragging = true; root.pressMarker(root.sgRefPoses, knotValue) }
                    onMarkerMoved: function(centreX) { root.invoke("SetRefPosKnotVal", uuid, root.xToTime(centreX)) }
                    onMarkerReleased: { root.markerDragging = false; root.centralObject.CreateStorePoint(); root.placeMarkers() }
                }
            }
        }
        Rectangle {
            id: frameHandle
            y: 0
            width: 0.0052 * TAVOStyle.screenWidth
            height: strip.height
            color: "#80ff3030"
            border.color: "red"
            MouseArea {
                anchors.fill: parent
                drag.target: frameHandle
                drag.axis: Drag.XAxis
                drag.minimumX: -frameHandle.width / 2
                drag.maximumX: strip.width - frameHandle.width / 2
                onPositionChanged: if (drag.active) {
                    root.currentFrameTime = root.xToTime(frameHandle.x + frameHandle.width / 2)
                    root.updateSliderPosition(true)
                    if (root.keyEditor)
                        root.keyEditor.drawKeyEditor()
                    root.drawtickEditor()
                }
                onReleased: root.sliderReleased()
            }
        }
        // The slider row: a press puts the slider on the grid line nearest the pointer.
        MouseArea {
            id: sliderRow
            width: parent.width
            height: 20
            z: -1
            onPressed: {
                const t = (mouse.x - root.sliderOffset) / root.timeSpacing * root.timeDivision + root.startZoom
                root.currentFrameTime = root.snapPressTime(t)
                root.updateSliderPosition(true)
            }
            onReleased: root.sliderReleased()
        }
    }
    function sliderReleased() {
        const k = centralObject.GetClosestKnot(currentFrameTime)
        if (k < 1e6) {
            currentFrameTime = k
            updateSliderPosition(false)
        }
        centralObject.updateSelectedObjects(true)
    }

    // --- Zoom bar ---
    Rectangle {
        id: zoomBar
        x: strip.x
        width: strip.width
        anchors.top: strip.bottom
        anchors.topMargin: 4
        height: 0.01 * TAVOStyle.screenHeight
        color: TAVOStyle.unselectColor
        Rectangle {
            id: zoomWindow
            height: parent.height
            width: parent.width / 2
            color: TAVOStyle.selectColor
            MouseArea {
                anchors.fill: parent
                drag.target: zoomWindow
                drag.axis: Drag.XAxis
                drag.minimumX: 0
                drag.maximumX: zoomBar.width - zoomWindow.width
                onPositionChanged: if (drag.active) { root.applyZoom(); root.updateSliderPosition(false); axis.requestPaint() }
            }
        }
    }
    Row {
        anchors.left: zoomBar.right
        anchors.leftMargin: 4
        anchors.verticalCenter: zoomBar.verticalCenter
        spacing: 2
        TAVOTextField { id: zoomStartField; width: 0.025 * TAVOStyle.screenWidth; height: zoomBar.height * 1.8; text: "0"
            fontPixelSize: TAVOStyle.fontPixelSizeSmall
            validator: DoubleValidator { bottom: root.startTime; top: root.endTime; decimals: 2; notation: DoubleValidator.StandardNotation }
            onAccepted: { root.startZoom = Number(text); root.layoutAll() } }
        TAVOTextField { id: zoomEndField; width: 0.025 * TAVOStyle.screenWidth; height: zoomBar.height * 1.8; text: "50"
            fontPixelSize: TAVOStyle.fontPixelSizeSmall
            validator: DoubleValidator { bottom: root.startTime; top: root.endTime; decimals: 2; notation: DoubleValidator.StandardNotation }
            onAccepted: { root.endZoom = Number(text); root.layoutAll() } }
    }

    // --- Messages ---
    Item {
        anchors.left: strip.right
        anchors.leftMargin: 0.06 * TAVOStyle.screenWidth
        anchors.right: parent.right
        anchors.top: controls.bottom
        anchors.bottom: parent.bottom
        anchors.margins: 4
        TAVOTextArea {
            id: messages
            anchors.fill: parent
            fontPixelSize: TAVOStyle.fontPixelSize
        }
    }
}

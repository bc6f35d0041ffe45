// The main window: the controller and the logger, the viewport with its mouse area, the menu bar, the
// panels, the dialogs and overlays, drag and drop, and the start-up sequence that runs once the
// renderer has drawn its first frame.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import MouseEventSpy 1.0
import ViewPort 1.0
import TAVOCentral 1.0
import TAVOLogger 1.0
import "Components"
import "Components/CentralCall.js" as CentralCall

ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"
    width: 500
    height: 500
    x: 0
    y: 0
    visible: true
    color: "black"
    title: "Posewright, Ver " + invoke("GetAppVersion")

    property string iconFontName: "FontAwesome"
    property bool somethingUndocked: leftToolBox.unDocked || rightSettings.unDocked || bottomPanel.unDocked
    property bool applicationInitialized: false
    property bool renderInitialized: false
    property real prevWinX: -1
    property real prevWinY: -1
    property real prevWinW: -1
    property real prevWinH: -1
    property bool dontdrawGLKeyEditor: false
    // Ids other files and the tests reach through the window.
    property alias mainCentral: mainCentral
    property alias keyboardHandler: keyboardHandler
    property alias quitDialog: quitDialog
    property alias newSceneDialog: newSceneDialog
    property alias feedbackDialog: feedbackDialog
    property alias updateDialog: updateDialog
    property alias startupTips: startupTips
    property alias importDialog: importDialog
    property alias exportDialog: exportDialog
    property alias loadingDialog: loadingDialog
    property alias animationTransferDialog: animationTransferDialog
    property alias savingDialog: savingDialog
    property alias processingLayout: processingLayout
    property alias busyBar: busyBar
    property alias busyText: busyText
    property alias rightSettings: rightSettings
    property alias bottomPanel: bottomPanel
    property alias mainMenu: mainMenu
    property alias helpBox: helpBox
    property alias aboutBox: aboutBox
    property alias insideText: insideText
    property alias modeText: modeText
    property alias openGLViewport: openGLViewport
    property alias twoFPSTimer: twoFPSTimer
    property alias imageOverlayToolBox: imageOverlayToolBox
    property alias animStackDialog: animStackDialog

    // Every controller command goes through the one guard: a missing one is skipped with a line.
    function invoke(name, ...args) {
        return CentralCall.invoke(mainCentral, name, ...args)
    }
    function configured(key) {
        var value = invoke("GetConfig", key)
        return value === "NULL" ? undefined : value
    }

    TAVOCentral {
        id: mainCentral
        property bool globallocalspace: false
        function changeLocalGlobal(val) {
            globallocalspace = val
            mainWindow.invoke("setLocalGlobalGizmo", val)
        }
        onVideoPlaybackStarted: twoFPSTimer.interval = 33
        onVideoPlaybackStopped: twoFPSTimer.interval = 50
        onNewSceneCreated: {
            bottomPanel.resetTimeline()
            rightSettings.resetoptions()
        }
        onStartingToLoad: {
            loadingDialog.x = mainWindow.x + (mainWindow.width - loadingDialog.width) / 2
            loadingDialog.y = mainWindow.y + (mainWindow.height - loadingDialog.height) / 2
            loadingDialog.visible = true
        }
        onEndingLoad: {
            loadingDialog.visible = false
            // An opened scene is shown as the start-up one is: every row expanded.
            invoke("ExpandAllTree")
        }
        onUpdateViewportTimer: openGLViewport.t = 1
        onRendererInitialized: mainWindow.startUp()
        onUpdateAnimationTransferProgress: (progress) => {
            animationTransferDialog.progress = progress
            busyBar.value = progress
        }
        onMotionTransferComplete: {
            animationTransferDialog.visible = false
            processingLayout.visible = false
            busyBar.value = 0
        }
        onUpdateExportProgress: {
            exportDialog.exportProgress = parseFloat(mainCentral.exportProgress) || 0
            exportDialog.exportProgressText = mainCentral.exportProgressText
            busyBar.value = exportDialog.exportProgress
        }
        onUpdateImportProgress: {
            importDialog.progress = parseFloat(mainCentral.importProgress) || 0
            importDialog.progressText = mainCentral.importProgressText
            busyBar.value = importDialog.progress
        }
        onFileLoadCompleted: {
            importDialog.visible = false
            importDialog.progress = 1.1
            importDialog.progressText = "  "
            openGLViewport.t = 1
            busyBar.value = 0
        }
        onFileExportCompleted: {
            exportDialog.visible = false
            busyBar.value = 0
        }
        onUpdateACsForGUI: mainWindow.mainUpdateACs()
        onUpdateGUI: (updateOnly) => mainWindow.distributeSelection(updateOnly)
        onProcessingStart: (showtext) => {
            busyText.text = showtext
            busyBar.value = 0
            processingLayout.visible = true
        }
        onProcessingEnd: {
            processingLayout.visible = false
            busyBar.value = 0
        }
    }

    TAVOLogger {
        id: msglogger
        onSignal2log: (msg, flash) => bottomPanel.msgArea.add(msg, flash)
    }

    // The window's functions, called by the menus, the keyboard handler and the panels.
    function mainUpdateACs() {
        invoke("UpdateACs")
        bottomPanel.keyeditor.rePaint()
        bottomPanel.keyeditor.updateLabels()
        bottomPanel.keyeditor.updateInterpType()
    }
    function checkUpdate(val) {
        var result = invoke("CheckForUpdate")
        if (result) {
            updateDialog.noUpdateShow = false
            updateDialog.visible = true
        } else if (val === 1) {
            // Asked from the Help menu: a failed check is said in the message area too.
            if (invoke("GetNewAppVersion") === "0.0.0")
                invoke("logMsg", "<br><span style='color:orange'>Could not check for updates</span>", false)
            updateDialog.noUpdateShow = true
            updateDialog.visible = true
        }
        return result
    }
    function showTransferAnimationDialog() {
        animationTransferDialog.visible = true
    }
    function exportFunc() {
        exportDialog.visible = true
    }
    function importFunc() {
        importDialog.progress = 0
        importDialog.progressText = "  "
        importDialog.visible = true
    }
    function delObject() {
        if (!invoke("deleteSelectedCPs"))
            invoke("DeleteObject")
    }
    function getObjAttrib(obj, attribname) {
        if (!obj || !obj.attributes)
            return undefined
        for (var i = 0; i < obj.attributes.length; ++i)
            if (obj.attributes[i].Name === attribname)
                return obj.attributes[i].Value
        return undefined
    }
    function createNewScene() {
        leftToolBox.changeIKFKMode(false)
        leftToolBox.changeWeightPaintMode(false)
        bottomPanel.keyeditor.keyEditorReset()
        invoke("newScene")
    }
    // Long names are shortened to their first and last 8 characters.
    function addName(names, name) {
        var shown = name.length >= 20 ? name.substring(0, 8) + "..." + name.substring(name.length - 8) : name
        return names + "[" + shown + "]"
    }
    // The file name's extension decides: interchange files open the import dialog, scene files are
    // opened, pictures and videos become overlays keyed one frame apart. Returns what was done.
    function dropAction(extension) {
        var upper = extension.toUpperCase()
        if (["FBX", "BVH", "GLB", "GLTF", "VRM", "OBJ", "STL", "USD", "USDZ", "USDC"].indexOf(upper) >= 0)
            return "import"
        if (upper === "PWZ")
            return "open"
        if (["JPG", "BMP", "PNG", "MP4", "MKV", "AVI", "MOV"].indexOf(upper) >= 0)
            return "overlay"
        return ""
    }
    function escapeHtml(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                   .replace(/"/g, "&quot;").replace(/'/g, "&#39;")
    }
    // Only local files are taken: anything else (a web address) is ignored with a line, so that no
    // empty name reaches the Open dialog, an import or an overlay.
    function dropFiles(urls) {
        for (var i = 0; i < urls.length; ++i) {
            var url = urls[i].toString()
            var action = dropAction(url.substring(url.lastIndexOf(".") + 1))
            if (action === "")
                continue
            var path = invoke("GetFileNameGivenURL", url) || ""
            if (path === "") {
                invoke("logMsg", "<br><span style='color:orange'>Only local files can be dropped: "
                       + escapeHtml(url) + "</span>", true)
                continue
            }
            if (action === "import") {
                importDialog.fileName = path
                importFunc()
            } else if (action === "open") {
                invoke("openFile", path)
                keyboardHandler.forceActiveFocus()
            } else if (action === "overlay") {
                var uuid = invoke("CreateImageOverlay")
                invoke("SetImageOverlayKnotVal", uuid, bottomPanel.overallTimeLine.currentFrameTime + i)
                invoke("loadImageFor", uuid, path)
            }
        }
    }

    // The controller's selectedObjects sorted into the lists the panels read.
    function distributeSelection(updateOnly) {
        var text = mainCentral.selectedObjects
        var nodes = []
        if (text && text !== "") {
            try {
                nodes = JSON.parse(text).SGNodes || []
            } catch (e) {
                nodes = []
            }
        }
        if (nodes.length === 0) {
            bottomPanel.overallTimeLine.sgImageOverlays = []
            bottomPanel.overallTimeLine.sgIOLength = 0
        } else {
            var lists = { 5: [], 31: [], 12: [], 25: [], 37: [], 3: [], 6: [], 10: [], 2: [], 27: [], 28: [], 30: [], 32: [], 19: [], 33: [] }
            var objects = []
            var names = ""
            for (var i = 0; i < nodes.length; ++i) {
                var node = nodes[i]
                var type = node.Type
                if (lists[type] !== undefined)
                    lists[type].push(node)
                var selected = getObjAttrib(node, "SelectedOut") === true
                if (type === 3 || type === 6 || type === 10 || type === 2) {
                    objects.push(node)
                    names = addName(names, node.Name)
                } else if ((type === 28 || type === 19) && selected) {
                    objects.push(node)
                }
                if ((type === 37 || type === 27 || type === 28 || type === 30 || type === 32 || type === 19) && selected)
                    names = addName(names, node.Name)
            }
            rightSettings.sgAllSettingsNodes = lists[25]
            rightSettings.sgMirroringNodes = lists[37]
            rightSettings.allSGIKHandlers = lists[5]
            rightSettings.selectedSGJoints = lists[3]
            rightSettings.selectedSGIKEffectors = lists[6]
            rightSettings.selectedSGLights = lists[10]
            rightSettings.selectedSGTransforms = lists[2]
            rightSettings.allSGSketches = lists[12]
            rightSettings.allSGRefPos = lists[28]
            rightSettings.allSGTrajectories = lists[30]
            rightSettings.allSGRetargeters = lists[33]
            rightSettings.allSGObjects = objects
            var timeline = bottomPanel.overallTimeLine
            timeline.sgAllSettingsNodes = lists[25]
            timeline.sgImageOverlays = lists[27]
            timeline.sgIOLength = lists[27].length
            timeline.sgRefPoses = lists[28]
            timeline.sgRefPosLength = lists[28].length
            imageOverlayToolBox.sgImageOverlays = lists[27]
            imageOverlayToolBox.sgIOLength = lists[27].length
            bottomPanel.keyeditor.sgAllAnimStacks = lists[31]
            animStackDialog.sgScenes = lists[32]
            animStackDialog.sgAnimStacks = lists[31]
            timeline.updateValues()
            timeline.updateValues()
            if (updateOnly)
                rightSettings.updateValuesOnly()
            else
                rightSettings.updateValues()
            insideText.text = names
        }
        var mode = invoke("GetUseXMirror") ? " [X-Mirror is on]" : ""
        if (invoke("getWeightPaintMode"))
            mode += " [Weight Painting Mode: press control to select joints, left click to add & right click to subtract weights, 'D' to exit]"
        else if (invoke("getJointCreatingMode"))
            mode += " [Creating Joints : left click to create joint, 'J' or right click to stop]"
        else if (invoke("getTransformCreatingMode"))
            mode += " [Creating Transform : left click to create transforms, right click to stop]"
        else if (invoke("getSetTransParentMode"))
            mode += " [Setting Transform Parent : Select a Transform or a Joint to set as parent, right click to cancel]"
        modeText.text = mode
    }

    Component.onCompleted: {
        iconFontName = "FontAwesome"
        TAVOStyle.faFontFamily = "FontAwesome"
        TAVOStyle.productFontFamily = "FontAwesome"
        TAVOStyle.fontFamily = Qt.platform.os === "linux" ? "Liberation Sans" : "Arial"
        TAVOStyle.windowsScale = invoke("GetWindowsScaleFactor")
        TAVOStyle.centralObject = mainCentral
        invoke("SetScreenWH", Screen.width, Screen.height)
    }

    // The start-up sequence, once the renderer has drawn its first frame.
    function startUp() {
        if (renderInitialized)
            return
        renderInitialized = true
        mainMenu.siteAddress = invoke("GetSiteAddress") || ""
        var fontSize = configured("FontSize")
        if (fontSize !== undefined) {
            TAVOStyle.fontSize = parseInt(fontSize)
            invoke("SetFontSize", parseInt(fontSize))
        }
        var slider = configured("GUISlider")
        if (slider !== undefined) {
            TAVOStyle.overallScale = TAVOStyle.baseScale * parseFloat(slider)
            rightSettings.guiSettings.changeOverallScale(slider)
        } else {
            TAVOStyle.overallScale = 1.15
        }
        var guiColor = configured("GUIColor")
        if (guiColor !== undefined) {
            TAVOStyle.selectColor = guiColor
            rightSettings.propColorChange()
        }
        var background = configured("BKGColor")
        if (background !== undefined)
            invoke("setBackgroundColor", background)

        var W = 0.6 * TAVOStyle.screenWidth
        var H = 0.833 * W
        var sizes = [[animationTransferDialog, 0.33, 0.155], [exportDialog, 0.33, 0.25], [importDialog, 0.33, 0.21],
                     [updateDialog, 0.35, 0.15], [quitDialog, 0.3, 0.13], [newSceneDialog, 0.32, 0.13],
                     [savingDialog, 0.15, 0.05], [loadingDialog, 0.15, 0.05], [animStackDialog, 0.27, 0.15],
                     [feedbackDialog, 0.5, 0.4]]
        for (var i = 0; i < sizes.length; ++i) {
            sizes[i][0].width = sizes[i][1] * W
            sizes[i][0].height = sizes[i][2] * H
        }

        var w = configured("Width"), h = configured("Height")
        if (w !== undefined && h !== undefined && parseFloat(w) <= TAVOStyle.screenWidth / TAVOStyle.baseScale
                && parseFloat(h) <= TAVOStyle.screenHeight / TAVOStyle.baseScale) {
            mainWindow.width = parseFloat(w)
            mainWindow.height = parseFloat(h)
        } else {
            mainWindow.width = TAVOStyle.screenWidth * TAVOStyle.windowsScale * 0.75
            mainWindow.height = TAVOStyle.screenHeight * TAVOStyle.windowsScale * 0.75
        }
        var px = configured("X"), py = configured("Y")
        if (px !== undefined && py !== undefined && parseFloat(px) < TAVOStyle.screenWidth
                && parseFloat(py) < TAVOStyle.screenHeight) {
            mainWindow.x = parseFloat(px)
            mainWindow.y = parseFloat(py)
        }
        leftToolBox.changeOptionTo(leftToolBox.pointerOption, "white")
        leftToolBox.updateWeightPaintIcon()
        bottomPanel.resetTimeline()
        var font = configured("Font")
        if (font !== undefined)
            TAVOStyle.fontFamily = font
        firstTimeRenderTimer.restart()
        mainMenu.checkForUpdateOnStartup.checked = invoke("GetConfig", "CheckForUpdateOnStartup") !== "0"
        var penLayout = configured("PenTabletButtonLayout")
        if (penLayout !== undefined) {
            mainMenu.olderLayout.checked = penLayout !== "0"
            TAVOStyle.olderButtonLayout = penLayout !== "0"
        }
        if (mainMenu.checkForUpdateOnStartup.checked)
            checkUpdate(0)
        var tips = invoke("GetConfig", "DoNotShowStartupTips")
        if (tips === "NULL" || tips === "0")
            startupTips.visible = true
        invoke("clearSelections")
        applicationInitialized = true
        mainWindow.showNormal()
        invoke("hideSplashScreen")
        invoke("computeShaderDialog")
        var argument = invoke("GetArgumentFileName")
        if (argument !== "") {
            var extension = argument.substring(argument.lastIndexOf(".") + 1)
            if (extension === "fbx" || extension === "Fbx" || extension === "FBX") {
                importDialog.fileName = argument
                importFunc()
            } else if (extension === "pwz" || extension === "Pwz" || extension === "PWZ") {
                invoke("openFile", argument)
            }
            invoke("SetArgumentFileName", "")
        }
        TAVOStyle.keyboardHandler = keyboardHandler
        TAVOStyle.openGLMouseArea = glMouseArea
        rightSettings.setAllPanelExpand(false)
        invoke("ReInitUndoRedo")
        invoke("ExpandAllTree")
    }

    // The window stores its moved-to geometry once it has stopped moving (the next mouse event).
    onXChanged: prevWinX = x
    onYChanged: prevWinY = y
    onWidthChanged: prevWinW = width
    onHeightChanged: prevWinH = height
    Connections {
        target: MouseEventSpy
        function onMouseEventDetected() {
            var pending = [["prevWinX", "x", "X"], ["prevWinY", "y", "Y"], ["prevWinW", "width", "Width"], ["prevWinH", "height", "Height"]]
            for (var i = 0; i < pending.length; ++i) {
                var p = pending[i]
                if (mainWindow[p[0]] === mainWindow[p[1]]) {
                    if (mainWindow.renderInitialized)
                        invoke("SetConfig", p[2], Math.round(mainWindow[p[1]]).toString())
                    mainWindow[p[0]] = -1
                }
            }
            openGLViewport.t = 1
        }
    }

    menuBar: Menus {
        id: mainMenu
        centralObject: mainCentral
        mainWin: mainWindow
        helpToolBox: helpBox
        aboutToolBox: aboutBox
        leftTools: leftToolBox
        fontPixelSize: TAVOStyle.fontPixelSize
        Component.onCompleted: openGLViewport.setMenuHeight(mainMenu.height)
        // The bar settles its height after it is created (fonts, scale): the viewport's origin in
        // the window counts it, or the picture sits off the mouse by the difference.
        onHeightChanged: {
            openGLViewport.setMenuHeight(mainMenu.height)
            if (mainWindow.applicationInitialized)
                openGLViewport.ViewPortResize()
        }
    }

    TAVOKeyboardHandler {
        id: keyboardHandler
        mainWin: mainWindow
        openglMouseArea: glMouseArea
        centralObject: mainCentral
        helpToolBox: helpBox
        leftTools: leftToolBox
        appMenu: mainMenu
        focus: true
    }

    LeftToolBox {
        id: leftToolBox
        centralObject: mainCentral
        keyboardHandler: keyboardHandler
        dockedParent: mainWindow.contentItem
        undockedParent: leftBoxWindow.contentItem
        leftBoxWindow: leftBoxWindow
        appInitialized: mainWindow.applicationInitialized
    }

    Rectangle {
        id: viewportRect
        color: "transparent"
        x: (!leftToolBox.unDocked && leftToolBox.visible) ? leftToolBox.width - 2 : 0
        y: 0
        height: bottomPanel.unDocked ? mainWindow.contentItem.height
                                     : mainWindow.contentItem.height - bottomPanel.height + bottomPanel.keyeditorButton.height + 2
        width: mainWindow.contentItem.width - x - ((!rightSettings.unDocked && rightSettings.visible) ? rightSettings.width - 2 : 0)
        onWidthChanged: if (mainWindow.applicationInitialized) openGLViewport.ViewPortResize()
        onHeightChanged: if (mainWindow.applicationInitialized) openGLViewport.ViewPortResize()

        Text {
            id: modeText
            z: 99
            width: parent.width
            y: parent.height - modeText.paintedHeight - insideText.paintedHeight - 0.0046 * TAVOStyle.screenHeight
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: "yellow"
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, 1.1 * TAVOStyle.fontPixelSize)
        }
        Text {
            id: insideText
            z: 99
            width: parent.width
            anchors.top: modeText.bottom
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: "white"
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        ViewPort {
            id: openGLViewport
            anchors.fill: parent
            Timer {
                id: twoFPSTimer
                interval: 50
                repeat: true
                running: true
                onTriggered: {
                    if (!mainWindow.dontdrawGLKeyEditor) {
                        bottomPanel.keyeditor.drawKeyEditor()
                        bottomPanel.overallTimeLine.drawtickEditor()
                    }
                    openGLViewport.requestFrameIfChanged()
                }
            }
        }
        Rectangle {
            id: selectionRect
            visible: false
            z: 98
            transformOrigin: Item.TopLeft
            border.width: 1
            border.color: TAVOStyle.selectColor
            color: Qt.rgba(TAVOStyle.selectColor.r, TAVOStyle.selectColor.g, TAVOStyle.selectColor.b, 0.2)
            property real x1: 0
            property real y1: 0
            property real x2: 0
            property real y2: 0
        }
        MouseArea {
            id: glMouseArea
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            property real pressX: 0
            property real pressY: 0
            property bool pressAndHeld: false
            property var toolBeforeHold: null
            onPressed: (mouse) => {
                mainWindow.dontdrawGLKeyEditor = true
                keyboardHandler.forceActiveFocus()
                pressX = mouse.x
                pressY = mouse.y
                if (mouse.button === Qt.LeftButton) {
                    if (mouse.modifiers & Qt.AltModifier)
                        mainWindow.invoke("setManipulateCamera", true)
                    mainWindow.invoke("setMouseLeftPressed")
                    var box = (mouse.modifiers & Qt.ShiftModifier) !== 0
                    if (box || imageOverlayToolBox.selectedRect) {
                        selectionRect.color = box ? Qt.rgba(TAVOStyle.selectColor.r, TAVOStyle.selectColor.g, TAVOStyle.selectColor.b, 0.2)
                                                  : "transparent"
                        selectionRect.x = mouse.x
                        selectionRect.y = mouse.y
                        selectionRect.width = 0
                        selectionRect.height = 0
                        selectionRect.visible = true
                    }
                } else if (mouse.button === Qt.MiddleButton) {
                    mainWindow.invoke("setMouseCenterPressed")
                } else if (mouse.button === Qt.RightButton) {
                    leftToolBox.changeCreateJointMode(false)
                    leftToolBox.changeCreateTransMode(false)
                    mainWindow.invoke("SetTransParentMode", "", false)
                    mainWindow.invoke("setMouseRightPressed")
                }
            }
            onPositionChanged: (mouse) => {
                mainWindow.dontdrawGLKeyEditor = selectionRect.visible
                mainWindow.invoke("setMouse", mouse.x, mouse.y)
                if (!selectionRect.visible)
                    return
                var dx = mouse.x - pressX, dy = mouse.y - pressY
                selectionRect.rotation = dx >= 0 ? (dy >= 0 ? 0 : -90) : (dy >= 0 ? 90 : -180)
                var horizontal = selectionRect.rotation === 0 || selectionRect.rotation === -180
                selectionRect.width = horizontal ? Math.abs(dx) : Math.abs(dy)
                selectionRect.height = horizontal ? Math.abs(dy) : Math.abs(dx)
                selectionRect.x1 = Math.min(pressX, mouse.x)
                selectionRect.y1 = Math.max(pressY, mouse.y)
                selectionRect.x2 = Math.max(pressX, mouse.x)
                selectionRect.y2 = Math.min(pressY, mouse.y)
                if (mouse.modifiers & Qt.ShiftModifier)
                    invoke("SetPickBox", selectionRect.x1, selectionRect.y1, selectionRect.x2, selectionRect.y2)
            }
            onPressAndHold: (mouse) => {
                if (Math.abs(mouse.x - pressX) >= TAVOStyle.pressAndHoldDeadZone || Math.abs(mouse.y - pressY) >= TAVOStyle.pressAndHoldDeadZone)
                    return
                var current = leftToolBox.mainRadioGroup.selected
                if (current !== leftToolBox.pointerOption && current !== leftToolBox.sketchOption)
                    return
                pressAndHeld = true
                toolBeforeHold = current
                mainWindow.invoke("setPressedAndHeld", true)
                leftToolBox.changeOptionTo(leftToolBox.moveOption, "white")
            }
            onReleased: (mouse) => {
                if (mouse.button === Qt.LeftButton) {
                    mainWindow.invoke("setMouseLeftReleased")
                    mainWindow.invoke("setManipulateCamera", false)
                    if (pressAndHeld) {
                        pressAndHeld = false
                        leftToolBox.changeOptionTo(toolBeforeHold, "white")
                        mainWindow.invoke("setPressedAndHeld", false)
                    }
                } else if (mouse.button === Qt.MiddleButton) {
                    mainWindow.invoke("setMouseCenterReleased")
                } else if (mouse.button === Qt.RightButton) {
                    mainWindow.invoke("setMouseRightReleased")
                }
                if (selectionRect.x1 !== 0 && selectionRect.y1 !== 0 && selectionRect.x2 !== 0 && selectionRect.y2 !== 0)
                    invoke("updateGUI", false)
                selectionRect.x1 = selectionRect.y1 = selectionRect.x2 = selectionRect.y2 = 0
                selectionRect.visible = false
                mainWindow.dontdrawGLKeyEditor = false
            }
            onDoubleClicked: mainWindow.invoke("doubleClicked")
            onWheel: (wheel) => mainWindow.invoke("setMouseWheel", wheel.angleDelta.y / 120)
            onEntered: invoke("enableCursor")
            onExited: invoke("disableCursor")
        }
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(TAVOStyle.selectColor.r, TAVOStyle.selectColor.g, TAVOStyle.selectColor.b, 0.02)
            visible: imageOverlayToolBox.showTransRect
        }
        ImageToolBox {
            id: imageOverlayToolBox
            anchors.fill: parent
            centralObject: mainCentral
            leftToolBoxIn: leftToolBox
        }
    }

    Timer {
        id: firstTimeRenderTimer
        interval: 100
        onTriggered: openGLViewport.t = 1
    }

    RightSettings {
        id: rightSettings
        centralObject: mainCentral
        leftToolBoxIn: leftToolBox
        bottomPanelIn: bottomPanel
        dockedParent: mainWindow.contentItem
        undockedParent: rightSetWindow.contentItem
        rightSetWindow: rightSetWindow
        treeViewUndockedParent: tavotreeViewWindow.contentItem
        treeViewWindow: tavotreeViewWindow
        onAnimationDialogRequested: mainWindow.showTransferAnimationDialog()
        x: mainWindow.contentItem.width - width
        height: mainWindow.contentItem.height - (bottomPanel.unDocked ? 0 : bottomPanel.height)
    }

    BottomPanel {
        id: bottomPanel
        centralObj: mainCentral
        mainWin: mainWindow
        keyboardHandlerIn: keyboardHandler
        width: mainWindow.contentItem.width
        anchors.bottom: parent.bottom
    }

    // Undock windows of the tree, the tool box and the settings column.
    Window {
        id: tavotreeViewWindow
        flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.Tool
        visible: false
        height: 0.7 * TAVOStyle.screenHeight
        width: 0.13197916666 * TAVOStyle.screenWidth
        color: TAVOStyle.unselectColorSolid
        Rectangle {
            id: treeTitle
            width: 80 * bottomPanel.overallTimeLine.givenHeight / 130
            height: 20 * bottomPanel.overallTimeLine.givenHeight / 130
            color: TAVOStyle.selectColor
            z: 10
            Text {
                anchors.centerIn: parent
                text: "Tree View"
                color: TAVOStyle.textColor
                font.family: TAVOStyle.fontFamily
                font.pixelSize: Math.max(1, TAVOStyle.fontPixelSizeSmall)
            }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton
                property point start
                onPressed: (mouse) => start = Qt.point(mouse.x, mouse.y)
                onPositionChanged: (mouse) => {
                    tavotreeViewWindow.x += mouse.x - start.x
                    tavotreeViewWindow.y += mouse.y - start.y
                }
            }
        }
        Item {
            anchors.fill: parent
            Keys.forwardTo: [keyboardHandler]
        }
    }
    Window {
        id: leftBoxWindow
        flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.Tool
        visible: false
        color: "transparent"
        width: 0.04508333333 * TAVOStyle.screenWidth + 20 * bottomPanel.overallTimeLine.givenHeight / 130
               + (leftToolBox.anyMenuOpen ? 1.5 * 0.04508333333 * TAVOStyle.screenWidth : 0)
        height: leftToolBox.unDocked ? 0.7 * TAVOStyle.screenHeight
                                     : mainWindow.height - (bottomPanel.unDocked ? 0 : bottomPanel.height)
        Item {
            anchors.fill: parent
            Keys.forwardTo: [keyboardHandler]
        }
    }
    Window {
        id: rightSetWindow
        flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.Tool
        visible: false
        color: TAVOStyle.unselectColorSolid
        width: rightSettings.panelWidth + 20 * bottomPanel.overallTimeLine.givenHeight / 130
               + rightSettings.tabWidth
        height: rightSettings.unDocked ? 0.7 * TAVOStyle.screenHeight
                                       : mainWindow.height - (bottomPanel.unDocked ? 0 : bottomPanel.height)
        Item {
            anchors.fill: parent
            Keys.forwardTo: [keyboardHandler]
        }
    }

    // Dialogs.
    TAVOQuitDialog { id: quitDialog; objectName: "quitDialog"; centralObject: mainCentral; mainWin: mainWindow }
    TAVONewSceneDialog { id: newSceneDialog; centralObject: mainCentral; mainWin: mainWindow }
    TAVOTextDialog { id: savingDialog; text: "Saving..." }
    TAVOTextDialog { id: loadingDialog; text: "Loading..." }
    FeedBackDialog { id: feedbackDialog; centralObject: mainCentral }
    UpdateDialog { id: updateDialog; centralObject: mainCentral }
    ImportSettingsDialog { id: importDialog; centralObject: mainCentral }
    ExportSettingsDialog { id: exportDialog; centralObject: mainCentral }
    AnimationTransferDialog { id: animationTransferDialog; centralObj: mainCentral }
    AnimationStackDialog { id: animStackDialog; centralObject: mainCentral }
    StartupDialog { id: startupTips; centralObject: mainCentral; parent: mainWindow.contentItem }

    // Drag and drop of files onto the window.
    DropArea {
        anchors.fill: parent
        Keys.forwardTo: [keyboardHandler]
        onDropped: (drop) => {
            if (drop.hasUrls)
                mainWindow.dropFiles(drop.urls)
        }
    }

    // The busy overlay of background jobs.
    Rectangle {
        id: processingLayout
        visible: false
        z: 200
        anchors.fill: parent
        anchors.topMargin: parent.height / 2.5
        anchors.bottomMargin: parent.height / 2
        anchors.leftMargin: parent.width / 2.5
        anchors.rightMargin: parent.width / 2.5
        color: TAVOStyle.backgroundColor
        border.width: 3
        border.color: TAVOStyle.selectColor
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 6
            Text {
                id: busyText
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: "Processing..."
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: startupTips.tipTextColor
                font.family: TAVOStyle.fontFamily
                font.pixelSize: Math.max(1, 2 * TAVOStyle.fontPixelSize)
            }
            TAVOProgressBar {
                id: busyBar
                Layout.fillWidth: true
                Layout.preferredHeight: processingLayout.height * 0.15
            }
        }
    }

    // The keyboard shortcut overlay (F1).
    Rectangle {
        id: helpBox
        visible: false
        z: 150
        anchors.fill: parent
        anchors.leftMargin: parent.width / 10
        anchors.rightMargin: parent.width / 10
        anchors.topMargin: parent.height / 10
        anchors.bottomMargin: parent.height / 3.1
        color: Qt.rgba(0.7, 0.4, 0.4, 0.5)
        readonly property var lines: [
            "1. Import FBX file= Control+I", "2. New Scene= Control+N", "3. Undo= Control+Z", "4. Redo= Control+Y",
            "5. Selection= left mouse button", "6. Multiple Selection= Shift + left mouse button",
            "7. Rectangular Selection= Shift + left mouse drag", "8. Sketching= hold S and use left Mouse button",
            "9. Move Gizmo= W", "10. Rotate Gizmo= E", "11. Scale Gizmo= R", "12. No Gizmo= Q",
            "13. Move/Rotate using IK= simply drag the gizmo (hold CapsLock to keep Rotation Or Translation intact)",
            "14. Quickly Move in ScreenSpace = Press And hold left mouse button until sphere appears, then drag to move (works both for Sketching and Pointer)",
            "15. Move/Rotate using FK= Control + Move", "16. Toggle between Local/Global Gizmo= L",
            "17. Frame selected/all objects= A", "18. Delete Selected Object= Del", "19. Show Joint Trajectory = T",
            "20. Toggle Selected Visibility = X", "21. Increase Joint/Effector Participation= F",
            "22. Decrease Joint/Effector Participation= G", "23. Increase Joint Pinning= C", "24. Decrease Joint Pinning= V",
            "25. Clear Slections= ESC", "26. Camera Tilt= ALT + Left Mouse Button", "27. Camera Pan= Center Mouse Button",
            "28. Camera Zoom= Mouse Wheel", "29. Create Effector= Y", "30. Increase Effector Priority= U",
            "31. Decrease Effector Priority= I", "32. Create a Key On selection= K (no selection keys everything)",
            "33. Increase Joint/Bone Size= M", "34. Decrease Joint/Bone Size= N", "35. Load from Pwz file = Control+O",
            "36. Save to Pwz File= Control+S", "37. Reset selected/all Skeletons= Control+R",
            "38. Snap Camera to Closest= Space", "39. Rotate Camera Snapped= Arrow Keys",
            "40. Perform Mirroring on IK chain= Control + M", "41. Toggle Weight Paint Mode= D", "42. Toggle Joint Creation= J"]
        Text {
            id: helpTitle
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Keyboard Shortcuts = F1"
            color: "white"
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, 2.5 * TAVOStyle.fontPixelSize)
        }
        Row {
            anchors.top: helpTitle.bottom
            anchors.topMargin: 8
            x: 10
            width: parent.width - 20
            Repeater {
                model: [helpBox.lines.slice(0, 20), helpBox.lines.slice(20)]
                delegate: Text {
                    width: helpBox.width / 2 - 10
                    wrapMode: Text.WordWrap
                    text: modelData.join("\n")
                    color: "white"
                    font.family: TAVOStyle.fontFamily
                    font.pixelSize: Math.max(1, 1.5 * TAVOStyle.fontPixelSize)
                }
            }
        }
    }

    // The about overlay.
    Rectangle {
        id: aboutBox
        visible: false
        z: 150
        width: 0.45 * TAVOStyle.screenWidth
        height: 0.52 * TAVOStyle.screenHeight
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -height / 8
        color: Qt.rgba(0.5, 0.35, 0.35, 1.0)
        readonly property string ownerLine: "Copyright the Posewright developers."
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 16
            RowLayout {
                ImageButton {
                    Layout.preferredWidth: 0.06 * TAVOStyle.screenHeight
                    Layout.preferredHeight: 0.06 * TAVOStyle.screenHeight
                    imageFile: "qrc:/qml/Images/AppIconTrans.png"
                    onClicked: invoke("gotoURL", invoke("GetSiteAddress"))
                }
                Text {
                    text: "Posewright"
                    color: "#d1e3ff"
                    font.family: TAVOStyle.fontFamily
                    font.pixelSize: Math.max(1, 2.5 * TAVOStyle.fontPixelSize)
                }
            }
            Text {
                Layout.fillWidth: true
                Layout.fillHeight: true
                wrapMode: Text.WordWrap
                color: "white"
                font.family: TAVOStyle.fontFamily
                font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
                text: "Posewright, Version " + invoke("GetAppVersion") + ". "
                      + "Built with Qt, Eigen, assimp, spdlog, fmt, cereal, zlib, libdeflate, simdjson, CGAL, Bullet and libcurl, "
                      + "each under its own licence.\n\n" + aboutBox.ownerLine
            }
            // Bottom row: the makers' logo (to their web site) with the owner line, then the buttons.
            RowLayout {
                objectName: "aboutBottomRow"
                spacing: 10
                ImageButton {
                    objectName: "makerLogo"
                    Layout.preferredWidth: 0.05 * TAVOStyle.screenHeight
                    Layout.preferredHeight: 0.05 * TAVOStyle.screenHeight
                    imageFile: "qrc:/qml/Images/MakerLogoTrans.png"
                    toolTip: "Visit the makers' web site"
                    onClicked: invoke("gotoURL", invoke("GetSiteAddress"))
                }
                Text {
                    text: aboutBox.ownerLine
                    color: "white"
                    font.family: TAVOStyle.fontFamily
                    font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
                }
                Item { Layout.fillWidth: true }
                PushButton {
                    label: "View EULA"
                    fontPixelSize: TAVOStyle.fontPixelSize
                    onPushed: invoke("gotoURL", invoke("GetSiteAddress") + "/eula/")
                }
                PushButton {
                    label: "Close"
                    fontPixelSize: TAVOStyle.fontPixelSize
                    onPushed: aboutBox.visible = false
                }
            }
        }
    }

    // Closing is always refused: the quit dialog is the only way out (it waits for a running save).
    onClosing: (close) => {
        close.accepted = false
        quitDialog.visible = true
    }
}

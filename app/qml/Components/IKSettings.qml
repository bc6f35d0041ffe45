// The IK settings section: the posing solver, the OpenCL device, the iteration limit and the
// preferred-posture switch of the scene's one IK handler. It reads a handler's values and UUID only
// while the scene has exactly one, and sends nothing before it knows that UUID.
import QtQuick
import QtQuick.Layouts

Item {
    id: ikSection
    property var centralObject: null
    // The IK handler records of the interface data (attributes, OpenCLDevices, IsOpenCLPresent).
    property var sgIKHandlers: []
    property string handlerUUID: ""
    property bool openCLPresent: false
    property var openCLDevices: []
    property alias solverGroup: solverGroup
    property alias maxIterations: iterationsBox
    property alias useRefPos: refPosButton
    property alias deviceList: deviceBox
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
    function updateValues() {
        if (!sgIKHandlers || sgIKHandlers.length !== 1)
            return
        var handler = sgIKHandlers[0]
        handlerUUID = attrib(handler, "Self") || ""
        openCLPresent = handler.IsOpenCLPresent === true
        openCLDevices = handler.OpenCLDevices || []
        var type = attrib(handler, "IKSolverType")
        solverGroup.selected = type === 1 ? sequentialButton : (type === 3 ? openCLButton : multiCoreButton)
        var iterations = attrib(handler, "MaxIterations")
        iterationsBox.value = iterations === undefined ? 10 : iterations
        refPosButton.active = attrib(handler, "UseRefPos") === true
    }
    function updateAllValues() { updateValues() }
    function resetOptions() {}
    function propColorChange() {}
    function send(command, ...args) {
        if (centralObject && handlerUUID !== "")
            centralObject[command](...args, handlerUUID)
    }

    PushRadioGroup { id: solverGroup; selected: multiCoreButton }
    FaceLayer {
        id: faces
        origin: layout
    }
    ColumnLayout {
        id: layout
        width: parent.width
        // The section serves the single default handler: the list of handlers stays hidden.
        Text {
            visible: false
            text: "IKSolver(s)"
        }
        Text {
            text: "IK Solver Type"
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        RowLayout {
            PushRadioButton {
                id: sequentialButton
                faceLayer: faces
                visible: false
                Layout.fillWidth: true
                text: "Seqential"; radioGroup: solverGroup; fontPixelSize: TAVOStyle.fontPixelSize
                onClicked: ikSection.send("setIKSolverType", text)
            }
            PushRadioButton {
                id: multiCoreButton
                faceLayer: faces
                Layout.fillWidth: true
                text: "MultiCore"; radioGroup: solverGroup; fontPixelSize: TAVOStyle.fontPixelSize
                onClicked: ikSection.send("setIKSolverType", text)
            }
            PushRadioButton {
                id: openCLButton
                faceLayer: faces
                Layout.fillWidth: true
                text: "OpenCL"; radioGroup: solverGroup; fontPixelSize: TAVOStyle.fontPixelSize
                disabled: !ikSection.openCLPresent
                onClicked: ikSection.send("setIKSolverType", text)
            }
        }
        Text {
            text: "OpenCL Device"
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        TAVOComboBox {
            id: deviceBox
            faceLayer: faces
            Layout.fillWidth: true
            model: ikSection.openCLDevices
            enabled: ikSection.openCLPresent
            // Only the user's pick switches the device; a new list shows its first entry.
            onActivated: (index) => {
                if (ikSection.centralObject)
                    ikSection.centralObject.SetOpenCLDevice(textAt(index))
            }
        }
        Text {
            text: "Max Iterations"
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        TAVOSpinBox {
            id: iterationsBox
            faceLayer: faces
            Layout.fillWidth: true
            value: 10
            fontPixelSize: TAVOStyle.fontPixelSize
            onValueModified: ikSection.send("setMaxIKIterations", value)
        }
        Text {
            text: "Use Preferred Posture"
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        CheckButton {
            id: refPosButton
            faceLayer: faces
            Layout.fillWidth: true
            label: active ? "Enabled" : "Disabled"
            fontPixelSize: TAVOStyle.fontPixelSize
            onToggled: ikSection.send("setUseRefPos", active)
        }
    }
}

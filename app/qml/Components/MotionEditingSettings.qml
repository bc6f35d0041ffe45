// The trajectory editing section: the trajectory solver of the first IK handler, the fitting error
// of new trajectories, show and hide, the list of trajectories and the type of the selected ones.
import QtQuick
import QtQuick.Layouts
import "CentralCall.js" as CentralCall

Item {
    id: motion
    property var centralObject: null
    // Node records of the interface data (attributes; an IK handler also IsOpenCLPresent).
    property var sgIKHandlers: []
    property var sgTrajectories: []
    property var sgAllSettingsNodes: []
    property string handlerUUID: ""
    property bool openCLPresent: false
    property var trajectoryNames: ["-"]
    property alias solverGroup: solverGroup
    property alias typeGroup: typeGroup
    property alias fittingSlider: fittingSlider
    property alias trajectoryList: trajectoryBox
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
        var handler = sgIKHandlers && sgIKHandlers.length > 0 ? sgIKHandlers[0] : null
        handlerUUID = handler ? (attrib(handler, "Self") || "") : ""
        openCLPresent = handler !== null && handler.IsOpenCLPresent === true
        solverGroup.selected = openCLPresent && attrib(handler, "PFIKSolverType") === 3 ? openCLButton : multiCoreButton
        var settings = sgAllSettingsNodes && sgAllSettingsNodes.length > 0 ? sgAllSettingsNodes[0] : null
        var threshold = attrib(settings, "FittingThres")
        fittingSlider.value = threshold === undefined ? 0.25 : threshold
        var names = []
        var count = sgTrajectories ? sgTrajectories.length : 0
        if (count > 1)
            names.push("*")
        for (var i = 0; i < count; ++i)
            names.push(attrib(sgTrajectories[i], "Name") || sgTrajectories[i].Name || "")
        trajectoryNames = count === 0 ? ["-"] : names
        trajectoryBox.currentIndex = 0
        var type = count === 1 ? attrib(sgTrajectories[0], "TrajEffType") : undefined
        typeGroup.selected = type === 2 ? transOnlyButton : transRotButton
    }
    function updateAllValues() { updateValues() }
    function resetOptions() {}
    function propColorChange() {}
    function call(command, ...args) {
        if (centralObject)
            CentralCall.invoke(centralObject, command, ...args)
    }

    PushRadioGroup { id: solverGroup; selected: multiCoreButton }
    PushRadioGroup { id: typeGroup; selected: transRotButton }
    ColumnLayout {
        id: layout
        width: parent.width
        Text {
            text: "Solver Type"
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        RowLayout {
            PushRadioButton {
                id: multiCoreButton
                Layout.fillWidth: true
                text: "MultiCore"; radioGroup: solverGroup; fontPixelSize: TAVOStyle.fontPixelSize
                onClicked: motion.call("setPFIKSolverType", text, motion.handlerUUID)
            }
            PushRadioButton {
                id: openCLButton
                Layout.fillWidth: true
                text: "OpenCL"; radioGroup: solverGroup; fontPixelSize: TAVOStyle.fontPixelSize
                disabled: !motion.openCLPresent
                onClicked: motion.call("setPFIKSolverType", text, motion.handlerUUID)
            }
        }
        Text {
            text: "Fitting Error"
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        TAVOSlider {
            id: fittingSlider
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(16, 2 * TAVOStyle.fontPixelSize)
            from: 0.0; to: 1.0; value: 0.25
            onPressedChanged: if (!pressed) motion.call("SetFittingThres", value)
        }
        RowLayout {
            PushButton {
                Layout.fillWidth: true
                label: "Show"; fontPixelSize: TAVOStyle.fontPixelSize
                onPushed: motion.call("ShowSelectedTrajectories")
            }
            PushButton {
                Layout.fillWidth: true
                label: "Hide"; fontPixelSize: TAVOStyle.fontPixelSize
                onPushed: motion.call("HideSelectedTrajectories")
            }
            PushButton {
                Layout.fillWidth: true
                label: "Hide All"; fontPixelSize: TAVOStyle.fontPixelSize
                onPushed: motion.call("HideAllTrajectories")
            }
        }
        Text {
            text: "Selected Trajectory"
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        TAVOComboBox {
            id: trajectoryBox
            Layout.fillWidth: true
            enabled: false
            model: motion.trajectoryNames
        }
        Text {
            text: "Trajectory type"
            color: TAVOStyle.textColor
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize)
        }
        RowLayout {
            PushRadioButton {
                id: transOnlyButton
                Layout.fillWidth: true
                text: "Trans Only"; radioGroup: typeGroup; fontPixelSize: TAVOStyle.fontPixelSize
                onClicked: motion.call("SetTrajectoryEffType", 0)
            }
            PushRadioButton {
                id: transRotButton
                Layout.fillWidth: true
                text: "Trans & Rot"; radioGroup: typeGroup; fontPixelSize: TAVOStyle.fontPixelSize
                onClicked: motion.call("SetTrajectoryEffType", 2)
            }
        }
    }
}

// A swatch button: a click runs the controller's colour dialog and takes the chosen colour.
import QtQuick
import QtQuick.Controls
import "CentralCall.js" as CentralCall

Button {
    id: root
    property color buttonColor: "white"
    property string toolTip: ""
    property bool showAlpha: true
    signal colorChanged()

    // An item lying where the button's parent lies, drawn before it: the face goes there (ControlFace).
    property Item faceLayer: null
    background: Rectangle {
        color: root.faceLayer ? "transparent" : root.buttonColor
        radius: TAVOStyle.radfac
    }
    ControlFace { control: root.background; faceLayer: root.faceLayer; radius: TAVOStyle.radfac; color: root.buttonColor }
    onClicked: {
        var central = TAVOStyle.centralObject
        if (!central)
            return
        var chosen = CentralCall.invoke(central, "ShowColDialog")
        if (chosen.r === 0 && chosen.g === 0 && chosen.b === 0 && chosen.a === 0)
            return
        root.buttonColor = chosen
        root.colorChanged()
    }
    ToolTip.visible: toolTip !== "" && hovered
    ToolTip.text: toolTip
    ToolTip.delay: 500
    ToolTip.timeout: 5000
}

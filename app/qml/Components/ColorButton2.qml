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

    background: Rectangle {
        color: root.buttonColor
        radius: TAVOStyle.radfac
    }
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

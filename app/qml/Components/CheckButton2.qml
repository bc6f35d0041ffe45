// A check mark with a label: the icon shows the state, a click toggles unless disabled.
import QtQuick
import QtQuick.Controls

Rectangle {
    id: root
    property string label: ""
    property bool active: false
    property bool disabled: false
    property color selectColor: TAVOStyle.selectColor
    property color unselectColor: TAVOStyle.unselectColor
    property color hoverColor: TAVOStyle.hoverColor
    property color textColor: TAVOStyle.textColor
    property color backgroundColor: TAVOStyle.backgroundColor
    property real fontPixelSize: 11
    property string fontName: TAVOStyle.fontFamily
    property bool useToolTip: false
    property string toolTip: ""
    property string activeIcon: "\uf058"
    property string deactiveIcon: "\uf111"
    signal toggled()

    function toggle() {
        active = !active
        toggled()
    }

    color: "transparent"
    radius: 1
    width: 149
    height: 30
    // What the icon and the label need, for layouts that size the button to it.
    implicitWidth: icon.implicitWidth + 4 + label.implicitWidth + 2
    Text {
        id: icon
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: root.active ? root.activeIcon : root.deactiveIcon
        font.family: TAVOStyle.faFontFamily
        font.pixelSize: Math.max(1, root.fontPixelSize + 6 * TAVOStyle.screenHeight / 1080)
        color: root.active ? root.selectColor : TAVOStyle.disabledColor
    }
    Text {
        id: label
        anchors.left: icon.right
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        textFormat: Text.StyledText
        font.family: root.fontName
        font.pixelSize: Math.max(1, root.fontPixelSize)
        color: root.disabled ? TAVOStyle.textDullColor : (area.containsMouse ? root.selectColor : root.textColor)
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: {
            if (!root.disabled)
                root.toggle()
        }
    }
    ToolTip.visible: useToolTip && toolTip !== "" && area.containsMouse
    ToolTip.text: toolTip
    ToolTip.delay: 500
    ToolTip.timeout: 5000
}

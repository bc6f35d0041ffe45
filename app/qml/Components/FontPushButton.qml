// An icon button drawn with an icon glyph (IconGlyph); optionally radio-grouped and with an option tray opened by
// holding it for 300 ms.
import QtQuick
import QtQuick.Controls

Rectangle {
    id: root
    property string iconUnicode: ""
    property color hoverColor: TAVOStyle.hoverColor
    property color unselectColor: TAVOStyle.unselectColor
    property color selectColor: TAVOStyle.selectColor
    property color disableColor: TAVOStyle.disabledColor
    property real fontPixelSize: 11
    property real screenWidth: TAVOStyle.screenWidth
    property real rotationAngle: 0
    property string fontName: TAVOStyle.faFontFamily
    property string toolTip: ""
    property var toolTips: []
    property real xoffset: 0
    property real yoffset: 0
    property var radioGroup: null
    property bool showTooltips: true
    property bool usePieMenu: false
    property var pieUnicodes: []
    property var funcSelected: null
    property int selectedOption: 0
    property string curUnicode: iconUnicode
    property bool active: false
    signal menuClicked()
    signal menuOpened()
    signal menuClosed()
    signal changingColor()
    signal clicked()

    color: "transparent"
    width: 30
    height: 30

    function restingColor() {
        return !enabled ? disableColor : (area.containsMouse ? hoverColor : selectColor)
    }
    onChangingColor: glyph.color = restingColor()
    onEnabledChanged: changingColor()

    IconGlyph {
        id: glyph
        x: root.xoffset
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: root.yoffset
        code: root.curUnicode
        fontFamily: root.fontName
        pixelSize: root.fontPixelSize * root.screenWidth / 1920
        color: root.restingColor()
        transform: Rotation {
            origin.x: root.width / 3.5
            origin.y: root.height / (4.7 * TAVOStyle.aspect)
            angle: root.rotationAngle
        }
    }
    Text {
        visible: root.usePieMenu
        x: root.width * 0.8
        y: root.height * 0.6
        text: "\uf0da"
        font.family: TAVOStyle.faFontFamily
        font.pixelSize: Math.max(1, root.height * 0.3)
        color: "orange"
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        pressAndHoldInterval: 300
        onEntered: glyph.color = root.enabled ? root.hoverColor : root.disableColor
        onExited: glyph.color = root.restingColor()
        onPressed: {
            glyph.color = "white"
            if (tray.visible) {
                tray.visible = false
                root.menuClosed()
            }
        }
        onReleased: glyph.color = root.restingColor()
        onPressAndHold: {
            if (root.usePieMenu && root.pieUnicodes.length > 0) {
                tray.visible = true
                root.menuOpened()
            }
        }
        onClicked: {
            if (tray.visible || !root.enabled)
                return
            root.clicked()
            if (root.radioGroup) {
                root.radioGroup.selected = root
                root.radioGroup.changed()
            }
        }
    }
    OptionTray {
        id: tray
        x: root.width
        cellSize: root.height
        glyphs: true
        fontName: root.fontName
        options: root.pieUnicodes
        tips: root.toolTips
        onChosen: (index) => {
            swapWith(root, "curUnicode", index)
            root.pieUnicodes = options
            visible = false
            root.menuClosed()
            root.menuClicked()
        }
    }
    ToolTip.visible: showTooltips && toolTip !== "" && area.containsMouse
    ToolTip.text: toolTip
    ToolTip.delay: 500
    ToolTip.timeout: 5000
}

// A picture button; optionally radio-grouped and with an option tray opened by holding it for 500 ms.
import QtQuick
import QtQuick.Controls

Rectangle {
    id: root
    property string imageFile: ""
    property color imagehoverColor: "transparent"
    property color imageunselectColor: "transparent"
    property color imageselectColor: "transparent"
    property bool usePieMenu: false
    property var pieImages: []
    property var funcSelected: null
    property int selectedOption: 0
    property string curImage: imageFile
    property real scaleimage: 1.0
    property real imageoffsetx: 3
    property real imageoffsety: 3
    property var radioGroup: null
    property string text: ""
    property string toolTip: ""
    property var toolTips: []
    property bool showTooltips: true
    property string fontName: TAVOStyle.fontFamily
    signal clicked()
    signal menuClicked()
    signal menuOpened()
    signal menuClosed()
    signal changingColor()

    color: (radioGroup && radioGroup.selected === root) ? imageselectColor
                                                          : (area.containsMouse ? imagehoverColor : imageunselectColor)
    radius: width / 5
    width: 40
    height: 40

    Image {
        x: root.imageoffsetx
        y: root.imageoffsety
        width: root.width * root.scaleimage
        height: root.height * root.scaleimage
        source: root.curImage
        sourceSize.width: TAVOStyle.sourceImageWidth
        sourceSize.height: TAVOStyle.sourceImageHeight
        smooth: true
        mipmap: true
        fillMode: Image.PreserveAspectFit
    }
    Text {
        visible: root.usePieMenu
        x: root.width * 0.8
        y: root.height * 0.75
        text: "\uf0da"
        font.family: TAVOStyle.faFontFamily
        font.pixelSize: Math.max(1, root.height * 0.25)
        color: "orange"
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        pressAndHoldInterval: 500
        onPressed: {
            if (tray.visible) {
                tray.visible = false
                root.menuClosed()
            }
        }
        onPressAndHold: {
            if (root.usePieMenu && root.pieImages.length > 0) {
                tray.visible = true
                root.menuOpened()
            }
        }
        onClicked: {
            if (tray.visible)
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
        glyphs: false
        options: root.pieImages
        tips: root.toolTips
        onChosen: (index) => {
            swapWith(root, "curImage", index)
            root.pieImages = options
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

// The kit's drop-down: selectedText follows the current index.
import QtQuick
import QtQuick.Controls

ComboBox {
    id: root
    property string selectedText: ""
    property alias selectedIndex: root.currentIndex
    property string fontfamily: TAVOStyle.fontFamily
    property real fontSize: TAVOStyle.fontPixelSize
    property bool useToolTip: false
    property string toolTip: ""
    property bool usehighlightColors: true
    property real popupheight: 0.23148148148 * TAVOStyle.screenHeight
    signal changed()

    font.family: fontfamily
    font.pixelSize: Math.max(1, fontSize)
    onCurrentIndexChanged: {
        if (model !== undefined && currentIndex >= 0) {
            selectedText = textAt(currentIndex)
            changed()
        }
    }
    Keys.onPressed: (event) => { if (TAVOStyle.handBackModifier(event, true)) event.accepted = true }

    delegate: ItemDelegate {
        width: root.width
        highlighted: root.highlightedIndex === index
        contentItem: Text {
            text: modelData
            color: TAVOStyle.textColor
            elide: Text.ElideRight
            font: root.font
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle { color: highlighted ? TAVOStyle.selectColor : TAVOStyle.hoverColor }
    }
    indicator: Text {
        x: root.width - width - 6
        anchors.verticalCenter: parent.verticalCenter
        text: "\uf0d7"
        font.family: TAVOStyle.faFontFamily
        font.pixelSize: Math.max(1, root.font.pixelSize)
        color: root.pressed ? TAVOStyle.selectColor : TAVOStyle.textColor
    }
    contentItem: Text {
        leftPadding: 6
        text: root.displayText
        font: root.font
        color: TAVOStyle.textColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    // An item lying where the box's parent lies, drawn before it: the face goes there (ControlFace).
    property Item faceLayer: null
    readonly property color faceColor: (usehighlightColors && activeFocus) ? TAVOStyle.selectColor
                                                                          : (hovered ? TAVOStyle.hoverColor : TAVOStyle.unselectColor)
    readonly property real faceBorderWidth: (usehighlightColors && activeFocus) ? TAVOStyle.selectionBorderWidth : 0
    ControlFace {
        control: root.background
        faceLayer: root.faceLayer
        radius: TAVOStyle.radfac
        color: root.faceColor
        border.color: TAVOStyle.selectionBorderColor
        border.width: root.faceBorderWidth
    }

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 40
        radius: TAVOStyle.radfac
        color: root.faceLayer ? "transparent" : root.faceColor
        border.color: TAVOStyle.selectionBorderColor
        border.width: root.faceLayer ? 0 : root.faceBorderWidth
        MouseArea {
            anchors.fill: parent
            onPressed: {
                root.forceActiveFocus()
                if (root.popup.visible)
                    root.popup.close()
                else
                    root.popup.open()
            }
        }
    }
    popup: Popup {
        y: root.height
        width: root.width
        implicitHeight: root.popupheight
        padding: 0
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: root.popup.visible ? root.delegateModel : null
            currentIndex: root.highlightedIndex
            ScrollIndicator.vertical: ScrollIndicator {}
        }
        background: Rectangle {
            color: Qt.rgba(TAVOStyle.unselectColor.r, TAVOStyle.unselectColor.g, TAVOStyle.unselectColor.b, 0.95)
        }
    }
    ToolTip.visible: useToolTip && toolTip !== "" && hovered
    ToolTip.text: toolTip
    ToolTip.delay: 500
    ToolTip.timeout: 5000
}

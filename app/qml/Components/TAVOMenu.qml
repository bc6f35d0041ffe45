// A menu of the menu bar in the style's colours: its width follows its widest item; checkable items
// show a check-circle glyph when checkGlyphs is set.
import QtQuick
import QtQuick.Controls

Menu {
    id: menu
    property real minPadding: 10
    property bool checkGlyphs: false
    property real menuFontSize: TAVOStyle.fontPixelSize
    // The tallest item's height plus twice the padding (the bar's height, read by the window).
    property real itemsHeight: 0

    function fitSize() {
        var widest = 0, tallest = 0, padding = minPadding
        for (var i = 0; i < count; ++i) {
            var entry = itemAt(i)
            if (!entry)
                continue
            widest = Math.max(widest, entry.implicitWidth)
            tallest = Math.max(tallest, entry.implicitHeight)
            padding = Math.max(padding, entry.padding)
        }
        width = widest + 2 * padding
        itemsHeight = tallest + 2 * padding
    }
    Component.onCompleted: fitSize()

    delegate: MenuItem {
        id: entry
        implicitHeight: menu.menuFontSize * 2
        indicator: Text {
            visible: menu.checkGlyphs && entry.checkable
            x: 4
            anchors.verticalCenter: parent.verticalCenter
            width: visible ? entry.height / 2 : 0
            text: entry.checked ? "\uf058" : "\uf111"
            color: entry.checked ? TAVOStyle.selectColor : TAVOStyle.disabledColor
            font.family: TAVOStyle.faFontFamily
            font.pixelSize: Math.max(1, menu.menuFontSize)
        }
        contentItem: Text {
            leftPadding: (menu.checkGlyphs && entry.checkable) ? entry.height / 2 + 6 : 0
            text: entry.text
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, menu.menuFontSize)
            color: (menu.checkGlyphs && !entry.enabled) ? TAVOStyle.disabledColor : TAVOStyle.textColor
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            color: entry.highlighted ? TAVOStyle.selectColor : TAVOStyle.backgroundColorSolid
        }
    }
    background: Rectangle {
        implicitWidth: 150
        color: TAVOStyle.backgroundColorSolid
    }
}

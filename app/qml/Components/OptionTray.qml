// The option tray of ImageButton and FontPushButton: one cell per option to the right of the button.
// Choosing cell i swaps that cell's option with the button's current one, so the button then shows
// and performs the chosen option. The owner's funcSelected is a list: entry 0 is the current option's
// function, entry i + 1 that of cell i.
import QtQuick

Rectangle {
    id: tray
    property var options: []          // picture URLs or glyphs
    property var tips: []
    property bool glyphs: true
    property string fontName: TAVOStyle.faFontFamily
    property real cellSize: 30
    // Called with the chosen index; the owner swaps and closes.
    signal chosen(int index)

    objectName: "optionTray"
    visible: false
    color: TAVOStyle.backgroundColor
    radius: TAVOStyle.radfac
    width: options.length * cellSize
    height: cellSize
    z: 100

    Row {
        Repeater {
            model: tray.options.length
            delegate: Item {
                width: tray.cellSize
                height: tray.cellSize
                Text {
                    visible: tray.glyphs
                    anchors.centerIn: parent
                    text: tray.glyphs ? tray.options[index] : ""
                    font.family: tray.fontName
                    font.pixelSize: Math.max(1, tray.cellSize * 0.6)
                    color: cellArea.containsMouse ? "white" : "orange"
                }
                Image {
                    visible: !tray.glyphs
                    anchors.fill: parent
                    source: tray.glyphs ? "" : tray.options[index]
                    sourceSize.width: TAVOStyle.sourceImageWidth
                    sourceSize.height: TAVOStyle.sourceImageHeight
                    smooth: true
                    mipmap: true
                }
                MouseArea {
                    id: cellArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: tray.chosen(index)
                }
            }
        }
    }

    // Swaps cell index with the current option held in owner.<currentName>, owner.toolTip and
    // owner.funcSelected[0]. Lists are replaced so that bindings see the change.
    function swapWith(owner, currentName, index) {
        var opts = options.slice()
        var t = tips.slice()
        var previous = owner[currentName]
        owner[currentName] = opts[index]
        opts[index] = previous
        if (index < t.length) {
            var previousTip = owner.toolTip
            owner.toolTip = t[index]
            t[index] = previousTip
        }
        if (owner.funcSelected && index + 1 < owner.funcSelected.length) {
            var f = owner.funcSelected.slice()
            var previousFunc = f[0]
            f[0] = f[index + 1]
            f[index + 1] = previousFunc
            owner.funcSelected = f
        }
        options = opts
        tips = t
        owner.selectedOption = index
    }
}

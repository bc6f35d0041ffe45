// One icon: a glyph of the icon font, or our own drawing (OwnGlyphs.js) for the code points that the
// installed font lacks. The code point stays what the caller names, so callers never need to know
// which of the two draws it.
import QtQuick
import "OwnGlyphs.js" as OwnGlyphs

Item {
    id: root
    property string code: ""
    property color color: TAVOStyle.textColor
    property real pixelSize: 12
    property string fontFamily: TAVOStyle.faFontFamily
    property bool bold: false
    readonly property var ownShape: code.length === 1 && OwnGlyphs.shapes[code] !== undefined ? OwnGlyphs.shapes[code] : null

    implicitWidth: ownShape ? pixelSize : fontGlyph.implicitWidth
    implicitHeight: ownShape ? pixelSize : fontGlyph.implicitHeight

    Text {
        id: fontGlyph
        anchors.centerIn: parent
        visible: !root.ownShape
        text: root.ownShape ? "" : root.code
        font.family: root.fontFamily
        font.bold: root.bold
        font.pixelSize: Math.max(1, root.pixelSize)
        color: root.color
    }
    Canvas {
        id: canvas
        visible: root.ownShape !== null
        anchors.centerIn: parent
        width: root.pixelSize
        height: root.pixelSize
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            if (!root.ownShape || width <= 0)
                return
            ctx.scale(width / 24, height / 24)
            ctx.strokeStyle = root.color
            ctx.fillStyle = root.color
            ctx.lineWidth = root.bold ? 2.6 : 2
            ctx.lineCap = "round"
            ctx.lineJoin = "round"
            if (root.ownShape.stroke !== "") {
                ctx.path = root.ownShape.stroke
                ctx.stroke()
            }
            if (root.ownShape.fill !== "") {
                ctx.beginPath()
                ctx.path = root.ownShape.fill
                ctx.fill()
            }
        }
    }
    onColorChanged: canvas.requestPaint()
    onOwnShapeChanged: canvas.requestPaint()
    onBoldChanged: canvas.requestPaint()
}

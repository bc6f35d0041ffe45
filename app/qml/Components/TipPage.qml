// One page of the start-up tips: a title over up to three columns, each a caption above its picture.
// A page with pictures but no captions shows them alone. The pictures are our own drawings
// (Images/src/*.svg, rendered with Qt's SVG reader to the PNG of the same name at 600 × 450).
import QtQuick

Rectangle {
    id: page
    property string title: ""
    property var captions: []
    property var images: []
    property color tipTextColor: TAVOStyle.selectColor
    readonly property int columns: Math.max(captions.length, images.length, 1)
    color: TAVOStyle.backgroundColor
    clip: true
    Text {
        id: titleText
        x: parent.width * 0.03
        y: parent.height * 0.04
        width: parent.width * 0.94
        elide: Text.ElideRight
        text: page.title
        color: page.tipTextColor
        font.family: TAVOStyle.fontFamily
        font.pixelSize: Math.max(1, 2.5 * TAVOStyle.fontPixelSize)
    }
    Row {
        id: columnsRow
        anchors.top: titleText.bottom
        anchors.topMargin: page.height * 0.04
        anchors.bottom: parent.bottom
        anchors.bottomMargin: page.height * 0.03
        width: page.width
        Repeater {
            model: page.columns
            delegate: Column {
                width: page.width / page.columns
                height: columnsRow.height
                spacing: page.height * 0.02
                Text {
                    id: caption
                    visible: text !== ""
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    text: index < page.captions.length ? page.captions[index] : ""
                    color: page.tipTextColor
                    font.family: TAVOStyle.fontFamily
                    font.pixelSize: Math.max(1, 1.5 * TAVOStyle.fontPixelSize)
                }
                Image {
                    width: parent.width
                    height: parent.height - (caption.visible ? caption.height + parent.spacing : 0)
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    mipmap: true
                    source: index < page.images.length ? "qrc:///qml/Images/" + page.images[index] : ""
                }
            }
        }
    }
}

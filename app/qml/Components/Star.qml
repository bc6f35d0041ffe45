// One star of the rating control: dim and small when off. Drawn with the icon font's star glyph.
import QtQuick

Item {
    id: star
    property bool on: false
    signal clicked()
    width: 24
    height: 24
    Text {
        x: star.on ? 1 : 6
        y: star.on ? 0 : 7
        text: "\uf005"
        font.family: TAVOStyle.faFontFamily
        font.pixelSize: 22
        color: "gold"
        opacity: star.on ? 1.0 : 0.4
        scale: star.on ? 1.0 : 0.5
        transformOrigin: Item.TopLeft
    }
    MouseArea {
        anchors.fill: parent
        onClicked: star.clicked()
    }
}

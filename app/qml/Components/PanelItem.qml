// A collapsible section: a title bar that expands and collapses the content below it.
import QtQuick

Item {
    id: root
    default property alias contentItem: container.data
    property real screenHeight: TAVOStyle.screenHeight
    property real screenWidth: TAVOStyle.screenWidth
    property string title: "panel"
    property color selectColor: TAVOStyle.selectColor
    property color unselectColor: TAVOStyle.unselectColor
    property color hoverColor: TAVOStyle.hoverColor
    property color textColor: TAVOStyle.textColor
    property color backgroundColor: TAVOStyle.backgroundColor
    property bool expanded: true
    property real fontPixelSize: 11
    property real contentHeight: 0
    property real ypos: 0
    readonly property real barHeight: visible ? 0.02777777777 * screenHeight : 0
    property real myHeight: barHeight + (expanded ? container.height : 0)
    signal changingColor()
    // The Flickable that scrolls the column this panel lies in (the column at the top of its content).
    // What lies wholly outside the part of the column it shows is not drawn (its opacity is 0: it keeps
    // its state, its focus and its place), so that frames do not draw the panels scrolled away.
    property Flickable view: null
    readonly property real viewTop: view ? view.contentY - y : -Infinity
    readonly property real viewBottom: view ? viewTop + view.height : Infinity
    function shows(part) { return part.y + part.height > viewTop && part.y < viewBottom }

    width: 200
    height: myHeight

    function toggle() {
        expanded = !expanded
        myHeight = expanded ? bar.height + container.height : bar.height
    }
    // Content whose height follows what it shows (a page of another kind) keeps the section open or
    // closed when it changes.
    property bool keepsStateOnResize: false
    onContentHeightChanged: {
        container.height = contentHeight
        if (keepsStateOnResize)
            myHeight = expanded ? bar.height + container.height : bar.height
        else
            toggle()
    }

    Rectangle {
        id: bar
        opacity: root.shows(bar) ? 1 : 0
        width: root.width
        height: root.barHeight
        radius: TAVOStyle.radfac
        color: !root.enabled ? TAVOStyle.disabledColor
             : (root.expanded ? root.selectColor : (barArea.containsMouse ? root.hoverColor : root.unselectColor))
        Text {
            anchors.left: parent.left
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            font.bold: true
            font.family: TAVOStyle.fontFamily
            font.pixelSize: Math.max(1, root.fontPixelSize)
            color: root.textColor
        }
        IconGlyph {
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            code: "\ue868"
            fontFamily: TAVOStyle.productFontFamily
            pixelSize: root.fontPixelSize
            color: root.textColor
            rotation: root.expanded ? 180 : 0
        }
        MouseArea {
            id: barArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: root.toggle()
        }
    }
    Rectangle {
        id: container
        y: bar.height
        width: root.width
        height: root.contentHeight
        clip: true
        visible: root.expanded
        opacity: root.shows(container) ? 1 : 0
        color: Qt.rgba(Math.max(0, root.hoverColor.r - 0.2), Math.max(0, root.hoverColor.g - 0.2),
                       Math.max(0, root.hoverColor.b - 0.2), 0.2)
    }
}

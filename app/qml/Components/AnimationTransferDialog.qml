// Placeholder of the animation transfer dialog until the retargeting interface lands.
import QtQuick
import QtQuick.Window

Window {
    property var centralObject: null
    property real progress: 0
    title: "Animation Transfer"
    visible: false
    color: TAVOStyle.backgroundColorSolid
}

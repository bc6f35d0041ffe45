// Placeholder of the animation stack dialog until the animation editing interface lands.
import QtQuick
import QtQuick.Window

Window {
    property var centralObject: null
    property var sgScenes: []
    property var sgAnimStacks: []
    title: "Animation Stacks"
    visible: false
    color: TAVOStyle.backgroundColorSolid
}

// Placeholder of the tool box until the posing and rigging interface lands: the members the main
// window and the keyboard handler use, doing nothing.
import QtQuick

Item {
    id: root
    property bool ikfkmode: false
    property bool unDocked: false
    property bool anyMenuOpen: false
    property color imageSelectColor: "white"
    property var mainRadioGroup: PushRadioGroup {}
    property Item pointerOption: Item {}
    property Item moveOption: Item {}
    property Item rotateOption: Item {}
    property Item scaleOption: Item {}
    property Item sketchOption: Item {}
    property alias lefttoolbox: root
    property var centralObject: null
    property var dockedParent: null
    property var undockedParent: null
    property var leftBoxWindow: null
    property var keyboardHandler: null
    property var rightSettings: null
    property var bottomPanel: null

    width: 0
    visible: false

    function changeIKFKMode(val) { ikfkmode = val }
    function changeWeightPaintMode(val) {}
    function changeOptionTo(option, colour) { mainRadioGroup.selected = option }
    function updateWeightPaintIcon() {}
    function changeCreateJointMode(val) {}
    function changeCreateTransMode(val) {}
    function changeGizmoLock(val) {}
    function propColorChange() {}
}

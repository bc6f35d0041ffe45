// Placeholder of the key editor until the animation editing interface lands.
import QtQuick

Item {
    property var centralObject: null
    property var sgAllAnimStacks: []
    function drawKeyEditor() {}
    function rePaint() {}
    function updateLabels() {}
    function updateInterpType() {}
    function keyEditorReset() {}
}

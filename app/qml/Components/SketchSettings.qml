// Placeholder of a settings panel whose interface lands with its own subsystem: it shows nothing.
import QtQuick

Item {
    property var centralObject: null
    function updateValues() {}
    function updateAllValues() {}
    function resetOptions() {}
    function propColorChange() {}
}

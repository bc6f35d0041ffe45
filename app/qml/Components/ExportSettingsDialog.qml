// Placeholder of the export dialog until the export interface lands.
import QtQuick
import QtQuick.Window

Window {
    property var centralObject: null
    property real exportProgress: 0
    property string exportProgressText: ""
    title: "Export"
    visible: false
    color: TAVOStyle.backgroundColorSolid
}

// Placeholder of the import dialog until the import interface lands.
import QtQuick
import QtQuick.Window

Window {
    property var centralObject: null
    property real progress: 0
    property string progressText: ""
    property string fileName: ""
    title: "Import"
    visible: false
    color: TAVOStyle.backgroundColorSolid
}

// Placeholder of the image overlay tool box until the posing and rigging interface lands.
import QtQuick

Item {
    property bool selectedRect: false
    property bool showTransRect: false
    property var sgImageOverlays: []
    property int sgIOLength: 0
    visible: false
}

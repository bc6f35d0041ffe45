// Where the kit controls under `origin` draw their faces (ControlFace). It lies exactly where `origin`
// lies: declare it in origin's parent, just before origin.
import QtQuick

Item {
    property Item origin: null
    x: origin ? origin.x : 0
    y: origin ? origin.y : 0
}

// The group of PushRadioButtons (and radio-grouped icon buttons): which one is selected.
import QtQuick

QtObject {
    property var selected: null
    signal changed()
}

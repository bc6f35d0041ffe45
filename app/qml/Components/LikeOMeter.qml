// Five stars rated 0 to 4: a star is on while rating is at least its own, so rating + 1 show.
import QtQuick

Row {
    id: meter
    property int rating: 2
    Repeater {
        model: 5
        delegate: Star {
            on: meter.rating >= index
            onClicked: meter.rating = index
        }
    }
}

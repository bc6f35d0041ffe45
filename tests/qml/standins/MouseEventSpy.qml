// A stand-in for the mouse event spy singleton: the tests emit its signal.
pragma Singleton
import QtQuick

QtObject {
    signal mouseEventDetected()
    signal mouseReleased()
}

// A stand-in for the logger: the tests emit signal2log themselves.
import QtQuick

QtObject {
    signal signal2log(string msg, bool flash)
}

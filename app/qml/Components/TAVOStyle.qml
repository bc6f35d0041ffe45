// The colours, fonts and scale factors of the whole interface. Start-up and the settings panels write
// them; everything derived from selectColor or screenHeight follows through bindings.
pragma Singleton
import QtQuick
import QtQuick.Window

QtObject {
    property real baseScale: 0.9
    property real overallScale: baseScale * 1.0
    property real windowsScale: 1.0
    property real screenWidth: Screen.width * overallScale
    property real screenHeight: Screen.height * overallScale
    property string fontFamily: "MS Shell Dlg 2"
    property string faFontFamily: "MS Shell Dlg 2"
    property string productFontFamily: "MS Shell Dlg 2"
    property int fontSize: 12
    property real fontPixelSize: fontSize * screenHeight / 1080
    property real fontPixelSizeSmall: 9 * screenHeight / 1080
    property int toolboxFontSize: 36
    property color selectColor: Qt.rgba(0.0, 0.7, 0.7, 0.7)
    property color unselectColor: Qt.rgba(0.1, 0.1, 0.1, 0.7)
    property color unselectColorSolid: Qt.rgba(0.178, 0.178, 0.178, 1.0)
    property color disabledColor: Qt.rgba(0.4, 0.4, 0.4, 0.7)
    property color hoverColor: Qt.rgba(0.3 * selectColor.r, 0.3 * selectColor.g, 0.3 * selectColor.b, 0.7)
    property color textColor: "White"
    property color textDullColor: "gray"
    property color backgroundColor: Qt.rgba(0.2, 0.2, 0.2, 0.9)
    property color backgroundColorSolid: Qt.rgba(0.2, 0.2, 0.2, 1.0)
    property color backgroundColorTrans: Qt.rgba(0.2, 0.2, 0.2, 0.2)
    property color blackColor: Qt.rgba(0, 0, 0, 1)
    property real aspect: screenHeight / screenWidth
    property real radfac: 5.0 * overallScale
    property real selectionBorderWidth: 3 * screenHeight / 1080
    property color selectionBorderColor: Qt.rgba((1 - selectColor.r) * 2, 1 - selectColor.g, 1 - selectColor.b, 1.0)
    property real lineWidth: 4.0 * overallScale
    property int pressAndHoldDeadZone: 5
    property int sourceImageWidth: 128
    property int sourceImageHeight: 128
    property bool olderButtonLayout: false
    property var keyboardHandler: null
    property var openGLMouseArea: null
    // The controller whose colour dialog the colour buttons open (set by the main window).
    property var centralObject: null

    // The modifier hand-back of the text-entry controls: Alt, Control and (where allowed) Shift go to
    // the global keyboard handler so that viewport commands keep working while a field has the focus.
    // True when the key was handed back.
    function handBackModifier(event, allowShift) {
        if (!keyboardHandler)
            return false
        if (event.key === Qt.Key_Alt)
            keyboardHandler.altkey = true
        else if (event.key === Qt.Key_Control)
            keyboardHandler.controlkey = true
        else if (allowShift && event.key === Qt.Key_Shift)
            keyboardHandler.shiftkey = true
        else
            return false
        keyboardHandler.forceActiveFocus()
        return true
    }
}

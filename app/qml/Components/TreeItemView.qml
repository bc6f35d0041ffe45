// One row of the scene tree: indentation, visibility button, expand arrow and the row's content.
// Rows of collapsed parents stay in the list with height 0.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "CentralCall.js" as CentralCall

ItemDelegate {
    id: delegateRoot
    // The row's roles (the list view hands them in).
    required property var model
    property Component item
    property Component arrow
    property int indentation: 15
    property var centralobj: null
    property color rowTextColor: TAVOStyle.textDullColor
    property color rowIconColor: TAVOStyle.textDullColor
    property alias visibleButton: visibleButton

    // Transforms, joints and meshes carry a Visible attribute.
    function hasVisibleAttrib(type) {
        return type === 2 || type === 3 || type === 19
    }
    function getVisibleIcon(val) {
        return val ? "\uf06e" : "\uf070"
    }
    function toggleExpansion() {
        if (model.hasChildren)
            model.isExpanded = !model.isExpanded
    }
    function toggleSelection() {
        if (centralobj)
            CentralCall.invoke(centralobj, "SetBoxSelected", [model.SGuuid], !model.isSelected)
    }
    function refresh() {
        rowTextColor = model.isSelected ? TAVOStyle.textColor : TAVOStyle.textDullColor
        rowIconColor = rowTextColor
        visibleButton.selectColor = model.IsVisible ? TAVOStyle.selectColor : TAVOStyle.disabledColor
        visibleButton.changingColor()
    }

    implicitHeight: 0.00925925925 * TAVOStyle.screenHeight * 1.5
    height: model.hidden ? 0 : implicitHeight
    Behavior on height { NumberAnimation { duration: 66 } }
    width: ListView.view ? ListView.view.width : implicitWidth
    clip: true
    padding: 0
    background: Item {}
    Component.onCompleted: refresh()

    Connections {
        target: delegateRoot.centralobj
        ignoreUnknownSignals: true
        function onUpdateGUI(updateOnly) { delegateRoot.refresh() }
    }

    contentItem: RowLayout {
        spacing: 0
        Item {
            Layout.preferredWidth: model.indentation * delegateRoot.indentation
            Layout.fillHeight: true
        }
        FontPushButton {
            id: visibleButton
            Layout.preferredWidth: delegateRoot.implicitHeight
            Layout.preferredHeight: delegateRoot.implicitHeight
            visible: delegateRoot.hasVisibleAttrib(model.SGtype)
            enabled: model.ParentVisible === true
            active: model.IsVisible === true
            iconUnicode: delegateRoot.getVisibleIcon(model.IsVisible)
            fontPixelSize: 0.9 * TAVOStyle.fontPixelSize * 1920 / Math.max(1, TAVOStyle.screenWidth)
            fontName: TAVOStyle.faFontFamily
            toolTip: "Toggle Visible"
            disableColor: TAVOStyle.blackColor
            onClicked: if (delegateRoot.centralobj) CentralCall.invoke(delegateRoot.centralobj, "ToggleShowHide", model.SGuuid)
        }
        Loader {
            Layout.fillHeight: true
            Layout.preferredWidth: item ? item.implicitWidth : 0
            sourceComponent: delegateRoot.arrow
            property var rowModel: model
            MouseArea {
                anchors.fill: parent
                onClicked: delegateRoot.toggleExpansion()
            }
        }
        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: delegateRoot.item
            property var rowModel: model
            property color textColor: delegateRoot.rowTextColor
            property color iconColor: delegateRoot.rowIconColor
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton
                hoverEnabled: true
                onEntered: {
                    delegateRoot.rowTextColor = model.isSelected ? TAVOStyle.textColor : TAVOStyle.selectColor
                    delegateRoot.rowIconColor = model.isSelected ? delegateRoot.rowTextColor : "yellow"
                }
                onExited: {
                    delegateRoot.rowTextColor = model.isSelected ? TAVOStyle.textColor : TAVOStyle.textDullColor
                    delegateRoot.rowIconColor = delegateRoot.rowTextColor
                }
                onClicked: {
                    if (TAVOStyle.keyboardHandler)
                        TAVOStyle.keyboardHandler.forceActiveFocus()
                    delegateRoot.toggleSelection()
                    delegateRoot.refresh()
                }
                onDoubleClicked: delegateRoot.toggleExpansion()
            }
        }
    }
    onDoubleClicked: toggleExpansion()
}

// Every QML file of the interface loads and builds without a warning.
import QtQuick
import QtTest
import TAVOCentral 1.0

Item {
    id: root
    width: 800
    height: 600

    TAVOCentral { id: recorder }
    // What a file needs from its user to be built (a tree row's roles).
    readonly property var initialProperties: ({
        "TreeItemView.qml": { model: { display: "Hips", indentation: 1, hasChildren: true, isExpanded: true, hidden: false,
                                        isSelected: false, SGuuid: "u1", SGtype: 3, IsAnimated: false, IsVisible: true,
                                        ParentVisible: true } }
    })

    TestCase {
        name: "InterfaceFilesLoad"
        when: windowShown

        function test_every_file_loads_without_warnings_data() {
            return interfaceFiles.map(function(file) { return { tag: file.substring(file.lastIndexOf("/") + 1), file: file } })
        }
        function test_every_file_loads_without_warnings(data) {
            failOnWarning(/.*/)
            var component = Qt.createComponent(data.file)
            verify(component.status === Component.Ready, component.errorString())
            // The style singleton is not instantiated this way; the rest are.
            if (data.tag === "TAVOStyle.qml")
                return
            var object = component.createObject(root, initialProperties[data.tag] || {})
            verify(object !== null, data.tag)
            if (object.centralObject !== undefined)
                object.centralObject = recorder
            wait(50)
            object.destroy()
            wait(0)
        }
    }
}

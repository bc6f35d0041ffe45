// The object properties panel: the selected objects, the chosen one's name, translation, rotation and
// scale (local or world, as the main window's space switch says), and the page of its kind below the
// name. Typed values go to the controller's transform entry commands; nothing is sent for "*" or "-".
import QtQuick
import QtQuick.Layouts
import "CentralCall.js" as CentralCall

Item {
    id: objectPanel
    property var centralObject: null
    property var allSGObjects: []
    property string selectedUUID: ""
    property bool setUsingIK: false
    property int precision: 1000
    property alias objectList: objectList
    property alias nameField: nameField
    property alias pageLoader: pageLoader
    readonly property var transFields: [tx, ty, tz]
    readonly property var rotFields: [rx, ry, rz]
    readonly property var scaleFields: [sx, sy, sz]
    width: 250
    height: layout.implicitHeight

    // The page files by node kind; joints, meshes and nothing chosen show the joint page.
    readonly property var pageFiles: ({ 3: "JointSettingsObj.qml", 6: "IKEffectorSettingsObj.qml",
                                        10: "LightSettingsObj.qml", 2: "TransSettingsObj.qml",
                                        28: "RefPosSettingsObj.qml" })

    function attrib(node, name) {
        if (!node || !node.attributes)
            return undefined
        for (var i = 0; i < node.attributes.length; ++i)
            if (node.attributes[i].Name === name)
                return node.attributes[i].Value
        return undefined
    }
    function hasMany() { return allSGObjects && allSGObjects.length > 1 }
    function chosenRecord() {
        var i = objectList.currentIndex - (hasMany() ? 1 : 0)
        return allSGObjects && i >= 0 && i < allSGObjects.length && objectList.currentText !== "*" ? allSGObjects[i] : null
    }
    function shown(value) {
        return (Math.round(value * precision) / precision).toString()
    }
    function localSpace() {
        return centralObject !== null && centralObject.globallocalspace === true
    }
    function flatten(matrix) {
        var numbers = []
        for (var r = 0; matrix && r < matrix.length; ++r)
            for (var c = 0; c < matrix[r].length; ++c)
                numbers.push(matrix[r][c])
        return numbers
    }
    function show(fields, values) {
        for (var i = 0; i < 3; ++i)
            fields[i].text = values ? shown(values[i]) : "-"
    }
    function updateAllValues() {
        var names = []
        for (var i = 0; allSGObjects && i < allSGObjects.length; ++i)
            names.push(allSGObjects[i].Name)
        if (names.length > 1)
            names.unshift("*")
        if (names.length === 0)
            names = ["-"]
        objectList.model = names
        objectList.currentIndex = 0
        updateValues()
    }
    // A page of another kind replaces the one shown; the same kind keeps its page (and its FK or IK
    // choice).
    function loadPage(kind, enabled) {
        var file = pageFiles[kind] || "JointSettingsObj.qml"
        if (!pageLoader.item || pageLoader.file !== file) {
            pageLoader.file = file
            pageLoader.setSource(file, { centralObject: centralObject })
            setUsingIK = false
        }
        var page = pageLoader.item
        if (page && page.objSettings !== undefined) {
            page.objSettings = objectPanel
            page.disabled = !enabled
        }
    }
    function updateValues() {
        selectedUUID = ""
        loadPage(3, false)
        nameField.text = "-"
        var all = transFields.concat(rotFields).concat(scaleFields)
        for (var f = 0; f < all.length; ++f)
            all[f].enabled = true
        var record = chosenRecord()
        var t = null, r = null, s = null
        if (record) {
            selectedUUID = attrib(record, "Self") || ""
            nameField.text = attrib(record, "Name") !== undefined ? attrib(record, "Name") : record.Name
            var kind = record.Type
            if (kind === 3 || kind === 6 || kind === 10 || kind === 2 || kind === 28)
                loadPage(kind, true)
            if (kind === 28) {
                for (var g = 0; g < all.length; ++g)
                    all[g].enabled = false
            } else if (kind === 6) {
                t = [attrib(record, "TransGoalX"), attrib(record, "TransGoalY"), attrib(record, "TransGoalZ")]
                var goal = attrib(record, "RotGoal") || [0, 0, 0, 1]
                r = CentralCall.invoke(centralObject, "GetQuatToEuler", goal[0], goal[1], goal[2], goal[3])
            } else if (kind === 3 || kind === 2) {
                if (localSpace()) {
                    t = [attrib(record, "TransX"), attrib(record, "TransY"), attrib(record, "TransZ")]
                    var q = attrib(record, "Rotation") || [0, 0, 0, 1]
                    r = CentralCall.invoke(centralObject, "GetQuatToEuler", q[0], q[1], q[2], q[3])
                    s = [attrib(record, "ScaleX"), attrib(record, "ScaleY"), attrib(record, "ScaleZ")]
                } else {
                    var d = CentralCall.invoke(centralObject, "GetMat4x4Decompose", flatten(attrib(record, "WorldTransform")))
                    if (d) {
                        r = [d[0], d[1], d[2]]
                        s = [d[3], d[4], d[5]]
                        t = [d[6], d[7], d[8]]
                    }
                }
            } else if (kind === 10 || kind === 19) {
                var w = CentralCall.invoke(centralObject, "GetMat4x4Decompose", flatten(attrib(record, "WorldTransform")))
                if (w) {
                    r = [w[0], w[1], w[2]]
                    t = [w[6], w[7], w[8]]
                    if (kind === 19)
                        s = [w[3], w[4], w[5]]
                }
            }
        }
        show(transFields, t)
        show(rotFields, r)
        show(scaleFields, s)
        for (var k = 0; k < 3; ++k)
            if (scaleFields[k].text === "-")
                scaleFields[k].enabled = false
        var page = pageLoader.item
        if (record && page) {
            page.selectedUUID = selectedUUID
            // The light page knows only its UUID.
            if (page.allSGObjects !== undefined) {
                page.allSGObjects = allSGObjects
                page.currentIndex = objectList.currentIndex
            }
            if (page.updateValues)
                page.updateValues()
        }
    }
    // The row's three numbers, or null when the chosen entry is no object or a field holds no number.
    function rowValues(fields) {
        if (!chosenRecord() || selectedUUID === "")
            return null
        var values = []
        for (var i = 0; i < 3; ++i) {
            var text = fields[i].text.trim()
            var v = parseFloat(text)
            if (text === "" || text === "-" || isNaN(v) || !isFinite(Number(text)))
                return null
            values.push(v)
        }
        return values
    }
    function sendRow(command, fields) {
        var v = rowValues(fields)
        if (!v)
            return
        if (localSpace())
            CentralCall.invoke(centralObject, command, v[0], v[1], v[2], selectedUUID, false)
        else
            CentralCall.invoke(centralObject, command, v[0], v[1], v[2], selectedUUID, true, setUsingIK)
    }
    function setTransValues() { sendRow("SetTransValues", transFields) }
    function setRotValues() { sendRow("SetRotValues", rotFields) }
    function setScaleValues(axis) {
        var v = rowValues(scaleFields)
        if (v)
            CentralCall.invoke(centralObject, "SetScaleValues", v[0], v[1], v[2], axis, selectedUUID, !localSpace())
    }

    ColumnLayout {
        id: layout
        width: parent.width
        RowLayout {
            Layout.fillWidth: true
            Text { text: "Object(s):"; color: TAVOStyle.textColor; font.family: TAVOStyle.fontFamily; font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize) }
            TAVOComboBox {
                id: objectList
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                model: ["-"]
                onActivated: objectPanel.updateValues()
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Text { text: "Name"; color: TAVOStyle.textColor; font.family: TAVOStyle.fontFamily; font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize) }
            TAVOTextField {
                id: nameField
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "-"
                onAccepted: if (objectPanel.chosenRecord() && objectPanel.selectedUUID !== "")
                                CentralCall.invoke(objectPanel.centralObject, "SetObjectName", objectPanel.selectedUUID, text)
            }
        }
        // The page keeps its own height: a Loader given a height would squeeze the page to it.
        Item {
            id: pageArea
            Layout.fillWidth: true
            Layout.preferredHeight: pageLoader.item ? pageLoader.item.height : 0
            Loader {
                id: pageLoader
                property string file: ""
                width: pageArea.width
            }
        }
        Text { text: "Trans"; color: TAVOStyle.textColor; font.family: TAVOStyle.fontFamily; font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize) }
        RowLayout {
            Layout.fillWidth: true
            TAVOLabelTextField { id: tx; label: "X"; text: "-"; textPercentage: 0.25; Layout.fillWidth: true; Layout.preferredWidth: 1; fontPixelSize: TAVOStyle.fontPixelSize; onAccepted: objectPanel.setTransValues() }
            TAVOLabelTextField { id: ty; label: "Y"; text: "-"; textPercentage: 0.25; Layout.fillWidth: true; Layout.preferredWidth: 1; fontPixelSize: TAVOStyle.fontPixelSize; onAccepted: objectPanel.setTransValues() }
            TAVOLabelTextField { id: tz; label: "Z"; text: "-"; textPercentage: 0.25; Layout.fillWidth: true; Layout.preferredWidth: 1; fontPixelSize: TAVOStyle.fontPixelSize; onAccepted: objectPanel.setTransValues() }
        }
        Text { text: "Rotate"; color: TAVOStyle.textColor; font.family: TAVOStyle.fontFamily; font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize) }
        RowLayout {
            Layout.fillWidth: true
            TAVOLabelTextField { id: rx; label: "X"; text: "-"; textPercentage: 0.25; Layout.fillWidth: true; Layout.preferredWidth: 1; fontPixelSize: TAVOStyle.fontPixelSize; onAccepted: objectPanel.setRotValues() }
            TAVOLabelTextField { id: ry; label: "Y"; text: "-"; textPercentage: 0.25; Layout.fillWidth: true; Layout.preferredWidth: 1; fontPixelSize: TAVOStyle.fontPixelSize; onAccepted: objectPanel.setRotValues() }
            TAVOLabelTextField { id: rz; label: "Z"; text: "-"; textPercentage: 0.25; Layout.fillWidth: true; Layout.preferredWidth: 1; fontPixelSize: TAVOStyle.fontPixelSize; onAccepted: objectPanel.setRotValues() }
        }
        Text { text: "Scale"; color: TAVOStyle.textColor; font.family: TAVOStyle.fontFamily; font.pixelSize: Math.max(1, TAVOStyle.fontPixelSize) }
        RowLayout {
            Layout.fillWidth: true
            TAVOLabelTextField { id: sx; label: "X"; text: "-"; textPercentage: 0.25; Layout.fillWidth: true; Layout.preferredWidth: 1; fontPixelSize: TAVOStyle.fontPixelSize; onAccepted: objectPanel.setScaleValues(0) }
            TAVOLabelTextField { id: sy; label: "Y"; text: "-"; textPercentage: 0.25; Layout.fillWidth: true; Layout.preferredWidth: 1; fontPixelSize: TAVOStyle.fontPixelSize; onAccepted: objectPanel.setScaleValues(1) }
            TAVOLabelTextField { id: sz; label: "Z"; text: "-"; textPercentage: 0.25; Layout.fillWidth: true; Layout.preferredWidth: 1; fontPixelSize: TAVOStyle.fontPixelSize; onAccepted: objectPanel.setScaleValues(2) }
        }
    }
}

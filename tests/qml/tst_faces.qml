// Kit controls that draw their faces in a face layer give the picture they give with their faces on
// themselves: nested in rows and columns at fractional places, under an item of their own opacity, in
// every state that recolours a face (pressed, active, selected, focused, disabled, highlighted), with a
// control hidden, and after the controls move.
import QtQuick
import QtTest
import TAVOCentral 1.0
import "qrc:/qml/Components"

Item {
    id: root
    width: 900
    height: 400

    TAVOCentral { id: recorder }

    // The same controls twice: drawn on themselves (layered false) and through a face layer.
    component Panel: Item {
        id: panel
        property bool layered: false
        readonly property Item faces: panel.layered ? layer : null
        property alias push: push
        property alias check: check
        property alias radio: radio
        property alias field: field
        property alias box: box
        property alias slider: slider
        property alias colour: colour
        property alias swatch: swatch
        property alias ghosts: ghosts
        property alias spin: spin
        property alias shifted: shifted
        property alias firstRow: firstRow
        width: 880
        height: 180

        PushRadioGroup { id: group; selected: radio }
        FaceLayer {
            id: layer
            origin: column
        }
        Column {
            id: column
            x: 3.25
            y: 2.5
            spacing: 4.5
            Row {
                id: firstRow
                spacing: 3.5
                PushButton { id: push; faceLayer: panel.faces; width: 70.5; height: 26; label: "Push" }
                CheckButton { id: check; faceLayer: panel.faces; width: 80; height: 26; label: "Check" }
                PushRadioButton { id: radio; faceLayer: panel.faces; width: 60; height: 26; text: "Radio"; radioGroup: group }
                TAVOTextField { id: field; faceLayer: panel.faces; width: 60; height: 26; text: "12.5"; z: 1 }
                TAVOComboBox { id: box; faceLayer: panel.faces; width: 110; height: 26; model: ["One", "Two"] }
                TAVOSlider { id: slider; faceLayer: panel.faces; width: 120; height: 26; from: 0; to: 1; value: 0.3 }
            }
            Item {
                id: shifted
                x: 10.75
                width: 600
                height: 70
                opacity: 0.6
                Row {
                    y: 1.5
                    spacing: 2
                    ColorButton { id: colour; faceLayer: panel.faces; width: 120; height: 26; label: "Colour"; selectedColor: "blue" }
                    ColorButton2 { id: swatch; faceLayer: panel.faces; width: 50; height: 26; buttonColor: "orange" }
                    TAVOTriButton { id: ghosts; faceLayer: panel.faces; centralObject: recorder; width: 300; height: 26 }
                    TAVOSpinBox { id: spin; faceLayer: panel.faces; width: 110; height: 26 }
                }
            }
        }
    }

    Panel { id: plain; x: 10; y: 10 }
    Panel { id: layered; x: 10; y: 200; layered: true }

    TestCase {
        name: "ControlFaces"
        when: windowShown

        function init() {
            TAVOStyle.centralObject = recorder
        }
        // Each picture may be taken after its own preparation (one item has the focus at a time).
        function samePictures(message, beforePlain, beforeLayered) {
            if (beforePlain)
                beforePlain()
            wait(50)
            var a = grabImage(plain)
            if (beforeLayered)
                beforeLayered()
            wait(50)
            var b = grabImage(layered)
            verify(a.width === b.width && a.height === b.height, message)
            var differing = 0
            for (var y = 0; y < a.height; ++y)
                for (var x = 0; x < a.width; ++x)
                    if (a.pixel(x, y) !== b.pixel(x, y))
                        ++differing
            compare(differing, 0, message + ": pixels that differ")
        }
        function both(change) {
            change(plain)
            change(layered)
        }

        function test_layered_faces_draw_the_same_picture() {
            // A layer must have been used at all: the layered controls draw no face of their own.
            compare(layered.push.color.a, 0)
            verify(plain.push.color.a > 0)
            samePictures("at rest")
            both(function(p) { p.push.pressedState = true; p.check.active = true; p.ghosts.active = true; p.ghosts.modebool = true })
            samePictures("pressed, active, ghosts on")
            both(function(p) { p.radio.radioGroup.selected = null; p.push.disabled = true; p.slider.value = 0.8; p.colour.faceColor = TAVOStyle.hoverColor; p.swatch.buttonColor = "green" })
            samePictures("deselected, disabled, slider moved, colours changed")
            samePictures("a focused field", function() { plain.field.forceActiveFocus() }, function() { layered.field.forceActiveFocus() })
            root.forceActiveFocus()
            both(function(p) { p.check.visible = false })
            samePictures("a control hidden")
            both(function(p) { p.firstRow.spacing = 9 })
            samePictures("the row spaced wider")
            both(function(p) { p.shifted.x = 40.25 })
            samePictures("the second row moved")
            both(function(p) { p.shifted.opacity = 0.3 })
            samePictures("the second row more transparent")
        }
    }
}

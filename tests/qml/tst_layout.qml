// What the user sees is whole: the settings column's rows fit its width at every GUI scale the
// slider allows, the icons the interface names have a drawing, and the tips show their pictures.
import QtQuick
import QtQuick.Window
import QtTest
import TAVOCentral 1.0
import "qrc:/qml/Components"

Item {
    id: root
    width: 1600
    height: 1000

    TAVOCentral { id: recorder }
    Component { id: rightComponent; RightSettings { height: 900 } }
    Component { id: glyphComponent; IconGlyph { pixelSize: 48; color: "white" } }
    Component { id: tipsComponent; StartupDialog {} }

    // Visible items under item whose box, or whose unelided single-line text, reaches outside
    // [0, width] of frame; each as "name: left..right".
    function overflowing(item, frame, found) {
        for (var i = 0; i < item.children.length; ++i) {
            var child = item.children[i]
            if (!child.visible || child.width <= 0 || child.height <= 0 || child.opacity === 0)
                continue
            // Both corners, so that a turned item (a chevron) is measured where it is drawn.
            var a = child.mapToItem(frame, 0, 0).x
            var b = child.mapToItem(frame, child.width, child.height).x
            var left = Math.min(a, b)
            var right = Math.max(a, b)
            if (child.contentWidth !== undefined && child.elide === Text.ElideNone
                    && child.wrapMode === Text.NoWrap && child.text !== undefined) {
                // A text wider than its box spills out by its alignment.
                var spill = Math.max(0, child.contentWidth - child.width)
                if (child.horizontalAlignment === Text.AlignHCenter) {
                    left -= spill / 2
                    right += spill / 2
                } else if (child.horizontalAlignment === Text.AlignRight) {
                    left -= spill
                } else {
                    right += spill
                }
            }
            if (left < -0.5 || right > frame.width + 0.5)
                found.push((child.text !== undefined ? "'" + child.text + "'" : String(child))
                           + ": " + left.toFixed(1) + ".." + right.toFixed(1) + " of " + frame.width.toFixed(1))
            overflowing(child, frame, found)
        }
        return found
    }

    TestCase {
        name: "Layout"
        when: windowShown

        function cleanup() {
            TAVOStyle.overallScale = TAVOStyle.baseScale
            TAVOStyle.screenWidth = Qt.binding(function() { return Screen.width * TAVOStyle.overallScale })
            TAVOStyle.screenHeight = Qt.binding(function() { return Screen.height * TAVOStyle.overallScale })
        }

        // The slider's ends, the start-up default and the two scales people use, on wide screens of
        // two shapes (the test platform's own screen is a small 4:3 one).
        function test_settings_rows_fit_the_column_data() {
            var rows = []
            var screens = [[1920, 1080], [1366, 768], [1920, 1200]]
            for (var s = 0; s < screens.length; ++s)
                [0.5, 1.0, 1.15, 1.2, 2.0].forEach(function(scale) {
                    rows.push({ tag: screens[s][0] + "x" + screens[s][1] + " scale " + scale, scale: scale,
                                screenWidth: screens[s][0], screenHeight: screens[s][1] })
                })
            return rows
        }
        function test_settings_rows_fit_the_column(data) {
            TAVOStyle.screenWidth = Qt.binding(function() { return data.screenWidth * TAVOStyle.overallScale })
            TAVOStyle.screenHeight = Qt.binding(function() { return data.screenHeight * TAVOStyle.overallScale })
            TAVOStyle.faFontFamily = "FontAwesome"
            TAVOStyle.productFontFamily = "FontAwesome"
            var right = createTemporaryObject(rightComponent, root, { centralObject: recorder })
            right.guiSettings.guiScaleSlider.value = data.scale
            compare(TAVOStyle.overallScale, TAVOStyle.baseScale * data.scale)
            right.setAllPanelExpand(true)
            wait(50)
            var panels = right.panels.children
            for (var i = 0; i < panels.length; ++i) {
                if (panels[i].title === undefined || !panels[i].visible)
                    continue
                var found = overflowing(panels[i], panels[i], [])
                compare(found.length, 0, panels[i].title + ": " + found.join("; "))
            }
        }

        // The code points the tree, the panels and the dock buttons name: each has a glyph in the
        // icon font or our own drawing, and the drawing paints in the glyph's colour.
        function test_named_icons_are_drawn_data() {
            var codes = ["\uf0e8", "\uf0b2", "\ue81a", "\uf54c", "\ue85a", "\ue81d", "\uf553", "\uf436", "\uf55b",
                         "\ue80e", "\ue83c", "\ue862", "\uf5fd", "\uf61f", "\uf140", "\ue868", "\uf3c5", "\uf06e",
                         "\uf070", "\uf0d7", "\uf0da", "\uf055", "\uf056", "\uf058", "\uf111", "\uf146", "\uf0fe",
                         "\uf0a8", "\uf0a9", "\uf362"]
            return codes.map(function(code) { return { tag: "U+" + code.charCodeAt(0).toString(16).toUpperCase(), code: code } })
        }
        function test_named_icons_are_drawn(data) {
            var glyph = createTemporaryObject(glyphComponent, root, { code: data.code, fontFamily: "FontAwesome" })
            verify(glyph.ownShape !== null || recorder.fontHasGlyph("FontAwesome", data.code), "neither the font nor our drawings have it")
            if (glyph.ownShape === null)
                return
            wait(50)
            var image = grabImage(glyph)
            var painted = 0
            for (var y = 0; y < image.height; y += 2)
                for (var x = 0; x < image.width; x += 2)
                    if (image.pixel(x, y).r > 0.8)
                        ++painted
            verify(painted > 10, "only " + painted + " painted samples")
        }

        // Each tips page shows one loaded picture per column.
        function test_tip_pages_show_their_pictures() {
            var tips = createTemporaryObject(tipsComponent, root, { centralObject: recorder })
            tips.visible = true
            var expected = [3, 1, 3, 3]
            compare(tips.pages.count, expected.length)
            for (var p = 0; p < tips.pages.count; ++p) {
                tips.pages.currentIndex = p
                var images = []
                var collect = function(item) {
                    for (var i = 0; i < item.children.length; ++i) {
                        var child = item.children[i]
                        if (child.fillMode !== undefined && child.status !== undefined && child.visible)
                            images.push(child)
                        collect(child)
                    }
                }
                collect(tips.pages.itemAt(p))
                compare(images.length, expected[p], "page " + p)
                for (var k = 0; k < images.length; ++k) {
                    tryCompare(images[k], "status", Image.Ready, 5000, String(images[k].source))
                    verify(images[k].paintedWidth > 20 && images[k].paintedHeight > 20, String(images[k].source))
                }
            }
        }
    }
}

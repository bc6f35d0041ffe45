// A kit control's face drawn in a face layer (FaceLayer) instead of on the control: the faces of a
// panel or a row then all come before its labels, and Qt Quick draws the labels together instead of
// one face and one label at a time. The picture is the same. The control keeps its place, its input
// and its state; the face follows its place (the offsets from the control up to the layer's origin),
// its size, its visibility and its opacity. Without a layer it is nowhere.
import QtQuick

Rectangle {
    property Item control: null
    property Item faceLayer: control ? control.faceLayer : null
    parent: faceLayer
    x: {
        var offset = 0
        for (var item = control; faceLayer && item && item !== faceLayer.origin; item = item.parent)
            offset += item.x
        return offset
    }
    y: {
        var offset = 0
        for (var item = control; faceLayer && item && item !== faceLayer.origin; item = item.parent)
            offset += item.y
        return offset
    }
    // A control's face comes after the faces of the controls that hold it, as it did on the controls.
    z: {
        var depth = 0
        for (var item = control; faceLayer && item && item !== faceLayer.origin; item = item.parent)
            ++depth
        return depth
    }
    opacity: {
        var product = 1
        for (var item = control; faceLayer && item && item !== faceLayer.origin; item = item.parent)
            product *= item.opacity
        return product
    }
    width: control ? control.width : 0
    height: control ? control.height : 0
    visible: control !== null && control.visible
}

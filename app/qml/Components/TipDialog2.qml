import QtQuick

TipPage {
    title: "Limb Sketching and Sketch Editing..."
    captions: ["Select the Sketch Tool", "Start the sketch from a Joint", "Edit Control Points / Tangents"]
    images: ["Tip2A.png", "Tip2B.png", "Tip2C.png"]
}

import QtQuick

TipPage {
    title: "Getting Started..."
    captions: ["Import Character with bones", "Create / Edit Animations", "Export to file, use anywhere"]
    images: ["Step1Trans.png", "Step2Trans.png", "Step3Trans.png"]
}

import QtQuick

TipPage {
    title: "Inverse Kinematics Basics..."
    captions: ["Inc (F) / Dec (G) Joint Participation", "Move using Gizmos or press and hold", "Lock / Unlock Degrees of Freedom"]
    images: ["Tip3A.png", "Tip3B.png", "Tip3C.png"]
}

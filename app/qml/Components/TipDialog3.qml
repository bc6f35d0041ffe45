import QtQuick

TipPage {
    title: "Inverse Kinematics Basics..."
    captions: ["Inc (F) / Dec (G) Joint Participation", "Move using Gizmos or press and hold", "Lock / Unlock Degrees of Freedom"]
}

#pragma once
// SGCamStore: one remembered view (eye, centre, up) of one camera node, kept beside a drawn sketch so
// that the sketch and the view it was drawn from can be restored together. While StoredSplineUpdated
// is true every evaluation copies the camera's view into CamEye, CamCenter and CamUp.
// Callers hold GlobalSceneMutex.
#include "scenegraph/core/SGBaseNode.h"

namespace TAVO::SG {

class SGCamStore : public SGBaseNode {
public:
    explicit SGCamStore(std::shared_ptr<Base::BaseNode> object);

    int GetType() override; // always 17, whatever the wrapped object is
    void Compute() override {}
    void ReadInputs() override;
    void WriteOutputs() override {}

    // Writes the stored view back into the camera node's Eye, Center and Up (a zero vector leaves its
    // attribute alone) and marks them dirty. False, and nothing changed, when no view is stored or the
    // camera node is gone.
    bool RestoreCameraView();
};

} // namespace TAVO::SG

#pragma once
// SGCamera: the node of one viewport camera. Eye, Center and Up place the view; the navigation
// inputs (TiltX/TiltY orbit and PanX/PanY pan relative to the stashed view, Zoom steps from the current
// one) act only when marked dirty, so a clean value asks for nothing. The projection is rebuilt when any
// of Fov, Aspect, Znear, Zfar or UseOrtho is dirty. Outputs: the two matrices and the resulting view.
// Runs on the thread that pulls it (normally the render thread) under GlobalSceneMutex.
#include "scenegraph/core/SGBaseNode.h"

namespace TAVO::SceneObj {
class Camera;
}

namespace TAVO::SG {

class SGCamera : public SGBaseNode {
public:
    explicit SGCamera(std::shared_ptr<Base::BaseNode> object);

    int GetType() override; // the wrapped object's type, 9
    void Compute() override {}
    void ReadInputs() override;
    void WriteOutputs() override;

    // Takes the camera's current view as the new Eye, Center and Up and as the stashed view, zeroes
    // the navigation inputs and evaluates the node. Called when a camera move ends.
    void CaptureView();

private:
    SceneObj::Camera* GetCamera() const;
};

} // namespace TAVO::SG

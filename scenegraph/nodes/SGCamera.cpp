/*
 * Drives a Camera object from node attributes and publishes the matrices and view that result.
 * ReadInputs applies the dirty inputs in a fixed order: placement, stash, tilt and pan, zoom, then
 * projection; WriteOutputs reads the camera back. Navigation changes the camera but not the Eye,
 * Center and Up inputs, so these lag behind until CaptureView copies the camera's view into them.
 */
#include "scenegraph/nodes/SGCamera.h"

#include "scenegraph/core/ObjectModelBridge.h"

#include "core/objectmodel/camera/Camera.h"

#include <spdlog/spdlog.h>

namespace TAVO::SG {

using SceneObj::Camera;

namespace {
// Reads the attribute and tells whether it was dirty before the read; a missing one leaves the value.
template <class T>
bool ReadNoting(const SGBaseNode& node, const char* name, T& value)
{
    const auto* attribute = node.GetAttributeAs<T>(name);
    // The flag has to be taken before ValueOf, because reading an attribute can bring it up to
    // date and the request would be lost.
    const bool dirty = attribute && attribute->IsDirty();
    value = node.ValueOf<T>(name, value);
    return dirty;
}
} // namespace

SGCamera::SGCamera(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    Camera defaults("");
    Camera* camera = GetCamera();
    // Object itself is not replaced by the defaults, so GetCamera keeps returning null later:
    // inputs are still read, but nothing is applied and the outputs hold their first values.
    if (!camera) {
        spdlog::critical("SGCamera made around an object that is no camera; it shows the default view");
        camera = &defaults;
    }
    AddVec3Attribute("Eye", Input, FromInputs, true, camera->GetEye());
    AddVec3Attribute("Center", Input, FromInputs, true, camera->GetTarget());
    AddVec3Attribute("Up", Input, FromInputs, true, camera->GetUp());
    AddDoubleAttribute("Fov", Input, FromInputs, false, camera->GetFieldOfView());
    AddDoubleAttribute("Aspect", Input, FromInputs, false, camera->GetAspect());
    AddDoubleAttribute("Znear", Input, FromInputs, false, camera->GetNear());
    AddDoubleAttribute("Zfar", Input, FromInputs, false, camera->GetFar());
    AddDoubleAttribute("TiltX", Input, FromInputs, true, 0.0);
    AddDoubleAttribute("TiltY", Input, FromInputs, true, 0.0);
    AddDoubleAttribute("PanX", Input, FromInputs, true, 0.0);
    AddDoubleAttribute("PanY", Input, FromInputs, true, 0.0);
    AddDoubleAttribute("Zoom", Input, FromInputs, true, 0.0);
    AddBoolAttribute("StashCurrentView", Input, FromInputs, true, false);
    AddBoolAttribute("UseOrtho", Input, FromInputs, true, camera->IsOrthographic());
    AddStringAttribute("Parent", Input, FromInputs, true, "");
    AddMat4x4Attribute("ProjectionMatrixOut", Output, FromInputs, false, camera->GetProjectionMatrix());
    AddMat4x4Attribute("ModelViewMatrixOut", Output, FromInputs, false, camera->GetViewMatrix());
    AddVec3Attribute("EyeOut", Output, FromInputs, false, camera->GetEye());
    AddVec3Attribute("CenterOut", Output, FromInputs, false, camera->GetTarget());
    AddVec3Attribute("UpOut", Output, FromInputs, false, camera->GetUp());
}

Camera* SGCamera::GetCamera() const
{
    return dynamic_cast<Camera*>(Object.get());
}

int SGCamera::GetType()
{
    return ObjectModel::TypeOf(Object.get());
}

void SGCamera::ReadInputs()
{
    Camera* camera = GetCamera();
    Math::Vec3 eye, center, up;
    const bool eyeDirty = ReadNoting(*this, "Eye", eye);
    const bool centerDirty = ReadNoting(*this, "Center", center);
    const bool upDirty = ReadNoting(*this, "Up", up);
    // One dirty vector is enough, and LookAt gets all three; the clean ones were read as well and
    // pass on their current values.
    if (camera && (eyeDirty || centerDirty || upDirty))
        camera->LookAt(eye, center, up);

    double tiltX = 0.0, tiltY = 0.0, panX = 0.0, panY = 0.0, zoom = 0.0;
    const bool tiltXDirty = ReadNoting(*this, "TiltX", tiltX);
    const bool tiltYDirty = ReadNoting(*this, "TiltY", tiltY);
    const bool panXDirty = ReadNoting(*this, "PanX", panX);
    const bool panYDirty = ReadNoting(*this, "PanY", panY);
    const bool zoomDirty = ReadNoting(*this, "Zoom", zoom);

    bool stash = false;
    // Stashing comes after LookAt and before Tilt and Pan, so a view placed in this same
    // evaluation becomes the base they work from. The read stands first in the condition so that
    // it happens even without a camera.
    if (ReadNoting(*this, "StashCurrentView", stash) && stash && camera)
        camera->StashCurrentView();
    // Both amounts are passed even if one is clean: with TiltX newly set to 5 and TiltY still 10,
    // the call is Tilt(5, 10), as both count from the stashed view.
    if (camera && (tiltXDirty || tiltYDirty))
        camera->Tilt(tiltX, tiltY);
    if (camera && (panXDirty || panYDirty))
        camera->Pan(panX, panY);
    if (camera && zoomDirty)
        camera->Zoom(zoom);

    double fov = 0.0, aspect = 0.0, zNear = 0.0, zFar = 0.0;
    bool ortho = false;
    bool projectionDirty = ReadNoting(*this, "Fov", fov);
    // ReadNoting must stay left of the ||. With the operands swapped, a dirty Fov would skip this
    // read, and aspect would reach the camera as 0.0.
    projectionDirty = ReadNoting(*this, "Aspect", aspect) || projectionDirty;
    projectionDirty = ReadNoting(*this, "Znear", zNear) || projectionDirty;
    projectionDirty = ReadNoting(*this, "Zfar", zFar) || projectionDirty;
    projectionDirty = ReadNoting(*this, "UseOrtho", ortho) || projectionDirty;
    if (camera && projectionDirty) {
        // The orthographic call takes no field of view, so in that mode a dirty Fov only repeats
        // the call with the same aspect and depth range.
        if (ortho)
            camera->SetOrthographic(aspect, zNear, zFar);
        else
            camera->SetPerspective(fov, aspect, zNear, zFar);
        camera->SetOrthographicFlag(ortho);
    }
    (void)ValueOf<std::string>("Parent");
}

void SGCamera::WriteOutputs()
{
    Camera* camera = GetCamera();
    if (!camera)
        return;
    SetValueOf("ProjectionMatrixOut", camera->GetProjectionMatrix());
    SetValueOf("ModelViewMatrixOut", camera->GetViewMatrix());
    SetValueOf("EyeOut", camera->GetEye());
    SetValueOf("CenterOut", camera->GetTarget());
    SetValueOf("UpOut", camera->GetUp());
}

void SGCamera::CaptureView()
{
    Camera* camera = GetCamera();
    if (!camera)
        return;
    // These are the camera's own values, which already include the tilt, pan and zoom applied so
    // far.
    SetValueOf("Eye", camera->GetEye());
    SetValueOf("Center", camera->GetTarget());
    SetValueOf("Up", camera->GetUp());
    // ReadInputs stashes only when this input is both dirty and true. It may still be true from an
    // earlier capture, so the value alone would not be enough.
    if (SetValueOf("StashCurrentView", true))
        GetAttribute("StashCurrentView")->MarkDirty();
    // The captured view already contains these amounts. A TiltX left at 10 could be applied a
    // second time, now on top of the newly stashed view.
    for (const char* name : {"TiltX", "TiltY", "PanX", "PanY", "Zoom"})
        SetValueOf(name, 0.0);
    // Reading ForceUpdate evaluates the node now, so the stash is taken before the caller goes on.
    if (auto* force = GetAttributeAs<bool>("ForceUpdate"))
        (void)force->GetValue();
}

} // namespace TAVO::SG

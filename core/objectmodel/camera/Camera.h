#pragma once
// Viewing state of the 3D viewport: eye, centre and up, the perspective or orthographic
// projection, and the pick ray of the last mouse position. View and projection are in
// the column-vector form of OpenGL. Orbit, tilt, pan and zoom move the view; tilt and pan
// are absolute offsets from the stashed view, so a drag applies them from where it began.
#include "core/archive/ArchiveAccess.h"
#include "core/math/Mat4x4.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/base/BaseNode.h"

namespace TAVO::SceneObj {

class Camera : public Base::BaseNode {
public:
    explicit Camera(std::string name);
    Camera(); // archive loading only: a blank object that the load fills
    friend struct TAVO::Persist::Access; // archive bodies (core/archive)
    ~Camera() override;

    void LookAt(const Math::Vec3& eye, const Math::Vec3& center, const Math::Vec3& up);
    void SetPerspective(double fov, double aspect, double zNear, double zFar);
    // The window's half height is 40 x near x the eye-to-centre distance.
    void SetOrthographic(double aspect, double zNear, double zFar);
    void SetOrthographicBox(double left, double right, double bottom, double top, double zNear, double zFar);
    static Math::Mat4x4 OrthographicMatrix(double left, double right, double bottom, double top, double zNear, double zFar);
    void SetOrthographicFlag(bool ortho) { UseOrtho = ortho; }
    bool IsOrthographic() const { return UseOrtho; }

    void StashCurrentView();
    // Rotates the view about an axis through the centre (degrees).
    void Orbit(const Math::Vec3& axis, double angle);
    // From the stashed view: about world Y by tiltY, then about the new right axis by tiltX.
    void Tilt(double tiltX, double tiltY);
    // From the stashed view, by fractions of the eye-to-centre distance.
    void Pan(double panX, double panY);
    // Moves the eye toward the centre by zoom times the distance. The eye stops
    // kMinimumZoomDistance short of the centre, so the view can always zoom out again.
    void Zoom(double zoom);
    static constexpr double kMinimumZoomDistance = 1e-3;

    Math::Vec3 GetPickRayDirection(int x, int y, int width, int height) const;
    Math::Vec3 GetPickRayOrigin(int x, int y, int width, int height) const;
    void ComputePickRay(int x, int y, int width, int height);

    Math::Vec3 GetEye() const { return Eye; }
    Math::Vec3 GetTarget() const { return Center; }
    Math::Vec3 GetUp() const { return Up; }
    Math::Vec3 GetRightAxis() const { return RightAxis; }
    Math::Vec3 GetUpAxis() const { return UpAxis; }
    Math::Vec3 GetStoredPickDirection() const { return PickDirection; }
    Math::Vec3 GetStoredPickOrigin() const { return PickOrigin; }
    double GetFieldOfView() const { return Fov; }
    double GetAspect() const { return Aspect; }
    double GetNear() const { return Znear; }
    double GetFar() const { return Zfar; }
    Math::Mat4x4& GetViewMatrix() { return ModelView; }
    const Math::Mat4x4& GetProjectionMatrix() const { return Projection; }

private:
    Math::Vec3 PerspectivePickDirection(float nx, float ny) const;

    Math::Mat4x4 Projection;
    Math::Mat4x4 ModelView;
    Math::Vec3 Eye{0.0, 3.0, 10.0};
    Math::Vec3 StashedEye{0.0, 3.0, 10.0};
    Math::Vec3 Center;
    Math::Vec3 StashedCenter;
    Math::Vec3 Up{0.0, 1.0, 0.0};
    Math::Vec3 StashedUp{0.0, 1.0, 0.0};
    Math::Vec3 RightAxis;
    Math::Vec3 UpAxis;
    Math::Vec3 BackAxis;
    double Fov = 45.0;
    double Aspect = 1.0;
    double Znear = static_cast<double>(0.01f);
    double Zfar = 2000.0;
    double FrustumBottom = 0.0;
    double FrustumLeft = 0.0;
    double FrustumTop = 0.0;
    double FrustumRight = 0.0;
    Math::Vec3 PickDirection;
    Math::Vec3 PickOrigin;
    double MouseX = 0.0;
    double MouseY = 0.0;
    bool UseOrtho = false;
};

} // namespace TAVO::SceneObj

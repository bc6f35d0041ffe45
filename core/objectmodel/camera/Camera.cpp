/*
 * Keeps the view frame and projection of a viewport camera and turns pixels into pick rays through
 * the inverses of both matrices. Orbit, Tilt, Pan and Zoom all end in LookAt, which rebuilds the
 * axes and the view matrix together. Tilt and Pan start from the stash, so StashCurrentView has to
 * run before a drag, while Orbit and Zoom start from the current view. The orthographic flag only
 * steers picking, panning and zooming; the matching projection is set by a separate call.
 */
#include "core/objectmodel/camera/Camera.h"

#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TAVO::SceneObj {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;

// Normalised device coordinates of a pixel (y grows downward), in single precision.
void DeviceCoordinates(int x, int y, int width, int height, float& nx, float& ny)
{
    // For a width of 200, pixel 0 gives -1, 100 gives 0 and 200 gives 1. An empty window gives the
    // centre, 0, instead of a division by zero.
    nx = width > 0 ? 2.0f * static_cast<float>(x) / static_cast<float>(width) - 1.0f : 0.0f;
    ny = height > 0 ? 1.0f - 2.0f * static_cast<float>(y) / static_cast<float>(height) : 0.0f;
}

// M x v for a column vector, products and sums rounded to single precision.
void MultiplyColumnSingle(const Math::Mat4x4& m, const float (&v)[4], float (&out)[4])
{
    for (int r = 0; r < 4; ++r) {
        float sum = 0.0f;
        for (int c = 0; c < 4; ++c)
            sum += static_cast<float>(m.Row(r)[c]) * v[c];
        out[r] = sum;
    }
}

// Puts v, as a quaternion with w = 0, between q and its conjugate; the length of v is kept only
// when q has unit length.
Math::Vec3 Rotated(const Math::Quaternion& q, const Math::Vec3& v)
{
    const Math::Quaternion r = q.Multiply(Math::Quaternion(v.x, v.y, v.z, 0.0)).Multiply(q.Conjugate());
    return {r.x, r.y, r.z};
}

} // namespace

Camera::Camera(std::string name)
    : BaseNode(std::move(name), ToInt(NodeType::Camera))
{
}

Camera::~Camera() = default;

void Camera::LookAt(const Math::Vec3& eye, const Math::Vec3& center, const Math::Vec3& up)
{
    Eye = eye;
    Center = center;
    Up = up;
    BackAxis = eye.Subtract(center);
    BackAxis.Normalize();
    // The given up need not be perpendicular to the view, only not parallel to it: the right axis
    // comes from it first, then UpAxis is rebuilt square to the other two.
    RightAxis = up.Cross(BackAxis);
    RightAxis.Normalize();
    UpAxis = BackAxis.Cross(RightAxis);
    UpAxis.Normalize();

    ModelView.SetIdentity();
    const Math::Vec3* axes[3] = {&RightAxis, &UpAxis, &BackAxis};
    for (int r = 0; r < 3; ++r) {
        double* row = ModelView.Row(r);
        row[0] = axes[r]->x;
        row[1] = axes[r]->y;
        row[2] = axes[r]->z;
        // Moves the eye to the origin. With the eye at (0, 0, 10) and the centre at the origin,
        // row 2 is (0, 0, 1, -10), so the centre lands at z = -10, in front of the camera.
        row[3] = -axes[r]->Dot(eye);
    }
}

void Camera::SetPerspective(double fov, double aspect, double zNear, double zFar)
{
    Fov = fov;
    Aspect = aspect;
    Znear = zNear;
    Zfar = zFar;
    // fov is the full vertical angle in degrees: 90 with near 1 gives bottom -1 and top 1, and an
    // aspect of 2 then gives left -2 and right 2.
    FrustumBottom = -zNear * std::tan(fov / 2.0 * kDegToRad);
    FrustumTop = -FrustumBottom;
    FrustumLeft = FrustumBottom * aspect;
    FrustumRight = -FrustumLeft;

    const float twoNear = static_cast<float>(2.0 * zNear);
    const float w = static_cast<float>(FrustumRight - FrustumLeft);
    const float h = static_cast<float>(FrustumTop - FrustumBottom);
    const float d = static_cast<float>(zFar - zNear);
    Projection.SetZero();
    Projection.Row(0)[0] = twoNear / w;
    Projection.Row(1)[1] = twoNear / h;
    Projection.Row(0)[2] = (FrustumLeft + FrustumRight) / w;
    Projection.Row(1)[2] = (FrustumBottom + FrustumTop) / h;
    Projection.Row(2)[2] = (-zFar - zNear) / d;
    // Makes the fourth component -z, the distance in front of the eye, so that the later division
    // shrinks far things and maps near to -1 and far to 1.
    Projection.Row(3)[2] = -1.0;
    Projection.Row(2)[3] = -twoNear * zFar / d;
}

Math::Mat4x4 Camera::OrthographicMatrix(double left, double right, double bottom, double top, double zNear, double zFar)
{
    Math::Mat4x4 m;
    m.SetZero();
    // Each pair of bounds must differ. Left 0 and right 4 give scale 0.5 and offset -1, so 0 maps
    // to -1 and 4 to 1.
    m.Row(0)[0] = 2.0 / (right - left);
    m.Row(1)[1] = 2.0 / (top - bottom);
    m.Row(2)[2] = -2.0 / (zFar - zNear);
    m.Row(0)[3] = -(right + left) / (right - left);
    m.Row(1)[3] = -(top + bottom) / (top - bottom);
    m.Row(2)[3] = -(zFar + zNear) / (zFar - zNear);
    m.Row(3)[3] = 1.0;
    return m;
}

void Camera::SetOrthographic(double aspect, double zNear, double zFar)
{
    Aspect = aspect;
    Znear = zNear;
    Zfar = zFar;
    // Reads the current eye and centre, so the view has to be set first. Near 0.01 at distance 10
    // gives a half height of 4.
    const double h = zNear * 40.0 * Eye.Subtract(Center).Length();
    FrustumBottom = -h;
    FrustumTop = h;
    FrustumLeft = -h * aspect;
    FrustumRight = h * aspect;
    Projection = OrthographicMatrix(FrustumLeft, FrustumRight, FrustumBottom, FrustumTop, zNear, zFar);
}

void Camera::SetOrthographicBox(double left, double right, double bottom, double top, double zNear, double zFar)
{
    // Changes the matrix alone; the stored aspect, near, far and frustum bounds stay as they were.
    Projection = OrthographicMatrix(left, right, bottom, top, zNear, zFar);
}

void Camera::StashCurrentView()
{
    // The axes need no stash, since LookAt derives them again from these three.
    StashedEye = Eye;
    StashedCenter = Center;
    StashedUp = Up;
}

void Camera::Orbit(const Math::Vec3& axis, double angle)
{
    // The copy matters: Tilt passes RightAxis by reference, and LookAt below overwrites that
    // member.
    Math::Vec3 a = axis;
    a.Normalize();
    const double half = angle / 180.0 * std::numbers::pi / 2.0;
    const double s = std::sin(half);
    const Math::Quaternion q(a.x * s, a.y * s, a.z * s, std::cos(half));
    const Math::Vec3 offset = Rotated(q, Eye.Subtract(Center));
    // Up turns along with the offset, which keeps the angle between them, so an orbit over the top
    // does not flip the view.
    const Math::Vec3 up = Rotated(q, Up);
    LookAt(Center.Add(offset), Center, up);
}

void Camera::Tilt(double tiltX, double tiltY)
{
    if (tiltX == 0.0 && tiltY == 0.0)
        return;
    LookAt(StashedEye, StashedCenter, StashedUp);
    Orbit(Math::Vec3(0.0, 1.0, 0.0), tiltY);
    Orbit(RightAxis, tiltX);
}

void Camera::Pan(double panX, double panY)
{
    if (panX == 0.0 && panY == 0.0)
        return;
    const double dist = StashedEye.Subtract(StashedCenter).Length();
    if (UseOrtho) {
        panX /= 1.5;
        panY /= 1.5;
    }
    // Eye and centre shift by the same amount, so the axes keep their direction throughout a drag.
    // At distance 10, a panX of 0.1 moves both by 1 along the right axis, or by about 0.67 in
    // orthographic mode.
    const Math::Vec3 shift = RightAxis.Scale(panX * dist).Subtract(UpAxis.Scale(panY * dist));
    LookAt(StashedEye.Add(shift), StashedCenter.Add(shift), StashedUp);
}

void Camera::Zoom(double zoom)
{
    if (zoom == 0.0 || !std::isfinite(zoom))
        return;
    const double dist = Eye.Subtract(Center).Length();
    // Never closer than the minimum, nor closer than the eye already is when it is nearer.
    const double newDist = std::max(dist * (1.0 - zoom), std::min(kMinimumZoomDistance, dist));
    // From distance 10, a zoom of 0.25 moves the eye 2.5 closer, to 7.5; -0.5 moves it back to 15.
    LookAt(Eye.Subtract(BackAxis.Scale(dist - newDist)), Center, Up);
    // Moving the eye along the view direction does not change sizes in an orthographic picture;
    // the window has to be rebuilt from the new distance.
    if (UseOrtho)
        SetOrthographic(Aspect, Znear, Zfar);
}

Math::Vec3 Camera::PerspectivePickDirection(float nx, float ny) const
{
    float e[4];
    MultiplyColumnSingle(Projection.Inverse(), {nx, ny, -1.0f, 1.0f}, e);
    float d[4];
    // The unprojected x and y already belong to the plane z = -1 in front of the eye, so no
    // division is needed. The fourth component 0 marks a direction, which keeps the eye's position
    // out of the result.
    MultiplyColumnSingle(ModelView.Inverse(), {e[0], e[1], -1.0f, 0.0f}, d);
    Math::Vec3 direction(d[0], d[1], d[2]);
    direction.Normalize();
    return direction;
}

Math::Vec3 Camera::GetPickRayDirection(int x, int y, int width, int height) const
{
    if (UseOrtho) {
        Math::Vec3 direction = Center.Subtract(Eye);
        direction.Normalize();
        return direction;
    }
    float nx, ny;
    DeviceCoordinates(x, y, width, height, nx, ny);
    return PerspectivePickDirection(nx, ny);
}

Math::Vec3 Camera::GetPickRayOrigin(int x, int y, int width, int height) const
{
    if (!UseOrtho)
        return Eye;
    float nx, ny;
    DeviceCoordinates(x, y, width, height, nx, ny);
    // Orthographic rays are parallel, so the pixel shifts the origin instead of the direction;
    // dropping z keeps that origin in the plane through the eye.
    const Math::Vec3 p = Projection.Inverse().TransformPointProjective(Math::Vec3(nx, ny, 1.0));
    // Row vector times the view's rotation block is the transposed block applied to it.
    return Eye.Add(Math::Vec3(p.x, p.y, 0.0).MultiplyMat3x3(ModelView.ToMat3x3()));
}

// Stores the ray as of this call; later camera moves do not update it.
void Camera::ComputePickRay(int x, int y, int width, int height)
{
    MouseX = x;
    MouseY = y;
    PickDirection = GetPickRayDirection(x, y, width, height);
    PickOrigin = GetPickRayOrigin(x, y, width, height);
}

} // namespace TAVO::SceneObj

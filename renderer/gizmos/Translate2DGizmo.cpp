/*
 * Builds, draws and hit-tests a two-axis move gizmo with its own drawables. Build must come first,
 * since it records the rest poses and fills the handle list that the later calls use. Each frame
 * UpdateForCamera places the parts from those poses, while HitTest turns the nearest handle into
 * an axis mask that steers both the highlight and the drag. A raised maskSet asks Highlight to
 * repaint, and Highlight lowers it again.
 */
#include "renderer/gizmos/Translate2DGizmo.h"

#include "core/math/Quaternion.h"

#include <cmath>
#include <iostream>
#include <numbers>

namespace TAVO::Renderer {

namespace {

// Base colours of the five handle parts, in handle order.
const ColourRecord BaseColours[5] = {
    {1, 0, 0, 0.4f}, {0, 1, 0, 0.4f}, {1, 0, 0, 0.4f}, {0, 1, 0, 0.4f}, {0.2f, 0.2f, 0.2f, 0.6f}};

void Paint(BaseRenderObject& part, const ColourRecord& c)
{
    part.SetColor(c.r, c.g, c.b, c.a);
}

} // namespace

// The parts array must follow the order of the Part enum, which indexes it. With construction size
// 1 the factor is 0.055, so an arrow tip at 2.325 gizmo units lies about 0.128 from the centre
// before any parent scale.
Translate2DGizmo::Translate2DGizmo(double constructionSize)
    : GizmoShape(0.055 * constructionSize),
      parts{&xShaft, &yShaft, &xHead, &yHead, &centre, &dragLine, &dragSquare, &freeDragSphere}
{
}

Translate2DGizmo::~Translate2DGizmo()
{
    // The parts are members and still alive here, so they can release their GL objects before they
    // are destroyed.
    ReleaseGL();
}

void Translate2DGizmo::Build(QOpenGLShaderProgram* program_)
{
    program = program_;
    for (Cone* shaft : {&xShaft, &yShaft})
        shaft->Build(program, 0, 360, 1.5, 0.0375, 0.0375, 15);
    // The span of 1.5 equals the built shaft length, and its outer end at 1.875 is where the head
    // begins.
    xShaft.AlignBetweenPoints({1.875, 0, 0}, {0.375, 0, 0});
    yShaft.AlignBetweenPoints({0, 1.875, 0}, {0, 0.375, 0});
    for (Cone* head : {&xHead, &yHead})
        head->Build(program, 0, 360, 0.45, 0.09, 0, 15);
    xHead.AlignBetweenPoints({2.325, 0, 0}, {1.875, 0, 0});
    yHead.AlignBetweenPoints({0, 2.325, 0}, {0, 1.875, 0});
    centre.Build(program, 0.2625, 4, 2);
    dragLine.Build(program, 0, 360, 1000, 0.01, 0.01, 4);
    const Vec3 corners[8] = {{-2.25, -2.25, -0.00375}, {-2.25, 2.25, -0.00375}, {2.25, 2.25, -0.00375},
                             {2.25, -2.25, -0.00375},  {-2.25, -2.25, 0.00375}, {-2.25, 2.25, 0.00375},
                             {2.25, 2.25, 0.00375},    {2.25, -2.25, 0.00375}};
    dragSquare.BuildFromCorners(program, corners);
    // A quaternion takes half the angle, hence π/8. The turn brings the square's corners onto the
    // gizmo axes, about 3.18 units from the centre.
    const double half = std::numbers::pi / 8.0; // a 45° turn about Z
    dragSquare.SetLocalTransform(Math::Quaternion(0, 0, std::sin(half), std::cos(half)).ToMat4x4());
    freeDragSphere.Build(program, 0.9, 20, 20);

    for (int i = 0; i < 5; ++i)
        Paint(*parts[i], BaseColours[i]);
    for (BaseRenderObject* guide : {parts[DragLine], parts[DragSquare], parts[FreeDragSphere]})
        guide->SetColor(1, 1, 1, 0.2);
    for (BaseRenderObject* part : {parts[XShaft], parts[YShaft], parts[XHead], parts[YHead], parts[Centre],
                                   parts[DragLine]})
        part->SetScaleWithRenderables(false);
    // Taken after the parts are aligned and turned. Every later placement starts from these poses,
    // so frame transforms do not pile up.
    for (int i = 0; i < PartCount; ++i)
        rest[i] = parts[i]->GetLocalTransform();
    // Only the first five parts can be picked; the drag guides stay out of the list. Handle
    // indices therefore equal Part values, which HitTest and TestHover rely on.
    handles.assign(parts, parts + 5);
}

void Translate2DGizmo::UpdateForCamera(const Vec3&, const Vec3&, const Vec3&)
{
    Mat4x4 frame;
    frame.m[0] = frame.m[5] = frame.m[10] = sizeFactor;
    frame = frame.Multiply(parentTransform).Multiply(localTransform);
    auto place = [&](Part part) { parts[part]->SetLocalTransform(rest[part].Multiply(frame)); };
    // A hidden gizmo returns before Highlight, so a mask change made meanwhile can stay pending
    // until it is shown again.
    if (!shown) {
        if (held) {
            place(FreeDragSphere);
            freeDragSphere.Draw();
        }
        return;
    }
    Highlight();
    for (Part part : {XShaft, YShaft, XHead, YHead, Centre})
        place(part);
    for (Part part : {XShaft, XHead, YShaft, YHead, Centre})
        parts[part]->Draw();
    if (!pressed)
        return;
    const bool x = axisMask.x != 0.0, y = axisMask.y != 0.0;
    // Both axes show the square, exactly one shows the line, and an empty mask shows no guide.
    if (x && y) {
        place(DragSquare);
        dragSquare.Draw();
    } else if (x != y) {
        place(DragLine);
        dragLine.Draw();
    }
}

void Translate2DGizmo::Highlight()
{
    if (!maskSet)
        return;
    selectedFlags = {};
    const float alpha = pressed ? 1.0f : 0.2f;
    const ColourRecord chosen{1, 1, 1, alpha};
    // Repainting all handles first also wipes any hover colour left by an earlier TestHover.
    for (int i = 0; i < 5; ++i)
        Paint(*parts[i], BaseColours[i]);
    if (axisMask.x == 1.0) {
        Paint(xShaft, chosen);
        Paint(xHead, chosen);
        dragLine.AlignBetweenPoints({-500, 0, 0}, {500, 0, 0});
        selectedFlags[0] = 1;
    }
    if (axisMask.y == 1.0) {
        Paint(yShaft, chosen);
        Paint(yHead, chosen);
        dragLine.AlignBetweenPoints({0, -500, 0}, {0, 500, 0});
        selectedFlags[1] = 1;
    }
    // A centre pick has already coloured both arrows above, so its flags end as x, y and [3]
    // together.
    if (axisMask.x == 1.0 && axisMask.y == 1.0) {
        Paint(centre, chosen);
        selectedFlags[3] = 1;
    }
    maskSet = false;
}

bool Translate2DGizmo::HitTest(const Vec3& origin, const Vec3& direction, Vec3& mask)
{
    const int winner = NearestHandle(handles, origin, direction);
    if (winner < 0)
        return false;
    const bool isX = winner == XShaft || winner == XHead, isY = winner == YShaft || winner == YHead;
    // The centre counts for both axes: XHead gives (1, 0, 0) and Centre gives (1, 1, 0). On a miss
    // the mask is left untouched.
    mask = {isX || winner == Centre ? 1.0 : 0.0, isY || winner == Centre ? 1.0 : 0.0, 0.0};
    return true;
}

bool Translate2DGizmo::PickRay(Vec3 origin, Vec3 direction)
{
    // Writes straight into the axis mask, so a miss keeps the previous one. It does not raise
    // maskSet; the new choice is painted once something else does, such as SetAxisMask.
    return HitTest(origin, direction, axisMask);
}

void Translate2DGizmo::TestHover(const Vec3& origin, const Vec3& direction, ColourRecord hoverColour)
{
    Vec3 mask;
    const bool hit = HitTest(origin, direction, mask);
    hoverFlags = {};
    if (!HoverChanged(hit, mask))
        return;
    maskSet = true;
    Highlight();
    // Goes through every handle the ray hits, not just the nearest, so several flags can rise at
    // once. The centre comes last and its colour covers all the handles.
    for (int i = 0; i < static_cast<int>(handles.size()); ++i) {
        if (!handles[i]->PickRay(origin, direction))
            continue;
        if (i == XShaft || i == XHead) {
            Paint(xShaft, hoverColour);
            Paint(xHead, hoverColour);
            hoverFlags[0] = 1;
        } else if (i == YShaft || i == YHead) {
            Paint(yShaft, hoverColour);
            Paint(yHead, hoverColour);
            hoverFlags[1] = 1;
        } else {
            for (BaseRenderObject* part : handles)
                Paint(*part, hoverColour);
            hoverFlags[3] = 1;
        }
    }
}

Vec3 Translate2DGizmo::ComputeDrag(const Vec3& pressOrigin, const Vec3& pressDirection, const Vec3& currentOrigin,
                                   const Vec3& currentDirection)
{
    // The plane is the gizmo's own XY plane in world axes. Reading the local rotation is fine in
    // mid-drag, because drags change only the translation.
    Vec3 n = Vec3(0, 0, -1).MultiplyMat3x3(localTransform.ToMat3x3());
    n.Normalize();
    return DragOnPlane(n, pressOrigin, pressDirection, currentOrigin, currentDirection);
}

void Translate2DGizmo::SetVisible(bool on)
{
    // This flag also stops picking, as NearestHandle answers -1 while it is false.
    shown = on;
    std::cout << (on ? "Set to VISIBLE\n" : "Set to INVISIBLE\n");
}

void Translate2DGizmo::ReleaseGL()
{
    // With the list empty, later hit tests find no handle. An explicit call is followed by a
    // second one from the destructor, so releasing a part twice must stay harmless.
    handles.clear();
    for (BaseRenderObject* part : parts)
        part->ReleaseGL();
}

} // namespace TAVO::Renderer

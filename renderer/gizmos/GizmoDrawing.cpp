// The gizmo handler's drawing: per frame every gizmo is placed for the camera, one matrix and one
// state record per gizmo go into the kind's instance buffers, and every part of a kind's part set is
// drawn once, instanced over all its gizmos; the active gizmo of each kind adds its guides.
#include "renderer/gizmos/GizmoHandler.h"

#include "core/utils/GLUtils.h"
#include "renderer/gizmos/GizmoParts.h"
#include "renderer/gizmos/Orient3DGizmo.h"
#include "renderer/gizmos/Translate2DGizmo.h"
#include "renderer/gizmos/Translate3DGizmo.h"
#include "renderer/objects/DisplayScale.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QVector3D>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace TAVO::Renderer {

namespace {

constexpr int MaxGizmosPerKind = 131072;
constexpr int MatrixFloats = 16;
constexpr int AxisRecordFloats = 24;
constexpr int RotateRecordFloats = 12;
constexpr const char* KindNames[3] = {"translate gizmos", "scale gizmos", "rotate gizmos"};

template <class F>
void WithProgram(QOpenGLShaderProgram* program, F&& f)
{
    if (!program || !QOpenGLContext::currentContext())
        return;
    program->bind();
    f(*program);
    program->release();
}

void SetCloseDepth(QOpenGLShaderProgram* program, float depth)
{
    WithProgram(program, [depth](QOpenGLShaderProgram& p) { p.setUniformValue("closeDepth", depth); });
}

Mat4x4 UniformScale(double s)
{
    Mat4x4 m;
    m.m[0] = m.m[5] = m.m[10] = s;
    return m;
}

void AppendMatrix(std::vector<float>& out, const Mat4x4& m)
{
    // Row by row: the programs read the four texels as columns, the column-vector form of m.
    for (double v : m.m)
        out.push_back(static_cast<float>(v));
}

void AppendFlags(std::vector<float>& out, const GizmoFlags& flags)
{
    for (std::uint8_t f : flags)
        out.push_back(f ? 1.0f : 0.0f);
}

template <class Gizmo>
GizmoInstances PackAxisHandleGizmos(const GizmoRegistry<Gizmo>& registry, const Gizmo* active, int capacity)
{
    GizmoInstances out;
    out.matrices.reserve(static_cast<std::size_t>(std::min(static_cast<int>(registry.Size()), capacity)) * MatrixFloats);
    out.records.reserve(static_cast<std::size_t>(std::min(static_cast<int>(registry.Size()), capacity)) * AxisRecordFloats);
    for (const auto& entry : registry) {
        if (out.count == capacity)
            break;
        const Gizmo& g = *entry.gizmo;
        AppendMatrix(out.matrices, g.GetLocalTransform());
        AppendFlags(out.records, g.GetHoverFlags());
        AppendFlags(out.records, &g == active ? g.GetSelectedFlags() : GizmoFlags{});
        for (std::uint8_t shown : g.GetPlaneVisibility())
            out.records.push_back(shown ? 1.0f : 0.0f);
        out.records.insert(out.records.end(), {g.IsVisible() ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f});
        ++out.count;
    }
    return out;
}

GizmoInstances PackRotateGizmos(const GizmoRegistry<Orient3DGizmo>& registry, const Orient3DGizmo* active,
                                int capacity)
{
    GizmoInstances out;
    for (const auto& entry : registry) {
        if (out.count == capacity)
            break;
        const Orient3DGizmo& g = *entry.gizmo;
        AppendMatrix(out.matrices, g.GetLocalTransform());
        AppendFlags(out.records, g.GetHoverFlags());
        AppendFlags(out.records, &g == active ? g.GetSelectedFlags() : GizmoFlags{});
        out.records.insert(out.records.end(), {g.IsVisible() ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f});
        ++out.count;
    }
    return out;
}

// Realigns the kind's axis line on the chosen axes of its active gizmo; the last chosen one wins.
void AlignAxisLine(Cone& line, const GizmoFlags& selected)
{
    for (int axis = 0; axis < 3; ++axis)
        if (selected[axis]) {
            Vec3 from, to;
            from.At(axis) = -500;
            to.At(axis) = 500;
            line.AlignBetweenPoints(to, from);
        }
}

// The guides of an active translate or scale gizmo: the axis line for one chosen axis, the guide plane
// for two, the sphere while held.
void DrawGuides(GizmoGuides& guides, const AxisHandleGizmo& active, const Vec3& eye)
{
    const Mat4x4 local = active.GetLocalTransform();
    const double d = eye.Subtract(local.GetTranslation()).Length() * GizmoDisplayScale * 0.05;
    const Mat4x4 placed = UniformScale(d).Multiply(local);
    const Vec3 m = active.GetAxisMask();
    const bool x = m.x != 0.0, y = m.y != 0.0, z = m.z != 0.0;
    if (int(x) + int(y) + int(z) == 1) {
        guides.axisLine.SetLocalTransform(placed);
        guides.axisLine.Draw();
    }
    Cube* plane = x && y && !z ? &guides.planes[0] : !x && y && z ? &guides.planes[1]
                                                 : x && !y && z ? &guides.planes[2]
                                                                : nullptr;
    if (plane) {
        plane->SetLocalTransform(placed);
        plane->Draw();
    }
    if (active.IsHeld()) {
        guides.sphere.SetLocalTransform(placed);
        guides.sphere.Draw();
    }
}

// Binds a kind's two buffer textures to the two highest units while its part set draws, and takes
// them off again (with unit 0's) afterwards, so no unit of the renderer's other passes is disturbed.
class InstanceTextures {
public:
    InstanceTextures(QOpenGLShaderProgram* program, GLuint matrixTexture, GLuint recordTexture) : program(program)
    {
        gl = QOpenGLContext::currentContext()->extraFunctions();
        GLint count = 0;
        gl->glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &count);
        units = count;
        Bind(units - 1, matrixTexture);
        Bind(units - 2, recordTexture);
        gl->glActiveTexture(GL_TEXTURE0);
    }
    ~InstanceTextures()
    {
        WithProgram(program, [this](QOpenGLShaderProgram& p) {
            p.setUniformValue("WTTex", units - 1);
            p.setUniformValue("dataTex", units - 2);
            p.setUniformValue("constantSize", false);
            p.setUniformValue("closeDepth", -1.0f);
        });
        for (int unit : {units - 2, units - 1, 0})
            Bind(unit, 0);
        gl->glActiveTexture(GL_TEXTURE0);
    }
    void SetCommonUniforms(const Vec3& eye)
    {
        WithProgram(program, [&](QOpenGLShaderProgram& p) {
            p.setUniformValue("WTTex", units - 1);
            p.setUniformValue("dataTex", units - 2);
            p.setUniformValue("constantSize", true);
            p.setUniformValue("camEye", QVector3D(float(eye.x), float(eye.y), float(eye.z)));
            p.setUniformValue("size", static_cast<float>(GizmoDisplayScale));
            p.setUniformValue("closeDepth", 0.08f);
        });
    }

private:
    void Bind(int unit, GLuint texture)
    {
        gl->glActiveTexture(GL_TEXTURE0 + unit);
        gl->glBindTexture(GL_TEXTURE_BUFFER, texture);
    }

    QOpenGLShaderProgram* program;
    QOpenGLExtraFunctions* gl = nullptr;
    int units = 0;
};

void SetDrawing(QOpenGLShaderProgram* program, int index, bool on)
{
    const std::string name = "drawing[" + std::to_string(index) + "]";
    WithProgram(program, [&](QOpenGLShaderProgram& p) { p.setUniformValue(name.c_str(), GLint(on)); });
}

// One part of a set, instanced over the kind's gizmos, with only its "drawing" entry raised.
template <class Part>
void DrawInstancedPart(QOpenGLShaderProgram* program, int index, Part& part, int count)
{
    SetDrawing(program, index, true);
    part.DrawInstanced(count);
    SetDrawing(program, index, false);
}

} // namespace

void GizmoHandler::SetTexelLimit(int texels)
{
    texelLimit = std::max(texels, 0);
}

int GizmoHandler::Capacity(InstancedKind kind) const
{
    const int perGizmo = kind == InstancedKind::Rotate ? 4 : 6; // texels of the larger of matrix and record
    return std::min(MaxGizmosPerKind, texelLimit / perGizmo);
}

int GizmoHandler::ClampGizmoCount(InstancedKind kind, int count)
{
    const int capacity = Capacity(kind);
    int& logged = loggedOverflow[static_cast<int>(kind)];
    if (count <= capacity) {
        logged = 0;
        return count;
    }
    if (logged != count) {
        logged = count;
        spdlog::warn("Too many {0} to draw: {1}, drawing the first {2}", KindNames[static_cast<int>(kind)], count,
                     capacity);
    }
    return capacity;
}

GizmoInstances GizmoHandler::PackInstances(InstancedKind kind)
{
    switch (kind) {
    case InstancedKind::Translate:
        return PackAxisHandleGizmos(translate3DGizmos, activeTranslate3D,
                                    ClampGizmoCount(kind, static_cast<int>(translate3DGizmos.Size())));
    case InstancedKind::Scale:
        return PackAxisHandleGizmos(scale3DGizmos, activeScale3D, ClampGizmoCount(kind, static_cast<int>(scale3DGizmos.Size())));
    case InstancedKind::Rotate:
        break;
    }
    return PackRotateGizmos(orient3DGizmos, activeOrient3D, ClampGizmoCount(kind, static_cast<int>(orient3DGizmos.Size())));
}

void GizmoHandler::UploadInstanceData()
{
    if (activeTranslate3D)
        AlignAxisLine(partSets->translate.guides.axisLine, activeTranslate3D->GetSelectedFlags());
    if (activeScale3D)
        AlignAxisLine(partSets->scale.guides.axisLine, activeScale3D->GetSelectedFlags());
    // Buffer names come as (texture, buffer) pairs, matrix then record, per kind.
    for (InstancedKind kind : {InstancedKind::Translate, InstancedKind::Scale, InstancedKind::Rotate}) {
        const int k = static_cast<int>(kind);
        const GizmoInstances instances = PackInstances(kind);
        instanceCounts[k] = instances.count;
        if (instances.count == 0)
            continue;
        Common::WriteTextureBuffer(instanceBuffers[4 * k + 1], instances.matrices.data(), instances.matrices.size());
        Common::WriteTextureBuffer(instanceBuffers[4 * k + 3], instances.records.data(), instances.records.size());
    }
}

void GizmoHandler::Draw(QOpenGLShaderProgram* mainProgram, Vec3 eye, Vec3 target, Vec3 up, bool orthographic)
{
    // The screen-plane gizmos draw with the main program, in front of the scene.
    SetCloseDepth(mainProgram, 0.1f);
    for (const auto& entry : translate3DGizmos)
        entry.gizmo->UpdateForCamera(eye, target);
    for (const auto& entry : scale3DGizmos)
        entry.gizmo->UpdateForCamera(eye, target);
    const Mat4x4 screenScale = orthographic ? UniformScale(eye.Subtract(target).Length()) : Mat4x4();
    for (const auto& entry : translate2DGizmos) {
        entry.gizmo->SetParentTransform(screenScale);
        entry.gizmo->UpdateForCamera(eye, target, up);
    }
    for (const auto& entry : orient3DGizmos)
        entry.gizmo->UpdateForCamera(eye, target, up);
    SetCloseDepth(mainProgram, -1.0f);

    UploadInstanceData();
    DrawTranslateParts(translateGizmoProgram, eye);
    DrawRotateParts(orientGizmoProgram, eye, up);
    DrawScaleParts(translateGizmoProgram, eye);
}

void GizmoHandler::DrawTranslateParts(QOpenGLShaderProgram* program, Vec3 eye)
{
    const int n = instanceCounts[static_cast<int>(InstancedKind::Translate)];
    if (translate3DGizmos.Empty() || !program || !QOpenGLContext::currentContext())
        return;
    TranslatePartSet& set = partSets->translate;
    if (activeTranslate3D)
        DrawGuides(set.guides, *activeTranslate3D, eye);
    InstanceTextures textures(program, instanceBuffers[0], instanceBuffers[2]);
    textures.SetCommonUniforms(eye);
    for (int i = 0; i < 6; ++i)
        DrawInstancedPart(program, i, set.axes[i], n);
    DrawInstancedPart(program, 6, set.centre, n);
    for (int i = 7; i < 19; ++i)
        DrawInstancedPart(program, i, set.quarters[i - 7], n);
}

void GizmoHandler::DrawScaleParts(QOpenGLShaderProgram* program, Vec3 eye)
{
    const int n = instanceCounts[static_cast<int>(InstancedKind::Scale)];
    if (scale3DGizmos.Empty() || !program || !QOpenGLContext::currentContext())
        return;
    ScalePartSet& set = partSets->scale;
    if (activeScale3D)
        DrawGuides(set.guides, *activeScale3D, eye);
    InstanceTextures textures(program, instanceBuffers[4], instanceBuffers[6]);
    textures.SetCommonUniforms(eye);
    for (int axis = 0; axis < 3; ++axis) {
        DrawInstancedPart(program, 2 * axis, set.shafts[axis], n);
        DrawInstancedPart(program, 2 * axis + 1, set.endBoxes[axis], n);
    }
    DrawInstancedPart(program, 6, set.centre, n);
    for (int i = 7; i < 19; ++i)
        DrawInstancedPart(program, i, set.quarters[i - 7], n);
}

Cone* GizmoHandler::PlaceAngleSector(Vec3 eye)
{
    if (!activeOrient3D)
        return nullptr;
    const Orient3DGizmo& a = *activeOrient3D;
    // The drag counts its angles in the gizmo's frame at the press, and the gizmo turns away from it
    // (with the drag, and back to the world's axes at the release), so the sector stands in that frame,
    // on the gizmo's centre as it is now.
    Mat4x4 local = a.GetStartTransform();
    for (int i = 12; i < 15; ++i)
        local.m[i] = a.GetLocalTransform().m[i];
    const double d = eye.Subtract(local.GetTranslation()).Length() * GizmoDisplayScale * 0.07;
    const Vec3 m = a.GetAxisMask();
    const double s = a.GetStartAngle(), e = a.GetCurrentAngle();
    double a0 = 0.0, a1 = 0.0;
    int axis = -1;
    if (m.x == 1.0) {
        axis = 0;
        a0 = s + 180.0;
        a1 = e + 180.0;
    } else if (m.y == 1.0) {
        axis = 1;
        a0 = s;
        a1 = e;
    } else if (m.z == 1.0) {
        axis = 2;
        a0 = s + 180.0;
        a1 = e + 180.0;
    } else {
        return nullptr;
    }
    // The fan clamps its angles at 360, which would narrow a sweep past it: such a sweep is laid one
    // whole turn lower.
    if (std::max(a0, a1) > 360.0) {
        a0 -= 360.0;
        a1 -= 360.0;
    }
    // The fan runs from its +x over a1 - a0 degrees counter-clockwise about its +y; each axis's frame
    // stands it on the ring with its +x half a turn (X, Z) or none (Y) from where the ring's angles count,
    // so turning it by a0 lays it from the press angle to the current one.
    Mat4x4 turn;
    if (axis == 0)
        turn = GizmoTurn(1, 90).Multiply(GizmoTurn(2, 90)).Multiply(GizmoTurn(2, 180)).Multiply(GizmoTurn(0, a0));
    else if (axis == 1)
        turn = GizmoTurn(1, a0).Multiply(GizmoTurn(0, 180));
    else
        turn = GizmoTurn(0, 90).Multiply(GizmoTurn(2, a0));
    Cone& sector = partSets->rotate.sectors[axis];
    sector.SetAngles(a0, a1);
    sector.SetLocalTransform(turn.Multiply(UniformScale(d)).Multiply(local));
    return &sector;
}

void GizmoHandler::DrawRotateParts(QOpenGLShaderProgram* program, Vec3 eye, Vec3 up)
{
    const int n = instanceCounts[static_cast<int>(InstancedKind::Rotate)];
    if (orient3DGizmos.Empty() || !program || !QOpenGLContext::currentContext())
        return;
    RotatePartSet& set = partSets->rotate;
    if (Cone* sector = PlaceAngleSector(eye))
        sector->Draw();
    InstanceTextures textures(program, instanceBuffers[8], instanceBuffers[10]);
    textures.SetCommonUniforms(eye);
    WithProgram(program, [&](QOpenGLShaderProgram& p) {
        p.setUniformValue("camUp", QVector3D(float(up.x), float(up.y), float(up.z)));
    });
    const auto faceCamera = [program](bool on) {
        WithProgram(program, [on](QOpenGLShaderProgram& p) { p.setUniformValue("faceCamera", GLint(on)); });
    };
    for (int axis = 0; axis < 3; ++axis) {
        faceCamera(false);
        DrawInstancedPart(program, axis, set.rings[axis], n);
    }
    faceCamera(true);
    DrawInstancedPart(program, 3, set.viewRing, n);
    faceCamera(false);
}

} // namespace TAVO::Renderer

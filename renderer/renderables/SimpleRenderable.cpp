/*
 * Draws simple shapes at the place of a scene node, alone or with a line to a joint.
 * SimpleRenderable builds one of six shapes and works through mainObject, which stays null when
 * nothing could be built, so drawing is skipped. SimpleLineRenderable owns a SimpleRenderable as
 * its head, but places the icon itself and then draws the line to the joint. Both read
 * "WorldTransform" in each visible Update, and both put changed shader uniforms back after drawing
 * because other draws may share the program.
 */
#include "renderer/renderables/SimpleRenderable.h"

#include "renderer/objects/FlatPrimitives.h"
#include "renderer/objects/MeshRenderObject.h"
#include "renderer/objects/ObjMesh.h"
#include "renderer/objects/SolidPrimitives.h"
#include "renderer/objects/Sphere.h"
#include "renderer/renderables/RenderableDrawing.h"
#include "scenegraph/core/SGBaseNode.h"

#include <QOpenGLShaderProgram>

#include <spdlog/spdlog.h>

namespace TAVO::Renderer {

// ---- SimpleRenderable ----

SimpleRenderable::SimpleRenderable(std::string nodeId_, QOpenGLShaderProgram* program_, int kind, double size,
                                   int gizmoKind_, const std::vector<std::string>& files, std::string secondName_,
                                   int resolution)
    : BaseRenderable(gizmoKind_), nodeId(std::move(nodeId_)), secondName(std::move(secondName_)), program(program_)
{
    // Negative values become 0 before the cast; -1 would otherwise wrap to a huge unsigned count.
    const auto n = static_cast<unsigned>(std::max(resolution, 0));
    // There is no default case: an unknown kind builds nothing and mainObject stays null.
    switch (static_cast<SimpleRenderableKind>(kind)) {
    case SimpleRenderableKind::Cube: {
        Vec3 corners[8];
        CubeCorners(size / 2.0, size / 2.0, size / 2.0, corners);
        cube = std::make_unique<Cube>();
        cube->BuildFromCorners(program, corners);
        // A second, non-owning pointer to the shape. The typed slot owns it, and the other slots
        // stay empty.
        mainObject = cube.get();
        break;
    }
    case SimpleRenderableKind::Sphere:
        sphere = std::make_unique<Sphere>();
        sphere->Build(program, size, n, n);
        mainObject = sphere.get();
        break;
    case SimpleRenderableKind::Cone:
        cone = std::make_unique<Cone>();
        cone->Build(program, 0.0, 360.0, size, size / 20.0, size / 20.0, n);
        mainObject = cone.get();
        break;
    case SimpleRenderableKind::Torus:
        torus = std::make_unique<Torus>();
        torus->Build(program, size / 2.0, size / 10.0, size / 10.0, n, n, false);
        mainObject = torus.get();
        break;
    case SimpleRenderableKind::Sprite:
        sprite = std::make_unique<Sprite>();
        sprite->Build(program, size, size);
        mainObject = sprite.get();
        break;
    case SimpleRenderableKind::Mesh: {
        // Failing to load a mesh is logged and not thrown: the renderable still exists, but has no
        // object to draw. Only the first file in the list is read.
        if (files.empty()) {
            spdlog::critical("CANNOT LOAD ANY MESH");
            break;
        }
        // Read here, on the render thread, from the shipped text: no importer runs inside a frame.
        ObjMesh read;
        std::string error;
        if (!ReadObjMesh(QString::fromStdString(files.front()), read, error)) {
            spdlog::critical("Cannot read the mesh {0}: {1}", files.front(), error);
            break;
        }
        // Entry i holds i, so three vertices give 0, 1, 2: each vertex stands for itself.
        std::vector<int32_t> identity(read.vertices.size());
        for (std::size_t i = 0; i < identity.size(); ++i)
            identity[i] = static_cast<int32_t>(i);
        mesh = std::make_unique<MeshRenderObject>();
        mesh->Initialize(program, read.vertices, read.indices, {}, {}, false, std::move(identity));
        mesh->SetParentTransform(Mat4x4());
        // Bounds are computed after Initialize, which hands the vertices over.
        mesh->ComputeBounds();
        mainObject = mesh.get();
        break;
    }
    }
    if (mainObject)
        mainObject->SetColor(0.3, 0.6, 0.6, 1.0);
}

SimpleRenderable::~SimpleRenderable()
{
    ReleaseRenderObjects();
}

void SimpleRenderable::ReleaseRenderObjects()
{
    // Takes the slot as auto because each holds a different type. ReleaseGL has to come before the
    // reset, which destroys the object.
    auto release = [](auto& slot) {
        if (slot)
            slot->ReleaseGL();
        slot.reset();
    };
    release(sphere);
    release(cube);
    release(cone);
    release(torus);
    release(sprite);
    release(mesh);
    // It pointed into one of the slots just emptied. Null makes Update return early, and a
    // repeated release does nothing.
    mainObject = nullptr;
}

void SimpleRenderable::SetSpriteTextureIndex(int index)
{
    // Shapes other than the sprite ignore the index.
    if (sprite)
        sprite->SetTextureIndex(index);
}

void SimpleRenderable::Update(Vec3 eye, Vec3 target, Vec3 up, bool scaleWithDistance, bool faceCamera)
{
    if (!visible || !mainObject)
        return;
    // The fallback position: without a node, or without the attribute, the object's present local
    // transform is used.
    Mat4x4 world = mainObject->GetLocalTransform();
    if (SG::SGBaseNode* node = Node())
        world = node->ValueOf<Mat4x4>("WorldTransform", world);
    if (faceCamera)
        world = CameraFacingTransform(world.GetTranslation(), eye, up);
    if (scaleWithDistance) {
        // Scales by the distance from eye to target, so a distance of 4 gives a factor of 4.
        mainObject->SetLocalTransform(UniformScale(eye.Subtract(target).Length()).Multiply(world));
        SetProgramUniform(program, "closeDepth", 0.1f);
    } else {
        mainObject->SetLocalTransform(world);
    }
    // The shader then scales the model by the renderable display size ("currentSize").
    SetProgramUniform(program, "useCurrentSize", mainObject->GetScaleWithRenderables() ? 1 : 0);
    mainObject->Draw();
    // Reset after the draw, as the uniform would otherwise stay at 1 for whatever uses the program
    // next.
    SetProgramUniform(program, "useCurrentSize", 0);
    if (scaleWithDistance)
        SetProgramUniform(program, "closeDepth", -1.0f);
}

bool SimpleRenderable::IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4], double*, float*)
{
    // No distance is written here; PickRay is the call that passes it on.
    return BoxWithObject(visible, mainObject, planePoints, planeNormals);
}

bool SimpleRenderable::PickRay(Vec3 origin, Vec3 direction, double* distance, double, double)
{
    return PickWithObject(visible, mainObject, origin, direction, distance);
}

// ---- SimpleLineRenderable ----

SimpleLineRenderable::SimpleLineRenderable(std::string nodeId_, std::string jointId_, int headKind,
                                           QOpenGLShaderProgram* headProgram_, QOpenGLShaderProgram* lineProgram_,
                                           double size_, int gizmoKind_, int keyIndex_,
                                           const std::vector<std::string>& files, bool handles_, bool tangent1_,
                                           bool tangent2_)
    : BaseRenderable(gizmoKind_), size(size_), keyIndex(keyIndex_), nodeId(std::move(nodeId_)),
      jointId(std::move(jointId_)), headProgram(headProgram_), lineProgram(lineProgram_), handles(handles_),
      tangent1(tangent1_), tangent2(tangent2_)
{
    // Uses the member nodeId, since the parameter has been moved from. The head gets a fixed
    // resolution of 10, and a mesh head reads its file from files.
    head = std::make_unique<SimpleRenderable>(nodeId, headProgram, headKind, size, gizmoKind_, files, std::string(), 10);
    // Built without points; Update supplies both ends before it draws.
    line.Build(lineProgram, {}, 1.0, 1, 2);
    line.SetColor(0.0, 1.0, 0.0, 1.0);
}

SimpleLineRenderable::~SimpleLineRenderable()
{
    ReleaseRenderObjects();
}

void SimpleLineRenderable::ReleaseRenderObjects()
{
    if (head)
        head->ReleaseRenderObjects();
    // With the head gone, SetHeadTextureIndex does nothing.
    head.reset();
    line.ReleaseGL();
}

bool SimpleLineRenderable::IsSelected()
{
    SG::SGBaseNode* node = Node();
    // A missing node and a node without the attribute both count as not selected; the presence
    // test comes before the read.
    return node && node->HasAttribute("SelectedOut") && node->ValueOf<bool>("SelectedOut");
}

void SimpleLineRenderable::SetHeadTextureIndex(int index)
{
    if (head)
        head->SetSpriteTextureIndex(index);
}

void SimpleLineRenderable::Update(Vec3 eye, Vec3 target, Vec3 up, bool scaleWithDistance, bool faceCamera)
{
    SG::SGBaseNode* node = Node();
    BaseRenderObject* icon = GetRenderObject();
    if (!visible || !node)
        return;
    Mat4x4 world = node->ValueOf<Mat4x4>("WorldTransform", Mat4x4());
    // Taken before world is replaced by the camera-facing matrix, which is built from this
    // position.
    const Vec3 at = world.GetTranslation();
    if (faceCamera)
        world = CameraFacingTransform(at, eye, up);
    if (icon) {
        if (scaleWithDistance) {
            // Here the distance is also multiplied by size: distance 10 and size 0.5 give a factor
            // of 5. Without distance scaling the size is not applied at this step.
            icon->SetLocalTransform(UniformScale(eye.Subtract(target).Length() * size).Multiply(world));
            SetProgramUniform(headProgram, "closeDepth", 0.1f);
        } else {
            icon->SetLocalTransform(world);
        }
        icon->Draw();
        if (scaleWithDistance)
            SetProgramUniform(headProgram, "closeDepth", -1.0f);
    }
    // A joint that no longer exists gets no line.
    SG::SGBaseNode* joint = FindNode(jointId);
    // The head has been drawn by now, so a missing joint costs only the line.
    if (!joint)
        return;
    line.SetPoints({world.GetTranslation(), joint->ValueOf<Mat4x4>("WorldTransform", Mat4x4()).GetTranslation()});
    // The line has its own program and sets closeDepth whether or not scaleWithDistance is on,
    // unlike the icon above.
    SetProgramUniform(lineProgram, "closeDepth", 0.1f);
    line.Draw();
    SetProgramUniform(lineProgram, "closeDepth", -1.0f);
}

bool SimpleLineRenderable::IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4], double*, float*)
{
    // Tests the object that Update places as the icon, and leaves the distance unwritten.
    return BoxWithObject(visible, GetRenderObject(), planePoints, planeNormals);
}

bool SimpleLineRenderable::PickRay(Vec3 origin, Vec3 direction, double* distance, double, double)
{
    return PickWithObject(visible, GetRenderObject(), origin, direction, distance);
}

} // namespace TAVO::Renderer

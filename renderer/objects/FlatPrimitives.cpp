/*
 * Implements a textured quad, a line grid and a box made of eight corners. Sprite and GroundGrid
 * keep CPU arrays and hand them to the base class for upload and drawing, so their program must be
 * stored before UploadArrays runs. Ray tests refit the bounding box from CPU data and need no
 * context. Sprite's draws pass a matrix without the display size, which Draw gives the shader as
 * "currentSize", while its ray tests multiply that size in themselves. HollowRenderObject instead
 * takes its size factor from the base class's scale flags.
 */
#include "renderer/objects/FlatPrimitives.h"

#include "renderer/objects/DisplayScale.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QVector2D>

namespace TAVO::Renderer {

// ---- Sprite ----

Sprite::Sprite() : BaseRenderObject(std::string()) {}

// The base destructor does not destroy GL names, so it has to happen here, with the context
// current.
Sprite::~Sprite()
{
    ReleaseGL();
}

void Sprite::Shape(double width_, double height_)
{
    width = width_;
    height = height_;
    // Resets the placement, so a caller has to set its local transform after Shape or Build, not
    // before.
    SetLocalTransform(Mat4x4());
    arrays = SpriteArrays(width, height);
    indexCount = static_cast<int>(arrays.indices.size());
}

void Sprite::Build(QOpenGLShaderProgram* program_, double width_, double height_)
{
    program = program_;
    Shape(width_, height_);
    UploadArrays(arrays, GL_STATIC_DRAW, true);
}

// An index outside the list, negative ones included, means no texture, and the draws then fall
// back to the plain path.
QOpenGLTexture* Sprite::CurrentTexture() const
{
    if (textureIndex < 0 || textureIndex >= static_cast<int>(textures.size()))
        return nullptr;
    return textures[static_cast<std::size_t>(textureIndex)];
}

// Unlike WorldWithSize, this applies RenderableDisplayScale whatever the two scale flags say.
Mat4x4 Sprite::TestWorld() const
{
    Mat4x4 s;
    s.m[0] = s.m[5] = s.m[10] = RenderableDisplayScale;
    return parentTransform.Multiply(s).Multiply(localTransform);
}

// Uniform values stay in the program after release, so they survive until DrawIndexed binds it
// again. For the same reason the draws call this with on = false afterwards: other users of the
// program would otherwise inherit the texture switch. Switching off resets that switch alone.
void Sprite::SetStencilUniforms(bool on, bool withSize)
{
    program->bind();
    if (on) {
        program->setUniformValue("material.sttiling", QVector2D(1.0f, 1.0f));
        program->setUniformValue("tex", 0);
        if (withSize)
            program->setUniformValue("currentSize", static_cast<float>(RenderableDisplayScale));
    }
    program->setUniformValue("textureStensil", on ? 1 : 0);
    program->release();
}

void Sprite::Draw()
{
    if (!visible || !program || !QOpenGLContext::currentContext())
        return;
    QOpenGLTexture* texture = CurrentTexture();
    if (!texture) {
        DrawIndexed(GL_TRIANGLES, indexCount, WorldWithoutSize());
        return;
    }
    // Unit 0 is made active again by hand: Qt's ResetTextureUnit restores the unit it read back by
    // adding GL_TEXTURE0 once more, an invalid enumerant.
    texture->bind(0, QOpenGLTexture::DontResetTextureUnit);
    SetStencilUniforms(true, true);
    DrawIndexed(GL_TRIANGLES, indexCount, WorldWithoutSize());
    SetStencilUniforms(false, false);
    texture->release(0, QOpenGLTexture::DontResetTextureUnit);
    QOpenGLContext::currentContext()->functions()->glActiveTexture(GL_TEXTURE0);
}

// Follows the same path as Draw, but "currentSize" keeps whatever value the program already holds.
// A count below zero would end in DrawIndexed's plain draw.
void Sprite::DrawInstanced(int count)
{
    if (!visible || !program || !QOpenGLContext::currentContext())
        return;
    QOpenGLTexture* texture = CurrentTexture();
    if (!texture) {
        DrawIndexed(GL_TRIANGLES, indexCount, WorldWithoutSize(), count);
        return;
    }
    texture->bind(0, QOpenGLTexture::DontResetTextureUnit);
    SetStencilUniforms(true, false);
    DrawIndexed(GL_TRIANGLES, indexCount, WorldWithoutSize(), count);
    SetStencilUniforms(false, false);
    QOpenGLContext::currentContext()->functions()->glActiveTexture(GL_TEXTURE0); // the texture stays bound
}

// textureName is a raw GL name, not an index into textures; -1 leaves the texture uniforms as they
// are for the draw.
void Sprite::DrawTextured(int textureName)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!program || !context)
        return;
    QOpenGLFunctions* f = context->functions();
    program->bind();
    if (textureName != -1) {
        f->glActiveTexture(GL_TEXTURE0);
        f->glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textureName));
        program->setUniformValue("tex", 0);
        program->setUniformValue("useTexture", 1);
    }
    // DrawIndexed binds the program again itself, and the uniforms set above remain in it.
    program->release();
    DrawIndexed(GL_TRIANGLES, indexCount, WorldWithoutSize());
    f->glActiveTexture(GL_TEXTURE0);
    // Runs for -1 too, so the program is left untextured for its next user in either case.
    f->glBindTexture(GL_TEXTURE_2D, 0);
    program->bind();
    program->setUniformValue("tex", 0);
    program->setUniformValue("useTexture", 0);
    program->release();
}

void Sprite::SetColor(double r, double g, double b, double a)
{
    StoreAndUploadColour(arrays.colours, r, g, b, a);
}

bool Sprite::IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4])
{
    if (!visible)
        return false;
    // Refitted for each test, so the box follows the vertices Shape last made.
    boundingBox.FitVertices(arrays.vertices);
    return BoxInsidePlanes(boundingBox, TestWorld(), planePoints, planeNormals);
}

bool Sprite::PickRay(Vec3 origin, Vec3 direction)
{
    if (!visible)
        return false;
    boundingBox.FitVertices(arrays.vertices);
    return RayHitsBox(boundingBox, TestWorld(), origin, direction);
}

void Sprite::ReleaseGL()
{
    DestroyGLNames();
    // Drops the pointers without deleting the textures; their lifetime is managed elsewhere.
    textures.clear();
    // The program pointer and the transforms stay, but the shape is gone until Build or Shape runs
    // again.
    arrays = PrimitiveArrays();
    indexCount = 0;
    width = 0.0;
    height = 0.0;
}

// ---- GroundGrid ----

GroundGrid::GroundGrid() : BaseRenderObject(std::string())
{
    kind = 3;
}

GroundGrid::~GroundGrid()
{
    ReleaseGL();
}

void GroundGrid::Build(QOpenGLShaderProgram* program_, float sizeX, float sizeZ, float stepX, float stepZ)
{
    program = program_;
    Shape(sizeX, sizeZ, stepX, stepZ);
    UploadArrays(arrays, GL_STATIC_DRAW, false);
}

// Only stores the colour; unlike Sprite, it leaves the vertex colours already uploaded as they
// are.
void GroundGrid::SetColor(double r, double g, double b, double a)
{
    colour = {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a), 0.0f};
}

void GroundGrid::Draw()
{
    // The identity matrix means the grid ignores its own parent and local transforms when drawn.
    if (visible)
        DrawIndexed(GL_LINES, GetVertexCount(), Mat4x4());
}

void GroundGrid::ReleaseGL()
{
    DestroyGLNames();
    arrays = PrimitiveArrays();
}

// ---- HollowRenderObject ----

HollowRenderObject::HollowRenderObject() : BaseRenderObject(std::string()) {}

// size records the last uniform edge length; the other two setters change the corners without
// updating it.
void HollowRenderObject::SetUniformSize(double s)
{
    size = s;
    SetExtents(s, s, s);
}

// Boxes in an upright cylinder: height 1.5 and radius 0.0375 give edges of 0.075, 1.5 and 0.075.
void HollowRenderObject::SetHeightAndRadius(double height, double radius)
{
    SetExtents(2.0 * radius, height, 2.0 * radius);
}

// Takes full edge lengths and passes on half of each.
void HollowRenderObject::SetExtents(double ex, double ey, double ez)
{
    CubeCorners(ex / 2.0, ey / 2.0, ez / 2.0, corners);
}

void HollowRenderObject::GetCorners(Vec3 out[8]) const
{
    std::copy(corners, corners + 8, out);
}

void HollowRenderObject::IntersectSegment(Vec3 p, Vec3 q)
{
    double low = corners[0].y, high = corners[0].y;
    for (const Vec3& c : corners) {
        low = std::min(low, c.y);
        high = std::max(high, c.y);
    }
    // A box without height counts as 1 high, which keeps the stretch finite.
    const double e = high - low == 0.0 ? 1.0 : high - low;
    // Overwrites one element and keeps the rest, so the parent transform should be identity on
    // entry; anything else in it is carried into the result.
    parentTransform.m[13] = e / 2.0; // bottom at y = 0 before the stretch
    parentTransform = parentTransform.Multiply(AlongSegment(p, q.Subtract(p), e));
}

// Rebuilds the matrix from its rotation and translation, so scale in m does not reach the box. A
// caller that needs the scale kept must call the base class version, as AxisHandleGizmo does each
// frame.
void HollowRenderObject::SetLocalTransform(const Mat4x4& m)
{
    Mat4x4 rotation = m.ToQuaternion().ToMat4x4();
    rotation.m[12] = m.m[12];
    rotation.m[13] = m.m[13];
    rotation.m[14] = m.m[14];
    localTransform = rotation;
}

void HollowRenderObject::FitCorners()
{
    // Include is meant to grow the bounds, so without the reset a box made smaller would keep its
    // earlier extent.
    boundingBox.ResetBounds();
    for (const Vec3& c : corners)
        boundingBox.Include(c.x, c.y, c.z);
}

bool HollowRenderObject::IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4])
{
    if (!visible)
        return false;
    FitCorners();
    return BoxInsidePlanes(boundingBox, WorldWithSize(), planePoints, planeNormals);
}

bool HollowRenderObject::PickRay(Vec3 origin, Vec3 direction)
{
    if (!visible)
        return false;
    FitCorners();
    // The size factor is applied here, so gizmo handles, which set scaleWithGizmo, are hit at
    // their GizmoDisplayScale size.
    return RayHitsBox(boundingBox, WorldWithSize(), origin, direction);
}

} // namespace TAVO::Renderer

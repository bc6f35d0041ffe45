/*
 * Does the matrix and OpenGL work that concrete render objects share. UploadArrays creates the
 * buffers and records the attribute layout in the vertex array object; it needs the program stored
 * beforehand, because attribute locations are looked up there. Afterwards DrawIndexed only binds
 * that object and sets the model matrix, and colour changes rewrite one buffer in place. Uploads,
 * draws and destruction return quietly without a current context, so the CPU side can be used
 * alone.
 */
#include "renderer/objects/BaseRenderObject.h"

#include "renderer/objects/DisplayScale.h"
#include "renderer/objects/PrimitiveGeometry.h"

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>

#include <cstring>

namespace TAVO::Renderer {

std::atomic<std::uint64_t> RenderObjectDrawCalls{0};

namespace {

constexpr int VertexStride = sizeof(VertexRecord);
// A colour record holds five floats but the "color" input reads four, so the stride has to span
// the whole record.
constexpr int ColourStride = sizeof(ColourRecord);

// Moves the translation from the last row to the last column: m[12] lands in transposed[3]. Values
// narrow from double to float here.
QMatrix4x4 ToColumnForm(const Mat4x4& m)
{
    float transposed[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            transposed[4 * i + j] = static_cast<float>(m.m[4 * j + i]);
    return QMatrix4x4(transposed); // QMatrix4x4 reads its argument row by row
}

} // namespace

// Makes only the Qt wrappers; the GL names come from the create() calls in UploadArrays.
BaseRenderObject::BaseRenderObject(std::string name_)
    : vertexBuffer(std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer)),
      indexBuffer(std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::IndexBuffer)),
      colourBuffer(std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer)),
      blendWeightBuffer(std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer)),
      extraBuffer(std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer)),
      vao(std::make_unique<QOpenGLVertexArrayObject>()), name(std::move(name_))
{
}

// Defined here because the header only forward-declares the Qt classes, and unique_ptr needs them
// complete to delete them. It frees no GL names explicitly, so derived classes call ReleaseGL in
// their own destructors.
BaseRenderObject::~BaseRenderObject() = default;

Mat4x4 BaseRenderObject::SizeFactor() const
{
    Mat4x4 s;
    const double f = scaleWithGizmo ? GizmoDisplayScale : (scaleWithRenderables ? RenderableDisplayScale : 1.0);
    s.m[0] = s.m[5] = s.m[10] = f;
    return s;
}

Mat4x4 BaseRenderObject::WorldWithSize() const
{
    // S scales the parent's translation but not the local one: with a factor of 2, parent x = 1
    // and local x = 5, the object's origin lands at 1 × 2 + 5 = 7.
    return parentTransform.Multiply(SizeFactor()).Multiply(localTransform);
}

void BaseRenderObject::UploadArrays(const PrimitiveArrays& arrays, GLenum colourUsage, bool withTexcoord)
{
    if (!QOpenGLContext::currentContext())
        return;
    vao->create();
    // Bound before the rest, because it records the attribute pointers and the index buffer set up
    // below.
    vao->bind();

    colourBuffer->create();
    colourBuffer->setUsagePattern(colourUsage == GL_DYNAMIC_DRAW ? QOpenGLBuffer::DynamicDraw
                                                                 : QOpenGLBuffer::StaticDraw);
    colourBuffer->bind();
    colourBuffer->allocate(arrays.colours.data(), static_cast<int>(arrays.colours.size() * ColourStride));
    // An attribute takes its data from the vertex buffer bound at this moment, so it must be set
    // before vertexBuffer is bound.
    BindAttribute("color", 0, 4, ColourStride);

    vertexBuffer->create();
    vertexBuffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
    vertexBuffer->bind();
    vertexBuffer->allocate(arrays.vertices.data(), static_cast<int>(arrays.vertices.size() * VertexStride));
    BindAttribute("position", offsetof(VertexRecord, position), 3, VertexStride);
    BindAttribute("normal", offsetof(VertexRecord, normal), 3, VertexStride);
    if (withTexcoord)
        BindAttribute("texcoord", offsetof(VertexRecord, texcoord), 2, VertexStride);

    indexBuffer->create();
    indexBuffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
    indexBuffer->bind();
    // Indices are 16-bit, matching GL_UNSIGNED_SHORT in DrawIndexed; changing one means changing
    // both.
    indexBuffer->allocate(arrays.indices.data(), static_cast<int>(arrays.indices.size() * sizeof(uint16_t)));
}

void BaseRenderObject::BindAttribute(const char* input, int byteOffset, int tupleSize, int stride)
{
    if (!program)
        return;
    const int location = program->attributeLocation(input);
    // A location of -1 also occurs when the linker dropped an input the shader never uses.
    if (location < 0)
        return;
    program->enableAttributeArray(location);
    program->setAttributeBuffer(location, GL_FLOAT, byteOffset, tupleSize, stride);
}

void BaseRenderObject::UploadColours(const ColourRecord* colours, int count)
{
    MapAndCopy(*colourBuffer, colours, count * ColourStride);
}

void BaseRenderObject::MapAndCopy(QOpenGLBuffer& buffer, const void* data, int bytes)
{
    // Before the first upload there is nothing to map, so a colour change then reaches only the
    // CPU records.
    if (!QOpenGLContext::currentContext() || !vao->isCreated() || !buffer.isCreated() || bytes <= 0)
        return;
    vao->bind();
    buffer.bind();
    // Invalidating discards the buffer's entire old content, not just the mapped range, so callers
    // must supply all of the data.
    if (void* mapped = buffer.mapRange(0, bytes, QOpenGLBuffer::RangeWrite | QOpenGLBuffer::RangeInvalidateBuffer))
        std::memcpy(mapped, data, static_cast<std::size_t>(bytes));
    buffer.unmap();
    vao->release();
    // The index buffer stays recorded in the vertex array object: release it only after the object.
    buffer.release();
}

Mat4x4 BaseRenderObject::AlongSegment(const Vec3& from, const Vec3& dir, double extentY)
{
    // Avoids dividing by zero for a shape that is flat in y. Otherwise a 1.5 high shape along a
    // segment of length 3 is stretched by 2.
    const double e = extentY == 0.0 ? 1.0 : extentY;
    Mat4x4 stretch;
    stretch.m[5] = dir.Length() / e;
    Vec3 e3{1, 1, 1};
    e3.Normalize();
    Vec3 d = dir;
    d.Normalize();
    Vec3 c = d.Cross(e3);
    c.Normalize();
    // Recomputed so that all three axes are perpendicular. For a dir along +X, c is (0, -0.707,
    // 0.707) and e3 becomes (0, 0.707, 0.707).
    e3 = c.Cross(d);
    e3.Normalize();
    Mat4x4 rotation;
    // With row vectors, row r is where the shape's own axis r ends up, so putting d second turns y
    // along the segment.
    const Vec3 rows[3] = {c, d, e3};
    for (int r = 0; r < 3; ++r) {
        rotation.m[4 * r] = rows[r].x;
        rotation.m[4 * r + 1] = rows[r].y;
        rotation.m[4 * r + 2] = rows[r].z;
    }
    Mat4x4 move;
    move.m[12] = from.x;
    move.m[13] = from.y;
    move.m[14] = from.z;
    // The stretch has to come first, while the shape's length still lies along y.
    return stretch.Multiply(rotation).Multiply(move);
}

void BaseRenderObject::StoreAndUploadColour(std::vector<ColourRecord>& records, double r, double g, double b, double a)
{
    colour.r = static_cast<float>(r);
    colour.g = static_cast<float>(g);
    colour.b = static_cast<float>(b);
    colour.a = static_cast<float>(a);
    for (ColourRecord& record : records) {
        record.r = colour.r;
        record.g = colour.g;
        record.b = colour.b;
        record.a = colour.a;
    }
    UploadColours(records.data(), static_cast<int>(records.size()));
}

void BaseRenderObject::SetModelMatrix(const Mat4x4& model)
{
    program->setUniformValue("modelmat", ToColumnForm(model));
}

void BaseRenderObject::DrawIndexed(GLenum mode, int count, const Mat4x4& model, int instances)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    // The vertex array object is missing before the first upload and after DestroyGLNames.
    if (!program || !context || !vao->isCreated())
        return;
    program->bind();
    SetModelMatrix(model);
    vao->bind();
    // Counts one per call whatever the instance count; a plain tally orders no other memory, so
    // relaxed is enough.
    RenderObjectDrawCalls.fetch_add(1, std::memory_order_relaxed);
    // Zero instances still takes this branch and draws nothing; only a negative count means a
    // plain draw.
    if (instances >= 0)
        context->extraFunctions()->glDrawElementsInstanced(mode, count, GL_UNSIGNED_SHORT, nullptr, instances);
    else
        context->functions()->glDrawElements(mode, count, GL_UNSIGNED_SHORT, nullptr);
    vao->release();
    program->release();
}

void BaseRenderObject::DestroyGLNames()
{
    if (!QOpenGLContext::currentContext())
        return;
    // Destroying a Qt buffer that was never created does nothing, so unused buffers need no check.
    for (QOpenGLBuffer* buffer : {vertexBuffer.get(), indexBuffer.get(), colourBuffer.get(), blendWeightBuffer.get(),
                                  extraBuffer.get()})
        buffer->destroy();
    vao->destroy();
}

} // namespace TAVO::Renderer

/*
 * Keeps a strip of points on the CPU and mirrors it into GL buffers of fixed size. The vertex and
 * index arrays are as long as the capacity, while the points list holds just those in use, and its
 * length is what Draw and DrawThick pass as the index count. Build has to come first, as it sizes
 * the arrays and creates the buffers; later changes rewrite CPU records and then upload the part
 * that changed. Without a current context the upload is skipped and the CPU side still changes.
 * The picking tests read the points list and need no GL.
 */
#include "renderer/objects/PolyLine.h"

#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>

#include <spdlog/spdlog.h>

#include <algorithm>

namespace TAVO::Renderer {

namespace {

// The highest index is then 65535, the largest a uint16_t can hold.
constexpr unsigned MaxCapacity = 65536; // 16-bit indices
constexpr int VertexStride = sizeof(VertexRecord);

} // namespace

PolyLine::PolyLine() : BaseRenderObject(std::string()) {}

PolyLine::~PolyLine()
{
    ReleaseGL();
}

// Needs i below the capacity given to Build. The index equals the record's own position, so the
// strip runs in list order.
void PolyLine::WriteRecord(std::size_t i, const Vec3& p)
{
    VertexRecord& v = vertices[i];
    v.position[0] = static_cast<float>(p.x);
    v.position[1] = static_cast<float>(p.y);
    v.position[2] = static_cast<float>(p.z);
    v.color[0] = lineColour.r;
    v.color[1] = lineColour.g;
    v.color[2] = lineColour.b;
    v.color[3] = lineColour.a;
    indices[i] = static_cast<uint16_t>(i);
}

void PolyLine::Build(QOpenGLShaderProgram* program_, const std::vector<Vec3>& points_, double thickness_,
                     int colourMode_, unsigned capacity_)
{
    if (released)
        return;
    // The caller may hand in this line's own list, and then there is nothing to copy.
    if (&points_ != &points)
        points = points_;
    thickness = thickness_;
    colourMode = colourMode_;
    program = program_;
    capacity = std::min(capacity_, MaxCapacity);
    if (points.size() > capacity)
        points.resize(capacity);
    // Sized for the full capacity, so the buffers allocated below have room for later points and
    // never need to grow.
    vertices.assign(capacity, VertexRecord());
    indices.assign(capacity, 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        VertexRecord& v = vertices[i];
        v.position[0] = static_cast<float>(points[i].x);
        v.position[1] = static_cast<float>(points[i].y);
        v.position[2] = static_cast<float>(points[i].z);
        v.color[0] = 0.0f;
        v.color[1] = 1.0f;
        v.color[2] = 0.0f;
        v.color[3] = 1.0f;
        indices[i] = static_cast<uint16_t>(i);
    }
    // The vertex array object is then not created, and the later uploads check for that.
    if (!QOpenGLContext::currentContext())
        return;
    vao->create();
    // Bound before the rest because it records the attribute layout and the index buffer binding
    // that drawing relies on.
    vao->bind();
    vertexBuffer->create();
    vertexBuffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
    vertexBuffer->bind();
    vertexBuffer->allocate(vertices.data(), static_cast<int>(capacity * VertexStride));
    BindAttribute("position", offsetof(VertexRecord, position), 3, VertexStride);
    BindAttribute("normal", offsetof(VertexRecord, normal), 3, VertexStride);
    BindAttribute("color", offsetof(VertexRecord, color), 4, VertexStride);
    indexBuffer->create();
    indexBuffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
    indexBuffer->bind();
    indexBuffer->allocate(indices.data(), static_cast<int>(capacity * sizeof(uint16_t)));
}

// n must not exceed the capacity, because write fills existing storage and does not enlarge it.
void PolyLine::UploadPrefix(std::size_t n)
{
    if (n == 0 || !QOpenGLContext::currentContext() || !vao->isCreated())
        return;
    // Binding an index buffer changes the bound vertex array object, so this line's own has to be
    // bound first.
    vao->bind();
    vertexBuffer->bind();
    vertexBuffer->write(0, vertices.data(), static_cast<int>(n * VertexStride));
    indexBuffer->bind();
    indexBuffer->write(0, indices.data(), static_cast<int>(n * sizeof(uint16_t)));
    vao->release();
}

void PolyLine::AddPoint(const Vec3& p)
{
    // The second test matters before Build and after ReleaseGL, when the record array is empty
    // although capacity is not zero.
    if (points.size() >= capacity || points.size() >= vertices.size()) {
        spdlog::critical("PolyLine is Full, cannot add any more vertices");
        return;
    }
    points.push_back(p);
    const std::size_t a = points.size() - 1;
    WriteRecord(a, p);
    if (!QOpenGLContext::currentContext() || !vao->isCreated())
        return;
    vao->bind();
    vertexBuffer->bind();
    // Just the new element is sent: for the sixth point, a = 5, the index goes to byte 10.
    vertexBuffer->write(static_cast<int>(a * VertexStride), &vertices[a], VertexStride);
    indexBuffer->bind();
    indexBuffer->write(static_cast<int>(a * sizeof(uint16_t)), &indices[a], sizeof(uint16_t));
    vao->release();
}

void PolyLine::SetPoints(const std::vector<Vec3>& list)
{
    if (list.size() > capacity || list.size() > vertices.size()) {
        spdlog::critical("Point Array size too large ( > {0} )", capacity);
        return;
    }
    // A shorter list leaves old records behind it in the arrays, but they lie beyond the count
    // that Draw uses.
    points = list;
    for (std::size_t i = 0; i < points.size(); ++i)
        WriteRecord(i, points[i]);
    UploadPrefix(points.size());
}

void PolyLine::Clear()
{
    for (std::size_t i = 0; i < points.size(); ++i) {
        VertexRecord& v = vertices[i];
        std::fill(std::begin(v.position), std::end(v.position), 0.0f);
        std::fill(std::begin(v.color), std::end(v.color), 0.0f);
        indices[i] = 0;
    }
    // Uploaded before the list is emptied, because its length says how many records to send.
    UploadPrefix(points.size());
    points.clear();
}

void PolyLine::SetColor(double r, double g, double b, double a)
{
    // Kept for points added later; the current ones are rewritten below.
    lineColour = {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a), 0.0f};
    colour = lineColour;
    for (std::size_t i = 0; i < points.size(); ++i)
        WriteRecord(i, points[i]);
    UploadPrefix(points.size());
}

void PolyLine::DrawStrip(GLenum mode, int count, int instances)
{
    if (!program)
        return;
    // Uniforms apply to the bound program, so they are set between bind and release.
    program->bind();
    program->setUniformValue("Thickness", static_cast<float>(thickness));
    program->setUniformValue("MiterLimit", 0.5f);
    program->release();
    DrawIndexed(mode, count, WorldWithoutSize(), instances);
}

void PolyLine::Draw()
{
    if (visible)
        DrawStrip(GL_LINE_STRIP, static_cast<int>(points.size()), -1);
}

void PolyLine::DrawThick(bool adjacency)
{
    if (!visible)
        return;
    // In an adjacency strip the first and last points serve only as neighbours, so six points draw
    // three segments.
    if (adjacency)
        DrawStrip(GL_LINE_STRIP_ADJACENCY, static_cast<int>(points.size()), -1);
    else
        Draw();
}

// Four adjacency indices make one segment, from the second point to the third, repeated per
// instance.
void PolyLine::DrawInstanced(int count)
{
    if (count > 0 && visible)
        DrawStrip(GL_LINE_STRIP_ADJACENCY, 4, count);
}

// Tests the segments in list order and stops at the first one hit, so nearHit belongs to that
// segment, which need not be the one closest to the origin.
bool PolyLine::PickRay(Vec3 origin, Vec3 direction)
{
    if (points.size() < 2)
        return false;
    const double halfWidth = 0.01 * pickScale;
    for (std::size_t c = 0; c + 1 < points.size(); ++c) {
        nearHit = NoHitDistance;
        Vec3 d = points[c + 1].Subtract(points[c]);
        const double length = d.Length();
        d.Normalize();
        // A helper direction for finding two axes square to the segment: y is perpendicular to d
        // and s, then x to y and d.
        Vec3 s{1, 1, 1};
        s.Normalize();
        Vec3 y = d.Cross(s);
        y.Normalize();
        Vec3 x = y.Cross(d);
        x.Normalize();
        // The segment's frame in column-vector form (columns x, y, d and the start point), inverted:
        // the caller's world ray goes into each segment's frame afresh.
        Mat4x4 frame;
        // Elements are stored row by row, so the start point, as the fourth column, lands in m[3],
        // m[7] and m[11].
        const Vec3 columns[4] = {x, y, d, points[c]};
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 3; ++row)
                frame.m[4 * row + col] = columns[col].At(row);
        const Mat4x4 toSegment = frame.Inverse();
        BoundingBox prism;
        prism.minX = prism.minY = -halfWidth;
        prism.maxX = prism.maxY = halfWidth;
        prism.minZ = 0.0;
        prism.maxZ = length;
        // In this frame the prism is an axis-aligned box from 0 to length along z. The start point
        // shifts the ray's origin but not its direction, and the unit axes keep distances as they
        // are in the world.
        if (prism.IntersectRay(toSegment.TransformPointProjective(origin), toSegment.TransformDirection(direction))) {
            nearHit = prism.nearHit;
            return true;
        }
    }
    return false;
}

// Takes four planes, not a ray. An end point inside them settles a segment at once; otherwise its
// crossings with the planes are tried.
bool PolyLine::IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4])
{
    if (points.size() < 2)
        return false;
    for (std::size_t c = 0; c + 1 < points.size(); ++c) {
        const Vec3& p = points[c];
        if (PointInsidePlanes(p, planePoints, planeNormals) || PointInsidePlanes(points[c + 1], planePoints, planeNormals))
            return true;
        Vec3 d = points[c + 1].Subtract(p);
        const double length = d.Length();
        d.Normalize();
        // Where the segment's line crosses each plane: inside the segment and inside all four planes
        // (nudged off the plane it lies on) means the segment crosses into the rectangle.
        for (int i = 0; i < 4; ++i) {
            const Vec3& n = planeNormals[i];
            const double den = n.Dot(d);
            // The segment runs parallel to this plane, so there is no single crossing to compute.
            if (den == 0.0)
                continue;
            // Solves n · (p + t d) = n · q for a point q of the plane. With the plane x = 5, p at
            // x = 2 and d along x, t is 3.
            const auto t = static_cast<float>((static_cast<float>(n.Dot(planePoints[i])) - n.Dot(p)) / den);
            Vec3 crossing = p.Add(d.Scale(t));
            const double along = crossing.Subtract(p).Length();
            Vec3 towards = crossing.Subtract(p);
            towards.Normalize();
            crossing = crossing.Add(n.Scale(0.00001));
            // A crossing behind the start gives a direction opposite to d, and one past the end
            // gives along greater than length; both are rejected.
            if (towards.Equals(d) && length > along && PointInsidePlanes(crossing, planePoints, planeNormals))
                return true;
        }
    }
    return false;
}

// The points and the capacity stay. The record array is empty afterwards, which makes AddPoint
// refuse, and the flag makes Build return at once.
void PolyLine::ReleaseGL()
{
    DestroyGLNames();
    vertices.clear();
    vertices.shrink_to_fit();
    indices.clear();
    indices.shrink_to_fit();
    released = true;
}

} // namespace TAVO::Renderer

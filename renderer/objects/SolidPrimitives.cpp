/*
 * Box, ring and truncated cone solids that keep their mesh in CPU arrays beside the GL buffers.
 * Shape computes the arrays; Build stores the program, shapes and uploads; drawing then uses the
 * buffers with a matrix worked out at each call. The hit tests read the CPU vertices, so they need
 * Shape but no upload, and a hidden object answers no to both. Releasing differs: the cube keeps
 * its arrays, while the torus and cone drop theirs and must be shaped again before further use.
 */
#include "renderer/objects/SolidPrimitives.h"

#include "renderer/objects/DisplayScale.h"

#include <QMatrix4x4>
#include <QOpenGLBuffer>

#include <algorithm>
#include <iostream>

namespace TAVO::Renderer {

// ---- Cube ----

Cube::Cube() : BaseRenderObject(std::string()) {}

Cube::~Cube()
{
    // A virtual call inside a destructor runs this class's own version, so a subclass's ReleaseGL
    // would not be reached from here.
    ReleaseGL();
}

void Cube::Shape(double sx, double sy, double sz)
{
    sizeX = sx;
    sizeY = sy;
    sizeZ = sz;
    arrays = CubeArrays(sx, sy, sz);
}

void Cube::Build(QOpenGLShaderProgram* program_, double sx, double sy, double sz)
{
    program = program_;
    Shape(sx, sy, sz);
    UploadArrays(arrays, GL_STATIC_DRAW, false);
}

void Cube::BuildFromCorners(QOpenGLShaderProgram* program_, const Vec3 corners[8])
{
    program = program_;
    ShapeFromCorners(corners);
    UploadArrays(arrays, GL_STATIC_DRAW, false);
}

void Cube::DrawInstanced(int count)
{
    // 36 indices are 6 faces × 2 triangles × 3 corners, the same for sized and corner-built boxes,
    // so no count is stored.
    if (visible)
        DrawIndexed(GL_TRIANGLES, 36, WorldWithSize(), count);
}

void Cube::SetColor(double r, double g, double b, double a)
{
    StoreAndUploadColour(arrays.colours, r, g, b, a);
}

bool Cube::IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4])
{
    if (!visible)
        return false;
    // Shape and ShapeFromCorners replace the vertices without touching the box, so it is fitted
    // afresh before each test.
    boundingBox.FitVertices(arrays.vertices);
    return BoxInsidePlanes(boundingBox, WorldWithSize(), planePoints, planeNormals);
}

bool Cube::PickRay(Vec3 origin, Vec3 direction)
{
    if (!visible)
        return false;
    boundingBox.FitVertices(arrays.vertices);
    return RayHitsBox(boundingBox, WorldWithSize(), origin, direction);
}

void Cube::Draw()
{
    if (visible)
        DrawIndexed(GL_TRIANGLES, 36, WorldWithSize());
}

void Cube::ReleaseGL()
{
    DestroyGLNames();
}

// ---- Torus ----

Torus::Torus() : BaseRenderObject(std::string()) {}

Torus::~Torus()
{
    ReleaseGL();
}

void Torus::Shape(double majorRadius_, double tubeRadiusZ_, double tubeRadius_, unsigned sides, unsigned rings,
                  bool offsetStart)
{
    majorRadius = majorRadius_;
    tubeRadiusZ = tubeRadiusZ_;
    tubeRadius = tubeRadius_;
    sidesPlusOne = static_cast<int>(sides + 1);
    ringsPlusOne = static_cast<int>(rings + 1);
    arrays = TorusArrays(majorRadius, tubeRadiusZ, tubeRadius, sides, rings, offsetStart);
    indexCount = static_cast<unsigned>(arrays.indices.size());
}

void Torus::Build(QOpenGLShaderProgram* program_, double majorRadius_, double tubeRadiusZ_, double tubeRadius_,
                  unsigned sides, unsigned rings, bool offsetStart)
{
    program = program_;
    Shape(majorRadius_, tubeRadiusZ_, tubeRadius_, sides, rings, offsetStart);
    UploadArrays(arrays, GL_DYNAMIC_DRAW, false);
}

void Torus::DrawInstanced(int count)
{
    DrawIndexed(GL_TRIANGLES, static_cast<int>(indexCount), WorldWithoutSize(), count);
}

void Torus::SetColor(double r, double g, double b, double a)
{
    StoreAndUploadColour(arrays.colours, r, g, b, a);
}

void Torus::RefreshBoundingSphere()
{
    boundingSphere.centre = WorldWithoutSize().GetTranslation();
    // Worked out at test time because the local transform and the display scale may change after
    // Shape: a longest column of 1.5, a display scale of 0.5 and a major radius of 2 give 1.5.
    boundingSphere.radius = LargestColumnLength(localTransform) * RenderableDisplayScale * majorRadius;
}

bool Torus::IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4])
{
    if (!visible)
        return false;
    RefreshBoundingSphere();
    boundingBox.FitVertices(arrays.vertices);
    return BoxInsidePlanes(boundingBox, WorldWithoutSize(), planePoints, planeNormals);
}

bool Torus::PickRay(Vec3 origin, Vec3 direction)
{
    if (!visible)
        return false;
    RefreshBoundingSphere();
    boundingBox.FitVertices(arrays.vertices);
    return boundingSphere.IntersectRay(origin, direction);
}

void Torus::Draw()
{
    if (visible)
        DrawIndexed(GL_TRIANGLES, static_cast<int>(indexCount), WorldWithoutSize());
}

void Torus::ReleaseGL()
{
    DestroyGLNames();
    arrays = PrimitiveArrays();
    // With the count at zero, a later draw requests no indices from the destroyed buffers.
    indexCount = 0;
}

// ---- Cone ----

Cone::Cone() : BaseRenderObject(std::string()) {}

Cone::~Cone()
{
    ReleaseGL();
}

void Cone::Shape(double startAngle_, double endAngle_, double height_, double bottomRadius_, double topRadius_,
                 unsigned segments_)
{
    // Only the upper end is limited: 400 becomes 360, while -30 passes unchanged.
    startAngle = std::min(startAngle_, 360.0);
    endAngle = std::min(endAngle_, 360.0);
    // The start angle turns the whole cone about y; the rings are laid out from angle 0.
    QMatrix4x4 turn;
    turn.rotate(static_cast<float>(startAngle), 0.0f, 1.0f, 0.0f);
    Mat4x4 local;
    // QMatrix4x4 is indexed (row, column) for column vectors, while m holds the row-vector form,
    // so the copy transposes. A start angle of 90 has turn(2, 0) = -1, which lands in m[2]: local
    // x maps to -z.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            local.m[4 * i + j] = turn(j, i);
    // This replaces the whole local transform, so a scale or offset set earlier is lost; apply it
    // after shaping.
    SetLocalTransform(local);
    height = height_;
    bottomRadius = bottomRadius_;
    topRadius = topRadius_;
    segments = static_cast<int>(segments_);
    arrays = ConeArrays(startAngle, endAngle, height, bottomRadius, topRadius, segments_);
    indexCount = static_cast<unsigned>(arrays.indices.size());
}

void Cone::Build(QOpenGLShaderProgram* program_, double startAngle_, double endAngle_, double height_,
                 double bottomRadius_, double topRadius_, unsigned segments_)
{
    program = program_;
    Shape(startAngle_, endAngle_, height_, bottomRadius_, topRadius_, segments_);
    UploadArrays(arrays, GL_STATIC_DRAW, false);
}

void Cone::SetAngles(double startAngle_, double endAngle_)
{
    startAngle = std::min(startAngle_, 360.0);
    endAngle = std::min(endAngle_, 360.0);
    // The segment count is that of the last Shape, and indexCount is not refreshed here, so the
    // update relies on the number of indices staying the same.
    ReshapeCone(arrays, startAngle, endAngle, height, bottomRadius, topRadius, static_cast<unsigned>(segments));
    // Writes into the buffers that Build made, so Build must come first. Lengths are in bytes: 60
    // indices of 2 bytes are 120.
    MapAndCopy(*vertexBuffer, arrays.vertices.data(), static_cast<int>(arrays.vertices.size() * sizeof(VertexRecord)));
    MapAndCopy(*indexBuffer, arrays.indices.data(), static_cast<int>(arrays.indices.size() * sizeof(uint16_t)));
}

void Cone::AlignBetweenPoints(Vec3 p, Vec3 q)
{
    boundingBox.FitVertices(arrays.vertices);
    // The extent is measured from the vertices, not taken from height: vertices from y = 0 to y =
    // 2 give 2. Without vertices it is 0.
    const double spread = arrays.vertices.empty() ? 0.0 : boundingBox.maxY - boundingBox.minY;
    // The axis runs from q to p: q = (0, 1, 0) and p = (0, 4, 0) give (0, 3, 0).
    parentTransform = AlongSegment(q, p.Subtract(q), spread);
}

void Cone::DrawInstanced(int count)
{
    DrawIndexed(GL_TRIANGLES, static_cast<int>(indexCount), WorldWithoutSize(), count);
}

void Cone::SetColor(double r, double g, double b, double a)
{
    StoreAndUploadColour(arrays.colours, r, g, b, a);
}

bool Cone::IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4])
{
    if (scaleWithGizmo)
        std::cout << "Cone planepoints[4]  using Gizmohandler current Size: " << GizmoDisplayScale << "\n";
    if (!visible)
        return false;
    boundingBox.FitVertices(arrays.vertices);
    return BoxInsidePlanes(boundingBox, WorldWithSize(), planePoints, planeNormals);
}

bool Cone::PickRay(Vec3 origin, Vec3 direction)
{
    if (scaleWithGizmo)
        std::cout << "Cone using Gizmohandler current Size: " << GizmoDisplayScale << "\n";
    if (!visible)
        return false;
    boundingBox.FitVertices(arrays.vertices);
    return RayHitsBox(boundingBox, WorldWithSize(), origin, direction);
}

void Cone::Draw()
{
    if (visible)
        DrawIndexed(GL_TRIANGLES, static_cast<int>(indexCount), WorldWithoutSize());
}

void Cone::ReleaseGL()
{
    DestroyGLNames();
    arrays = PrimitiveArrays();
    indexCount = 0;
}

} // namespace TAVO::Renderer

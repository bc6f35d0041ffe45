/*
 * Tessellates a ball into CPU arrays and uploads them; drawing uses the buffers, while hit tests
 * use the arrays and two bounds refreshed at each call. A click is decided by the bounding sphere,
 * a selection rectangle by the vertex box. ReleaseGL drops the arrays as well, so Shape or Build
 * must run again before further use.
 */
#include "renderer/objects/Sphere.h"

namespace TAVO::Renderer {

Sphere::Sphere() : BaseRenderObject(std::string()) {}

Sphere::~Sphere()
{
    ReleaseGL();
}

void Sphere::Shape(double radius_, unsigned slices, unsigned stacks)
{
    radius = radius_;
    columns = slices + 1;
    rows = stacks + 1;
    arrays = SphereArrays(radius, slices, stacks);
    indexCount = static_cast<unsigned>(arrays.indices.size());
}

void Sphere::Build(QOpenGLShaderProgram* program_, double radius_, unsigned slices, unsigned stacks)
{
    program = program_;
    Shape(radius_, slices, stacks);
    UploadArrays(arrays, GL_STATIC_DRAW, false);
}

void Sphere::DrawInstanced(int count)
{
    DrawIndexed(GL_TRIANGLES, static_cast<int>(indexCount), WorldWithoutSize(), count);
}

void Sphere::SetColor(double r, double g, double b, double a)
{
    StoreAndUploadColour(arrays.colours, r, g, b, a);
}

void Sphere::RefreshBoundingSphere()
{
    boundingSphere.centre = WorldWithSize().GetTranslation();
    // The longest column keeps the bound large enough under uneven scaling: column lengths 1, 3
    // and 2 with radius 0.5 give 1.5.
    boundingSphere.radius = LargestColumnLength(localTransform) * radius;
}

bool Sphere::IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4])
{
    if (!visible)
        return false;
    RefreshBoundingSphere();
    boundingBox.FitVertices(arrays.vertices);
    return BoxInsidePlanes(boundingBox, WorldWithSize(), planePoints, planeNormals);
}

bool Sphere::PickRay(Vec3 origin, Vec3 direction)
{
    if (!visible)
        return false;
    RefreshBoundingSphere();
    boundingBox.FitVertices(arrays.vertices);
    return boundingSphere.IntersectRay(origin, direction);
}

void Sphere::Draw()
{
    if (!visible)
        return;
    DrawIndexed(GL_TRIANGLES, static_cast<int>(indexCount), WorldWithoutSize());
}

void Sphere::ReleaseGL()
{
    DestroyGLNames();
    arrays = PrimitiveArrays();
    // No indices remain, so a later draw asks for none.
    indexCount = 0;
}

} // namespace TAVO::Renderer

#pragma once
// Small drawing steps that several renderables repeat: a uniform scale matrix, a uniform set on a
// program for one value, and the ray and box tests of a renderable that answers with one object.
// Render thread with the context current (the program setters); the tests need no context.
#include "core/math/Mat4x4.h"
#include "core/math/Vec3.h"
#include "renderer/objects/BaseRenderObject.h"

#include <QOpenGLShaderProgram>

namespace TAVO::Renderer {

using Math::Mat4x4;
using Math::Vec3;

inline Mat4x4 UniformScale(double s)
{
    Mat4x4 m;
    m.m[0] = m.m[5] = m.m[10] = s;
    return m;
}

// Binds the program, sets the uniform and releases it; nothing without a program.
template <class T>
void SetProgramUniform(QOpenGLShaderProgram* program, const char* name, T value)
{
    if (!program)
        return;
    program->bind();
    program->setUniformValue(name, value);
    program->release();
}

// The click test of a renderable drawn by one object: false when hidden or without the object;
// otherwise the object's test, with the object's near distance written whether it hit or not.
inline bool PickWithObject(bool visible, BaseRenderObject* object, const Vec3& origin, const Vec3& direction,
                           double* distance)
{
    if (!visible || !object)
        return false;
    const bool hit = object->PickRay(origin, direction);
    if (distance)
        *distance = object->GetNearHit();
    return hit;
}

// The box test of a renderable drawn by one object.
inline bool BoxWithObject(bool visible, BaseRenderObject* object, const Vec3 planePoints[4], const Vec3 planeNormals[4])
{
    return visible && object && object->IntersectRay(planePoints, planeNormals);
}

} // namespace TAVO::Renderer

#pragma once
// The geometry of the primitives as the GPU buffers hold it, made on the CPU alone: vertex records
// (position, and for sprites texture coordinates, plus the vertex colour; every other float 0), one
// colour record per vertex and 16-bit triangle or line indices. Upload and drawing are the render
// objects' business; these functions make no GL call and are tested without a context.
#include "core/math/Vec3.h"
#include "core/objectmodel/records/VertexInfo.h"
#include "renderer/objects/HitTests.h"

#include <cstdint>
#include <vector>

namespace TAVO::Renderer {

using SceneObj::VertexRecord;

struct PrimitiveArrays {
    std::vector<VertexRecord> vertices;
    std::vector<ColourRecord> colours;
    std::vector<uint16_t> indices;
};

// UV sphere of radius r: (slices + 1) columns of (stacks + 1) vertices, poles on the z axis
// (vertex 0 at +z), the last column repeating the first; 6 × slices × stacks indices; red.
// Needs slices, stacks >= 1.
PrimitiveArrays SphereArrays(double radius, unsigned slices, unsigned stacks);

// The eight cube corners for half sizes hx, hy, hz, in the corner order the cube and the hollow box
// share: (−,−,−), (−,+,−), (+,+,−), (+,−,−), then the same at +z.
void CubeCorners(double hx, double hy, double hz, Vec3 out[8]);
// Box of the given sizes: corner k coloured by the fixed corner palette, colour records left zero.
PrimitiveArrays CubeArrays(double sizeX, double sizeY, double sizeZ);
// Box on the given corners, red in vertices and colour records.
PrimitiveArrays CubeArraysFromCorners(const Vec3 corners[8]);

// Ring around the z axis in the x-y plane: (rings + 1) × (sides + 1) vertices, 6 × that many
// indices; with offsetStart the closing quads are empty (zeros). Red. Needs sides, rings >= 1.
PrimitiveArrays TorusArrays(double majorRadius, double tubeRadiusZ, double tubeRadius, unsigned sides, unsigned rings,
                            bool offsetStart);

// Truncated cone (or sector of one) along +y: bottom centre, top centre, bottom ring, top ring
// (2 × segments + 2 vertices, green), 12 × segments indices. Angles in degrees, above 360 lowered to
// 360; the rings run from 0 to −(end − start). Fewer than 2 segments give empty arrays.
PrimitiveArrays ConeArrays(double startAngle, double endAngle, double height, double bottomRadius,
                           double topRadius, unsigned segments);
// Writes the cone's positions (and resets vertex colours to green) for new angles, and its twelve
// sector-closing indices, into arrays made by ConeArrays with the same segments.
void ReshapeCone(PrimitiveArrays& cone, double startAngle, double endAngle, double height, double bottomRadius,
                 double topRadius, unsigned segments);

// Quad of width × height in its x-y plane with texture coordinates, both windings (12 indices), green.
PrimitiveArrays SpriteArrays(double width, double height);

// Floor grid (y = 0): lines of constant z from −sizeZ/2 while below sizeZ/2 + stepZ, then lines of
// constant x likewise; grey, except the z line and the x line that straddle 0 (axis colours).
PrimitiveArrays GridArrays(float sizeX, float sizeZ, float stepX, float stepZ);

// The vertex colour of every record.
void PaintVertices(std::vector<VertexRecord>& vertices, float r, float g, float b, float a);

} // namespace TAVO::Renderer

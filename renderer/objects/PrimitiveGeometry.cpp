/*
 * Computes vertex, colour and index arrays for spheres, boxes, tori, cones, sprites and grids,
 * without any GL call. A builder places and colours its vertices, fills the separate colour array,
 * from the vertices in all but CubeArrays, and writes indices that form triangles, or line pairs
 * for the grid. Indices are 16 bits wide, so a shape must stay within 65536 vertices; GridArrays
 * enforces that itself, while the sphere, torus and cone builders leave it to the caller's counts.
 * ReshapeCone changes a cone made by ConeArrays in place, through the position code both share.
 */
#include "renderer/objects/PrimitiveGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TAVO::Renderer {

namespace {

constexpr double Pi = std::numbers::pi;

void SetPosition(VertexRecord& v, double x, double y, double z)
{
    v.position[0] = static_cast<float>(x);
    v.position[1] = static_cast<float>(y);
    v.position[2] = static_cast<float>(z);
}

void SetColour(VertexRecord& v, float r, float g, float b, float a)
{
    v.color[0] = r;
    v.color[1] = g;
    v.color[2] = b;
    v.color[3] = a;
}

ColourRecord RecordOf(const VertexRecord& v)
{
    return {v.color[0], v.color[1], v.color[2], v.color[3], 0.0f};
}

// Colour records equal to the vertex colours.
void CopyVertexColours(PrimitiveArrays& arrays)
{
    // Resized first because transform writes into existing elements.
    arrays.colours.resize(arrays.vertices.size());
    std::transform(arrays.vertices.begin(), arrays.vertices.end(), arrays.colours.begin(), RecordOf);
}

// Two triangles for each side, in the corner numbering of CubeCorners: first the side at -z, then
// +x, +z, -x, -y and +y. Changing the corner order there breaks this table.
constexpr uint16_t CubeTriangles[36] = {0, 1, 2, 2, 3, 0, 3, 2, 6, 6, 7, 3, 7, 6, 5, 5, 4, 7,
                                        4, 5, 1, 1, 0, 4, 4, 0, 3, 3, 7, 4, 1, 5, 6, 6, 2, 1};

// Vertex 0 is the centre of the bottom and 1 that of the top; then come c bottom rim points and c
// top rim points. With four segments the bottom rim is 2..5 and the top rim 6..9. Both arrays must
// already have their full size, since the sector indices are written here too.
void ConePositions(PrimitiveArrays& cone, double startAngle, double endAngle, double height, double bottomRadius,
                   double topRadius, unsigned segments)
{
    const unsigned c = segments;
    // c rim points span c - 1 steps, so the last one lies on the far edge of the sector. Five
    // points over a whole turn are a quarter turn apart, and the fifth repeats the first. The rim
    // starts at angle 0 whatever startAngle is: the difference between the two angles sets the
    // extent. The minus sign takes it from +x towards -z.
    const double step = 2.0 * (-(endAngle - startAngle) / 360.0) * Pi / (c - 1.0);
    auto& v = cone.vertices;
    SetPosition(v[0], 0.0, 0.0, 0.0);
    SetPosition(v[1], 0.0, height, 0.0);
    for (unsigned j = 0; j < c; ++j) {
        const double angle = j * step;
        SetPosition(v[2 + j], std::cos(angle) * bottomRadius, 0.0, std::sin(angle) * bottomRadius);
        SetPosition(v[2 + c + j], std::cos(angle) * topRadius, height, std::sin(angle) * topRadius);
    }
    // Paints the vertex records alone, so a reshaped cone keeps the contents of its colour array.
    PaintVertices(v, 0.0f, 1.0f, 0.0f, 1.0f);

    // The twelve indices after the sides close a sector with its two flat faces; a whole turn needs none.
    uint16_t* sector = cone.indices.data() + 6 * (c - 1);
    // Zeros make triangles without area, which draw nothing, so the index count is the same for a
    // sector and a whole turn and ReshapeCone can switch between them.
    if (endAngle - startAngle == 360.0) {
        std::fill(sector, sector + 12, uint16_t{0});
    } else {
        // With four segments these are 0, 9, 5 and 1, 9, 0 for the face at the last rim points,
        // then 2, 1, 0 and 6, 1, 2 for the one at the first.
        const uint16_t closing[12] = {0, static_cast<uint16_t>(2 * c + 1), static_cast<uint16_t>(c + 1),
                                      1, static_cast<uint16_t>(2 * c + 1), 0,
                                      2, 1, 0,
                                      static_cast<uint16_t>(c + 2), 1, 2};
        std::copy(closing, closing + 12, sector);
    }
}

} // namespace

// Leaves the separate colour array of a PrimitiveArrays as it is; a caller who wants both changed
// has to update that one as well.
void PaintVertices(std::vector<VertexRecord>& vertices, float r, float g, float b, float a)
{
    for (VertexRecord& v : vertices)
        SetColour(v, r, g, b, a);
}

// The points lie in columns from the +z pole to the -z pole, with vertex (j, k) at j * rows + k.
// The last column repeats the first to close the seam, and each column has its own copy of both
// poles. 16 slices and 8 stacks give 17 * 9 = 153 vertices and 768 indices.
PrimitiveArrays SphereArrays(double radius, unsigned slices, unsigned stacks)
{
    PrimitiveArrays sphere;
    const unsigned columns = slices + 1;
    const unsigned rows = stacks + 1;
    sphere.vertices.resize(static_cast<std::size_t>(columns) * rows);
    for (unsigned j = 0; j <= slices; ++j) {
        const double phi = j * 2.0 * Pi / slices;
        for (unsigned k = 0; k <= stacks; ++k) {
            const double theta = k * Pi / stacks;
            VertexRecord& v = sphere.vertices[j * rows + k];
            SetPosition(v, std::sin(theta) * std::cos(phi) * radius, std::sin(theta) * std::sin(phi) * radius,
                        std::cos(theta) * radius);
            SetColour(v, 1.0f, 0.0f, 0.0f, 1.0f);
        }
    }
    CopyVertexColours(sphere);
    sphere.indices.reserve(6u * slices * stacks);
    for (unsigned i = 0; i < slices; ++i) {
        for (unsigned k = 0; k < stacks; ++k) {
            // a and b are the same row in neighbouring columns. With nine rows, i = 1 and k = 2
            // give a = 11 and b = 20, so the triangles are 11, 12, 21 and 21, 20, 11. At the poles
            // one of the two has no area.
            const auto a = static_cast<uint16_t>(i * rows + k);
            const auto b = static_cast<uint16_t>((i + 1) * rows + k);
            sphere.indices.insert(sphere.indices.end(),
                                  {a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(b + 1),
                                   static_cast<uint16_t>(b + 1), b, a});
        }
    }
    return sphere;
}

// Takes half sizes. Corners 0..3 go round the side at -hz and 4..7 repeat that order at +hz, so k
// and k + 4 share an edge along z.
void CubeCorners(double hx, double hy, double hz, Vec3 out[8])
{
    out[0] = {-hx, -hy, -hz};
    out[1] = {-hx, hy, -hz};
    out[2] = {hx, hy, -hz};
    out[3] = {hx, -hy, -hz};
    out[4] = {-hx, -hy, hz};
    out[5] = {-hx, hy, hz};
    out[6] = {hx, hy, hz};
    out[7] = {hx, -hy, hz};
}

PrimitiveArrays CubeArrays(double sizeX, double sizeY, double sizeZ)
{
    // One colour per corner, which goes into the vertex records and not into the colour array.
    static constexpr float Palette[8][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1},
                                            {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}};
    Vec3 corners[8];
    CubeCorners(sizeX / 2.0, sizeY / 2.0, sizeZ / 2.0, corners);
    PrimitiveArrays cube;
    cube.vertices.resize(8);
    cube.colours.resize(8); // stay zero: the box draws transparent black until it is given a colour
    for (int k = 0; k < 8; ++k) {
        SetPosition(cube.vertices[k], corners[k].x, corners[k].y, corners[k].z);
        SetColour(cube.vertices[k], Palette[k][0], Palette[k][1], Palette[k][2], Palette[k][3]);
    }
    cube.indices.assign(std::begin(CubeTriangles), std::end(CubeTriangles));
    return cube;
}

// The corners must come in the order of CubeCorners, because the same triangle table is used, but
// they need not form a box with right angles. Unlike in CubeArrays, the colour array matches the
// vertices.
PrimitiveArrays CubeArraysFromCorners(const Vec3 corners[8])
{
    PrimitiveArrays cube;
    cube.vertices.resize(8);
    for (int k = 0; k < 8; ++k) {
        SetPosition(cube.vertices[k], corners[k].x, corners[k].y, corners[k].z);
        SetColour(cube.vertices[k], 1.0f, 0.0f, 0.0f, 1.0f);
    }
    CopyVertexColours(cube);
    cube.indices.assign(std::begin(CubeTriangles), std::end(CubeTriangles));
    return cube;
}

// i runs round the ring and j round the tube, each with one extra step that repeats its start, so
// vertex (i, j) is at i * nJ + j. The tube has a separate radius along z, which makes its
// cross-section an ellipse when the two radii differ.
PrimitiveArrays TorusArrays(double majorRadius, double tubeRadiusZ, double tubeRadius, unsigned sides, unsigned rings,
                            bool offsetStart)
{
    const unsigned nJ = sides + 1;
    const unsigned nI = rings + 1;
    PrimitiveArrays torus;
    torus.vertices.resize(static_cast<std::size_t>(nI) * nJ);
    for (unsigned i = 0; i <= rings; ++i) {
        const double theta = i * 2.0 * Pi / rings;
        for (unsigned j = 0; j <= sides; ++j) {
            // With offsetStart the tube begins at its lowest point, z = -tubeRadiusZ, instead of
            // at its outer edge.
            const double phi = j * 2.0 * Pi / sides - (offsetStart ? Pi / 2.0 : 0.0);
            // Distance from the z axis: a major radius of 10 and a tube radius of 2 give 12 on the
            // outside and 8 on the inside.
            const double reach = std::cos(phi) * tubeRadius + majorRadius;
            VertexRecord& v = torus.vertices[i * nJ + j];
            SetPosition(v, reach * std::cos(theta), reach * std::sin(theta), std::sin(phi) * tubeRadiusZ);
            SetColour(v, 1.0f, 0.0f, 0.0f, 1.0f);
        }
    }
    CopyVertexColours(torus);

    auto& idx = torus.indices;
    // Exact: each of the nI rings, the last included, adds sides quads and one closing quad, so nJ
    // quads in all.
    idx.reserve(6u * nI * nJ);
    auto quad = [&idx](unsigned a, unsigned c) {
        idx.insert(idx.end(), {static_cast<uint16_t>(a), static_cast<uint16_t>(c), static_cast<uint16_t>(c + 1),
                               static_cast<uint16_t>(c + 1), static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a)});
    };
    // Zeros in place of the closing quads keep the index count equal for both settings of
    // offsetStart.
    auto closing = [&idx, offsetStart](unsigned a, unsigned b, unsigned c, unsigned d) {
        // The closing quads join coincident vertices (first and last ring and side repeat each other).
        if (offsetStart)
            idx.insert(idx.end(), 6, uint16_t{0});
        else
            idx.insert(idx.end(), {static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c),
                                   static_cast<uint16_t>(c), static_cast<uint16_t>(d), static_cast<uint16_t>(a)});
    };
    for (unsigned i = 0; i + 1 < nI; ++i) {
        for (unsigned j = 0; j + 1 < nJ; ++j)
            quad(i * nJ + j, (i + 1) * nJ + j);
        closing(i * nJ + nJ - 1, (i + 1) * nJ + nJ - 1, (i + 1) * nJ, i * nJ);
    }
    // Links the last ring back to ring 0. With 8 sides and 16 rings the last ring starts at vertex
    // 144.
    const unsigned last = (nI - 1) * nJ;
    for (unsigned j = 0; j + 1 < nJ; ++j)
        idx.insert(idx.end(), {static_cast<uint16_t>(last + j), static_cast<uint16_t>(j), static_cast<uint16_t>(j + 1),
                               static_cast<uint16_t>(j + 1), static_cast<uint16_t>(last + j + 1),
                               static_cast<uint16_t>(last + j)});
    closing(last + nJ - 1, nJ - 1, 0, last);
    return torus;
}

// segments counts rim points, so there are segments - 1 sides. The indices come in four blocks:
// sides, sector faces, bottom and top. With four segments that is 18 + 12 + 9 + 9 = 48, which is
// the 12 * c allocated below.
PrimitiveArrays ConeArrays(double startAngle, double endAngle, double height, double bottomRadius,
                           double topRadius, unsigned segments)
{
    const unsigned c = segments;
    PrimitiveArrays cone;
    if (c < 2)
        return cone; // the angular step divides by segments − 1
    cone.vertices.resize(2 * c + 2);
    cone.indices.assign(12u * c, 0);
    // Runs after both arrays are sized, because it writes into them by position, and before the
    // colours are copied, because it also paints the vertices. Angles above 360 count as 360.
    ConePositions(cone, std::min(startAngle, 360.0), std::min(endAngle, 360.0), height, bottomRadius, topRadius, c);
    CopyVertexColours(cone);

    uint16_t* out = cone.indices.data();
    for (unsigned m = 0; m + 1 < c; ++m) {
        // For m = 0 and four segments: 2, 3, 6 and 6, 3, 7, which is one quad between the two
        // rims.
        const uint16_t side[6] = {static_cast<uint16_t>(m + 2), static_cast<uint16_t>(m + 3),
                                  static_cast<uint16_t>(m + 2 + c), static_cast<uint16_t>(m + 2 + c),
                                  static_cast<uint16_t>(m + 3), static_cast<uint16_t>(m + 3 + c)};
        out = std::copy(side, side + 6, out);
    }
    out += 12; // the sector indices, written by ConePositions
    for (unsigned u = 0; u + 1 < c; ++u) {
        // Wound the opposite way to the top, so that with a positive height and sweep the two ends
        // face away from each other, down and up.
        const uint16_t bottom[3] = {static_cast<uint16_t>(u + 3), static_cast<uint16_t>(u + 2), 0};
        out = std::copy(bottom, bottom + 3, out);
    }
    for (unsigned w = 0; w + 1 < c; ++w) {
        const uint16_t top[3] = {1, static_cast<uint16_t>(w + 2 + c), static_cast<uint16_t>(w + 3 + c)};
        out = std::copy(top, top + 3, out);
    }
    return cone;
}

// Does nothing unless the arrays have the sizes ConeArrays gives for the same segments. Side and
// end indices depend on that number alone, so the positions and the twelve sector indices are all
// that a new shape needs; the vertex colours go back to green.
void ReshapeCone(PrimitiveArrays& cone, double startAngle, double endAngle, double height, double bottomRadius,
                 double topRadius, unsigned segments)
{
    if (segments < 2 || cone.vertices.size() != 2 * segments + 2 || cone.indices.size() != 12u * segments)
        return;
    ConePositions(cone, std::min(startAngle, 360.0), std::min(endAngle, 360.0), height, bottomRadius, topRadius,
                  segments);
}

PrimitiveArrays SpriteArrays(double width, double height)
{
    const double c = width * 0.5;
    const double b = height * 0.5;
    // Each row is x, y and the two texture coordinates, which run from 0, 0 at the lower left to
    // 1, 1 at the upper right. The quad is centred on the origin.
    const double corners[4][4] = {{-c, -b, 0, 0}, {-c, b, 0, 1}, {c, b, 1, 1}, {c, -b, 1, 0}};
    PrimitiveArrays sprite;
    sprite.vertices.resize(4);
    for (int k = 0; k < 4; ++k) {
        VertexRecord& v = sprite.vertices[k];
        SetPosition(v, corners[k][0], corners[k][1], 0.0);
        v.texcoord[0] = static_cast<float>(corners[k][2]);
        v.texcoord[1] = static_cast<float>(corners[k][3]);
        SetColour(v, 0.0f, 1.0f, 0.0f, 1.0f);
    }
    CopyVertexColours(sprite);
    // Both windings, so the quad shows from both sides.
    sprite.indices = {3, 2, 1, 1, 0, 3, 1, 2, 3, 3, 0, 1};
    return sprite;
}

PrimitiveArrays GridArrays(float sizeX, float sizeZ, float stepX, float stepZ)
{
    // Line coordinates from −size/2 by step while below size/2 + step (so a step that does not divide
    // the size puts the last line beyond the edge), and the one just below a pair straddling 0.
    auto lines = [](float size, float step, float& straddle) {
        std::vector<float> at;
        straddle = 0.0f;
        // Written as a negation so that a NaN step is refused too. The list is then empty and this
        // direction gets no lines.
        if (!(step > 0.0f) || !std::isfinite(size))
            return at;
        // Size 10 with step 4 gives -5, -1, 3 and 7. The limit on the count also ends the loop
        // when the step is too small to change v.
        for (float v = -size / 2.0f; v < size / 2.0f + step && at.size() < 32768; v += step)
            at.push_back(v);
        // In that example -1 and 3 lie on either side of 0, so straddle is -1. When a line falls
        // exactly on 0 no pair matches, straddle stays 0, and that line is the one highlighted.
        for (std::size_t i = 0; i + 1 < at.size(); ++i)
            if (at[i] < 0.0f && at[i + 1] > 0.0f)
                straddle = at[i];
        return at;
    };
    float hz = 0.0f;
    float hx = 0.0f;
    const std::vector<float> zLines = lines(sizeZ, stepZ, hz);
    const std::vector<float> xLines = lines(sizeX, stepX, hx);

    PrimitiveArrays grid;
    // Two vertices per line, held to what 16-bit indices can reach. The z lines are added first,
    // so at the limit it is the x lines that are cut.
    const std::size_t count = std::min<std::size_t>(2 * (zLines.size() + xLines.size()), 65536);
    grid.vertices.reserve(count);
    auto add = [&grid](float x, float z, const float (&colour)[4]) {
        VertexRecord v;
        SetPosition(v, x, 0.0, z);
        SetColour(v, colour[0], colour[1], colour[2], colour[3]);
        grid.vertices.push_back(v);
    };
    static constexpr float Grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    static constexpr float AlongX[4] = {1.0f, 0.3f, 0.0f, 1.0f};
    static constexpr float AlongZ[4] = {0.0f, 0.3f, 1.0f, 1.0f};
    for (float z : zLines) {
        if (grid.vertices.size() + 2 > count)
            break;
        // The exact comparison works because hz is a copy of one of these values, or 0.
        add(-sizeX / 2.0f, z, z == hz ? AlongX : Grey);
        add(sizeX / 2.0f, z, z == hz ? AlongX : Grey);
    }
    for (float x : xLines) {
        if (grid.vertices.size() + 2 > count)
            break;
        add(x, -sizeZ / 2.0f, x == hx ? AlongZ : Grey);
        add(x, sizeZ / 2.0f, x == hx ? AlongZ : Grey);
    }
    CopyVertexColours(grid);
    // Vertices already come in pairs, one pair per line, so the indices simply count up.
    grid.indices.resize(grid.vertices.size());
    for (std::size_t i = 0; i < grid.indices.size(); ++i)
        grid.indices[i] = static_cast<uint16_t>(i);
    return grid;
}

} // namespace TAVO::Renderer

#pragma once
// The shared drawables every gizmo of a kind is drawn from, one set per kind, owned by the gizmo
// handler and built once on the first frame. The instanced parts (drawn with a gizmo program for every
// gizmo at once) are addressed by the gizmo programs' "drawing" index; the guides (drawn with the main
// program for the active gizmo only) are the axis line, the three guide planes, the guide sphere and
// the rotate angle sectors.
//
// Sizes are gizmo units, the same as the hit volumes of the gizmo shapes: the programs and the guide
// drawing scale them by the eye distance × 0.05 (translate, scale) or 0.07 (rotate) × the gizmo size.
#include "renderer/objects/SolidPrimitives.h"
#include "renderer/objects/Sphere.h"

#include <array>

namespace TAVO::Renderer {

// Guides shared by the translate and scale sets.
struct GizmoGuides {
    Cone axisLine;
    std::array<Cube, 3> planes; // XY, YZ, ZX
    Sphere sphere;
};

struct TranslatePartSet {
    std::array<Cone, 6> axes;      // X shaft, X head, Y shaft, Y head, Z shaft, Z head: index 0 to 5
    std::array<Cube, 12> quarters; // XY 0..3, YZ 0..3, ZX 0..3: index 7 to 18
    Sphere centre;                 // index 6
    GizmoGuides guides;
};

struct ScalePartSet {
    std::array<Cone, 3> shafts;   // X, Y, Z: index 0, 2, 4
    std::array<Cube, 3> endBoxes; // X, Y, Z: index 1, 3, 5
    std::array<Cube, 12> quarters;
    Sphere centre;
    GizmoGuides guides;
};

struct RotatePartSet {
    std::array<Torus, 3> rings;   // X, Y, Z: index 0 to 2
    std::array<Cone, 3> sectors;  // guides of a drag about X, Y, Z
    Torus viewRing;               // index 3
};

struct GizmoPartSets {
    TranslatePartSet translate;
    RotatePartSet rotate;
    ScalePartSet scale;
};

// Counter-clockwise turn by degrees about the positive X (0), Y (1) or Z (2) axis, row vectors.
Mat4x4 GizmoTurn(int axis, double degrees);

// Placement of plane quarter k (0..3) of plane (0 XY, 1 YZ, 2 ZX): a move by 0.9 along both plane axes,
// then k quarter turns about the plane's normal that carry it round the quadrants.
Mat4x4 GizmoQuarterPlacement(int plane, int quarter);

} // namespace TAVO::Renderer

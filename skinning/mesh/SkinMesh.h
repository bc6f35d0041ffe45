#pragma once
// SkinMesh: one closed, consistently oriented, manifold triangle mesh with explicit adjacency, made
// from the merged polygon soup of the meshes to bind (CGAL repairs and orients the soup, turns it
// into a polygon mesh, triangulates its faces and closes its holes), as two flat arrays.
//
// Half-edge h points to vertex HalfEdges[h].vertex and starts at HalfEdges[HalfEdges[h].prev].vertex;
// walking h -> twin(prev(h)) from a vertex's edge visits each of its outgoing half-edges once.
// IsValid() is false when the soup could not be made into such a mesh or the integrity check failed;
// the failing check is written to standard output ("Mesh integrity error: ..."), the counts to the
// log. No lock, no scene access: built from the gathered soup alone.
#include "skinning/core/SkinningProblem.h"

#include "core/math/Vec3.h"

#include <cstdint>
#include <vector>

namespace TAVO::Skinning {

struct SkinMeshVertex {
    Math::Vec3 position;
    int32_t edge = -1; // one half-edge starting here
};

struct SkinMeshHalfEdge {
    int32_t vertex = -1; // target
    int32_t prev = -1;
    int32_t twin = -1;
};

class SkinMesh {
public:
    SkinMesh() = default;
    explicit SkinMesh(const PolygonSoup& soup);

    bool IsValid() const { return Valid; }
    bool IntegrityCheck() const;

    std::vector<SkinMeshVertex> Vertices;
    std::vector<SkinMeshHalfEdge> HalfEdges;

private:
    void Build(const PolygonSoup& soup);

    bool Valid = true;
};

} // namespace TAVO::Skinning

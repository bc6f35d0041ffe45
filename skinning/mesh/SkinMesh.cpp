/*
 * Turns a polygon soup into flat half-edge arrays. The constructor hands the soup to Build, and
 * anything thrown there ends as Valid = false, so a caller learns of failure from IsValid() and
 * not from an exception. Build repairs, orients, converts, triangulates, fills holes and turns a
 * closed mesh outward, in that order, then copies the CGAL mesh into Vertices and HalfEdges as
 * plain indices. IntegrityCheck runs last on the copied arrays alone, so it covers the copy as
 * well as the geometry steps.
 */
#include "skinning/mesh/SkinMesh.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/repair_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/triangulate_faces.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/Surface_mesh.h>

#include <spdlog/spdlog.h>

#include <exception>
#include <iostream>
#include <iterator>
#include <set>

namespace TAVO::Skinning {

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using PolygonMesh = CGAL::Surface_mesh<Point>;
namespace PMP = CGAL::Polygon_mesh_processing;

// Returns false so that a check can report itself and leave in one return statement.
bool Fails(const char* check)
{
    std::cout << "Mesh integrity error: " << check << '\n';
    return false;
}

} // namespace

SkinMesh::SkinMesh(const PolygonSoup& soup)
{
    // An exception halfway through Build can leave the arrays partly filled, so they mean nothing
    // unless Valid is still true.
    try {
        Build(soup);
    } catch (const std::exception& error) {
        spdlog::warn("Skinning mesh could not be built: {}", error.what());
        Valid = false;
    }
}

void SkinMesh::Build(const PolygonSoup& soup)
{
    Vertices.clear();
    HalfEdges.clear();
    std::vector<Point> points;
    points.reserve(soup.points.size());
    for (const Math::Vec3& p : soup.points)
        points.emplace_back(p.x, p.y, p.z);
    std::vector<std::vector<std::size_t>> polygons = soup.polygons;
    spdlog::warn("No Of points: {}", points.size());
    spdlog::warn("No Of polygons: {}", polygons.size());

    // Repair merges identical points and drops unused ones, and orienting may duplicate a point to
    // split a non-manifold spot. Vertex numbers after this therefore no longer follow the
    // numbering of the incoming soup, and users have to match by position.
    PMP::repair_polygon_soup(points, polygons);
    (void)PMP::orient_polygon_soup(points, polygons);
    spdlog::warn("After Orient, No Of points: {}", points.size());
    spdlog::warn("After Orient, No Of polygons: {}", polygons.size());
    // The conversion assumes a soup that describes a manifold mesh; orienting made it one or failed.
    if (!polygons.empty() && !PMP::is_polygon_soup_a_polygon_mesh(polygons)) {
        spdlog::warn("Mesh errors cannot continue");
        Valid = false;
        return;
    }

    PolygonMesh mesh;
    PMP::polygon_soup_to_polygon_mesh(points, polygons, mesh);
    PMP::triangulate_faces(mesh);
    // Walks by index because filling a hole adds half-edges while the loop runs: the count is read
    // anew each turn. Once a hole is filled, the other half-edges of its rim are no longer border
    // and are passed over, so one hole is not filled twice.
    for (std::size_t h = 0; h < mesh.num_halfedges(); ++h) {
        const PolygonMesh::Halfedge_index halfedge(static_cast<PolygonMesh::size_type>(h));
        if (mesh.is_border(halfedge)) {
            std::vector<PolygonMesh::Face_index> filled;
            PMP::triangulate_hole(mesh, halfedge, std::back_inserter(filled));
        }
    }

    // The soup's orientation is consistent but may face inward; the visibility test needs normals
    // that point out of each closed piece.
    if (CGAL::is_closed(mesh))
        PMP::orient(mesh);

    spdlog::warn("Vertex Counter: {}", mesh.num_vertices());
    spdlog::warn("Halfedge Counter: {}", mesh.num_halfedges());
    HalfEdges.reserve(mesh.num_halfedges());
    // Links are stored as the mesh's own index numbers, so entry i of the array has to be
    // half-edge i. That holds while the mesh has no removed elements; a step that deletes some
    // would need the indices compacted before this copy.
    for (const PolygonMesh::Halfedge_index h : mesh.halfedges()) {
        HalfEdges.push_back({static_cast<int32_t>(mesh.target(h)), static_cast<int32_t>(mesh.prev(h)),
                             static_cast<int32_t>(mesh.opposite(h))});
    }
    Vertices.reserve(mesh.num_vertices());
    for (const PolygonMesh::Vertex_index v : mesh.vertices()) {
        const Point& p = mesh.point(v);
        Vertices.push_back({Math::Vec3(p.x(), p.y(), p.z()), -1});
    }
    // A half-edge starts where its predecessor ends, so each one registers itself with that
    // vertex. Later ones overwrite earlier ones, and any outgoing half-edge will do. A vertex that
    // none starts from keeps edge -1, which IntegrityCheck refuses.
    std::set<int32_t> reached;
    for (std::size_t i = 0; i < HalfEdges.size(); ++i) {
        const int32_t prev = HalfEdges[i].prev;
        if (prev < 0 || static_cast<std::size_t>(prev) >= HalfEdges.size())
            continue;
        const int32_t start = HalfEdges[static_cast<std::size_t>(prev)].vertex;
        if (start < 0 || static_cast<std::size_t>(start) >= Vertices.size())
            continue;
        Vertices[static_cast<std::size_t>(start)].edge = static_cast<int32_t>(i);
        reached.insert(start);
    }
    if (reached.size() != Vertices.size())
        spdlog::warn("Problem: Accessed vertices not the same as Vertices in Poly: {0} != {1}", reached.size(), Vertices.size());

    if (!IntegrityCheck()) {
        Valid = false;
        spdlog::warn("Mesh errors cannot continue");
        spdlog::warn("Somehow read : {0} vertices, {1} edges.", Vertices.size(), HalfEdges.size());
    } else {
        spdlog::info("Successfully read : {0} vertices, {1} edges.", Vertices.size(), HalfEdges.size());
    }
}

bool SkinMesh::IntegrityCheck() const
{
    // An empty mesh passes, with neither vertices nor half-edges, so a valid mesh may still have
    // nothing in it.
    const int vs = static_cast<int>(Vertices.size());
    const int es = static_cast<int>(HalfEdges.size());
    if (vs == 0)
        return es == 0 ? true : Fails("es == 0");
    if (!(es > 0))
        return Fails("es > 0");
    // The range tests in these two loops come first because everything below uses the stored
    // indices without checking them again.
    for (const SkinMeshVertex& v : Vertices) {
        if (!(v.edge >= 0))
            return Fails("vertices[i].edge >= 0");
        if (!(v.edge < es))
            return Fails("vertices[i].edge < es");
    }
    for (const SkinMeshHalfEdge& e : HalfEdges) {
        if (!(e.vertex >= 0 && e.vertex < vs))
            return Fails("edges[i].vertex >= 0 && edges[i].vertex < vs");
        if (!(e.prev >= 0 && e.prev < es))
            return Fails("edges[i].prev >= 0 && edges[i].prev < es");
        if (!(e.twin >= 0 && e.twin < es))
            return Fails("edges[i].twin >= 0 && edges[i].twin < es");
    }
    const auto& edges = HalfEdges;
    for (int i = 0; i < es; ++i) {
        const SkinMeshHalfEdge& e = edges[static_cast<std::size_t>(i)];
        if (!(e.prev != i))
            return Fails("edges[i].prev != i");
        // Three steps back must return to the start, which makes the loop a triangle. A face or an
        // unfilled rim of four half-edges would end one short of it and fail.
        if (!(edges[static_cast<std::size_t>(edges[static_cast<std::size_t>(e.prev)].prev)].prev == i))
            return Fails("edges[edges[edges[i].prev].prev].prev == i");
        if (!(e.twin != i))
            return Fails("edges[i].twin != i");
        if (!(edges[static_cast<std::size_t>(e.twin)].twin == i))
            return Fails("edges[edges[i].twin].twin == i");
        // The twin runs the other way along the same edge, so it must end where this half-edge
        // starts, which is the target of prev.
        if (!(edges[static_cast<std::size_t>(e.twin)].vertex == edges[static_cast<std::size_t>(e.prev)].vertex))
            return Fails("edges[edges[i].twin].vertex == edges[edges[i].prev].vertex");
    }
    for (int i = 0; i < vs; ++i) {
        const int32_t edge = Vertices[static_cast<std::size_t>(i)].edge;
        if (!(edges[static_cast<std::size_t>(edges[static_cast<std::size_t>(edge)].prev)].vertex == i))
            return Fails("edges[edges[vertices[i].edge].prev].vertex == i");
    }
    // Counts the half-edges that end at each vertex. As twins pair up, this is also the number
    // that start there.
    std::vector<int> edgeCount(static_cast<std::size_t>(vs), 0);
    for (const SkinMeshHalfEdge& e : edges)
        ++edgeCount[static_cast<std::size_t>(e.vertex)];
    // Circles the vertex: prev(h) ends at it, so the twin of that starts at it again. Where two
    // separate fans of 4 triangles meet in one vertex, the walk closes after 4 steps while
    // edgeCount says 8, and the check fails. The bound on count stops a walk that never gets back
    // to first.
    for (int i = 0; i < vs; ++i) {
        const int32_t first = Vertices[static_cast<std::size_t>(i)].edge;
        int32_t h = first;
        int count = 0;
        do {
            h = edges[static_cast<std::size_t>(edges[static_cast<std::size_t>(h)].prev)].twin;
            ++count;
        } while (h != first && count <= edgeCount[static_cast<std::size_t>(i)]);
        if (!(count == edgeCount[static_cast<std::size_t>(i)]))
            return Fails("count == edgeCount[i] && \"Non - manifold vertex found\"");
    }
    return true;
}

} // namespace TAVO::Skinning

#pragma once
// A mesh's polygons in runs, as the file holds them: only corners on the mesh's vertices, the last
// one of a polygon stored as its complement, and no polygon of fewer than three such corners; each
// polygon's material slot (0 where it names none below the slot count). Counted run by run, placed,
// then filled run by run, each run in its own part of the lists, so that the runs can go to the
// task pool at once.
//
// Corners is where the polygons are read from: Count() gives the number of polygons and
// ForEach(polygon, corner) calls corner(vertex) for each corner of a polygon in order (a vertex
// outside [0, points) is a corner the file does not keep). The kit's mesh lists are one such source
// (MeshCorners); an exporter may read its own lists directly.
#include "importexport/fbxkit/FbxKitScene.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace TAVO::FbxKit {

// The corners of a kit mesh's polygons, as Mesh::GetPolygonVertex gives them (-1 for a corner
// outside the vertex list), without a call per corner: this runs for every corner of a large mesh,
// twice.
class MeshCorners {
public:
    explicit MeshCorners(const Mesh& mesh) : mesh(mesh) {}

    std::size_t Count() const { return mesh.polygonStarts.size(); }

    template <class Corner>
    void ForEach(std::size_t polygon, Corner&& corner) const
    {
        const std::vector<int>& starts = mesh.polygonStarts;
        const std::vector<int>& vertices = mesh.polygonVertices;
        const std::int64_t first = starts[polygon];
        const std::int64_t end = polygon + 1 < starts.size() ? starts[polygon + 1] : static_cast<std::int64_t>(vertices.size());
        const auto size = static_cast<std::int64_t>(vertices.size());
        for (std::int64_t at = first; at < end; ++at)
            corner(at >= 0 && at < size ? vertices[static_cast<std::size_t>(at)] : -1);
    }

private:
    const Mesh& mesh;
};

template <class Corners>
class PolygonRuns {
public:
    static constexpr std::size_t Run = 16384; // polygons

    // polygonSlots (may be null) gives each polygon's material number; it is read run by run, in
    // Fill only.
    PolygonRuns(Corners source, int points, const std::vector<int>* polygonSlots, int slotCount)
        : source(std::move(source)), points(points), slotCount(slotCount), polygonSlots(polygonSlots),
          polygonCount(this->source.Count()), runs((polygonCount + Run - 1) / Run), corners(runs + 1, 0), kept(runs + 1, 0)
    {
    }

    std::size_t KeptCorners() const { return corners[runs]; }
    std::size_t KeptPolygons() const { return kept[runs]; }

    void Count(std::size_t run)
    {
        std::size_t c = 0;
        std::size_t p = 0;
        ForEachKept(run, [&](std::size_t, int keptCorners) {
            c += static_cast<std::size_t>(keptCorners);
            ++p;
        });
        corners[run + 1] = c;
        kept[run + 1] = p;
    }

    // After every run is counted: each run's first corner and polygon.
    void Place()
    {
        for (std::size_t r = 0; r < runs; ++r) {
            corners[r + 1] += corners[r];
            kept[r + 1] += kept[r];
        }
    }

    // The run's kept corners and slots into lists at least KeptCorners() and KeptPolygons() long.
    void Fill(std::size_t run, std::vector<std::int64_t>& cornerList, std::vector<std::int64_t>& materialList) const
    {
        std::size_t c = corners[run];
        std::size_t p = kept[run];
        ForEachKept(run, [&](std::size_t polygon, int) {
            source.ForEach(polygon, [&](int v) {
                if (v >= 0 && v < points)
                    cornerList[c++] = v;
            });
            cornerList[c - 1] = ~cornerList[c - 1];
            const int slot = polygonSlots && polygon < polygonSlots->size() ? (*polygonSlots)[polygon] : 0;
            materialList[p++] = slot >= 0 && slot < slotCount ? slot : 0;
        });
    }

private:
    // Calls keep(polygon, corners) for each polygon of the run with three or more usable corners.
    template <class Kept>
    void ForEachKept(std::size_t run, Kept&& keep) const
    {
        const std::size_t end = std::min(polygonCount, (run + 1) * Run);
        for (std::size_t polygon = run * Run; polygon < end; ++polygon) {
            int usable = 0;
            source.ForEach(polygon, [&](int v) { usable += v >= 0 && v < points ? 1 : 0; });
            if (usable >= 3)
                keep(polygon, usable);
        }
    }

    const Corners source;
    const int points;
    const int slotCount;
    const std::vector<int>* polygonSlots = nullptr;

public:
    const std::size_t polygonCount;
    const std::size_t runs;

private:
    std::vector<std::size_t> corners; // after Place: the first corner of each run, then the total
    std::vector<std::size_t> kept;    // the same for polygons
};

} // namespace TAVO::FbxKit

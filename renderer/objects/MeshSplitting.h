#pragma once
// Splitting a scene mesh into drawable parts, one per material id, and the tangent frames of a part.
// CPU only: no GL, no scene graph, so the rules test without a context.
//
// Rules (what a mesh renderable relies on):
// - Polygons become triangle fans in order: (i0, i1, i2), (i0, i2, i3), ...; a polygon of fewer than
//   three indices is dropped with a warning, and a triangle naming a vertex outside the list is
//   dropped with an error (bad files never reach the GPU with wild indices).
// - Parts follow the order in which material ids first appear among the triangles.
// - With fewer than two ids there is one part holding every scene vertex unchanged (identity map).
// - With two or more, a part holds each vertex its triangles use once: a vertex whose 26 floats equal
//   (float equality: -0 equals +0, a NaN never matches) one already in the part is merged into the
//   first such one, exactly as a first-match search over the part's vertices would decide.
#include "core/objectmodel/records/PrimitiveInfo.h"
#include "core/objectmodel/records/VertexInfo.h"
#include "core/objectmodel/records/WeightInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TAVO::Renderer {

struct MeshPartData {
    int32_t materialId = 0;
    // Material name of the id's first triangle (which material of the mesh the part takes).
    std::string materialName;
    SceneObj::VertexInfo vertices;
    std::vector<uint32_t> indices;
    // Four per part vertex. For a merged part they come from the vertex records themselves; for the
    // single part they are the mesh's list as given.
    SceneObj::WeightInfo weights;
    // For each part vertex, the first scene vertex it stands for.
    std::vector<int32_t> vertexIndexMap;
    // The other scene vertices a part vertex stands for, as (part vertex, scene vertex) in the order
    // met; painted weights written back go to these too.
    std::vector<std::pair<int32_t, int32_t>> mergedVertices;
};

// A joint index stored as a float in a vertex record, truncated; -1 for a word no int can hold.
int32_t JointIndexOfWord(float word);

std::vector<MeshPartData> SplitMesh(const SceneObj::VertexInfo& vertices, const SceneObj::PrimitiveInfo& polygons,
                                    const SceneObj::WeightInfo& weights);

// Per-vertex tangent and bitangent from the triangles' texture coordinates: accumulated tangents
// made orthogonal to the normal and normalised, bitangent = normal × tangent. Normals stay as they
// are. Triangles with degenerate texture coordinates (no finite reciprocal) add nothing.
void ComputeTangentFrames(SceneObj::VertexInfo& vertices, const std::vector<uint32_t>& indices);

// The records of the scene vertices a part stands for, in the part's order: perVertex records each
// (scene vertex v owns records perVertex·v onwards). Nothing when an index lies outside the list.
template <class Record>
std::optional<std::vector<Record>> GatherPartRecords(const std::vector<int32_t>& vertexIndexMap,
                                                     const std::vector<Record>& list, int perVertex)
{
    std::vector<Record> out;
    out.reserve(vertexIndexMap.size() * static_cast<std::size_t>(perVertex));
    for (int32_t v : vertexIndexMap) {
        const std::size_t first = static_cast<std::size_t>(v) * static_cast<std::size_t>(perVertex);
        if (v < 0 || first + static_cast<std::size_t>(perVertex) > list.size())
            return std::nullopt;
        out.insert(out.end(), list.begin() + static_cast<std::ptrdiff_t>(first),
                   list.begin() + static_cast<std::ptrdiff_t>(first + perVertex));
    }
    return out;
}

} // namespace TAVO::Renderer

#pragma once
// A static triangle mesh read from OBJ text: the geometry of a mesh-shaped icon, shipped as a
// compiled-in resource (":/...") or a file, read directly on the render thread without the file
// importers. Reads "v" (positions), "vn" (normals) and "f" (polygons, as fans; "v", "v/t", "v//n",
// "v/t/n" corners, negative indices counted from the end); other lines are skipped. Every face corner
// becomes its own vertex (white, unweighted); a face without normals gets its plane's normal.
#include "core/objectmodel/records/VertexInfo.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace TAVO::Renderer {

struct ObjMesh {
    SceneObj::VertexInfo vertices;
    std::vector<uint32_t> indices;
};

// Largest text and vertex count read: beyond them the mesh is refused, not truncated.
inline constexpr qint64 ObjMeshMaxBytes = 16 * 1024 * 1024;
inline constexpr std::size_t ObjMeshMaxVertices = 1000000;

// False with the reason in error (the file cannot be opened or is too large, a face names a missing
// position or normal, no triangle, too many vertices); out is then empty.
bool ReadObjMesh(const QString& path, ObjMesh& out, std::string& error);

} // namespace TAVO::Renderer

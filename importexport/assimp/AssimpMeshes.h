#pragma once
// One assimp mesh into an object-model Mesh: its used vertices in order of first use, its faces as
// polygons of any size, its one material and, when it has bones, up to four (joint index, weight)
// pairs per vertex with an inverse bind matrix per bone. Runs on the worker thread without any lock
// and touches only the assimp scene (read-only) and the new objects.
#include "core/math/Mat4x4.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct aiMesh;
struct aiScene;

namespace TAVO::SceneObj {
class Material;
class Mesh;
} // namespace TAVO::SceneObj

namespace TAVO::ImportExport {

// Inverse bind matrix of each bone in row-vector form (translation in the last row), by bone name.
// A bone's position in ascending name order is the joint index its vertices store.
using BoneBindMatrices = std::map<std::string, Math::Mat4x4>;

// The first four weights and joint indices of one source vertex, in bone order, zero-padded; only
// these four are ever stored in a vertex, so later influences are counted and dropped.
struct VertexInfluences {
    std::array<float, 4> weights{};
    std::array<int, 4> joints{};
    int count = 0; // influences met, also beyond four
};

// Per source vertex (aiMesh vertex index); a vertex no bone weighs has an empty entry.
struct VertexWeights {
    std::vector<VertexInfluences> byVertex;
    bool empty = true; // no bone weighs any vertex (a mesh without bones)
};

// The bones of mesh that weigh at least one vertex: their inverse bind matrices (translation times
// unitScale) and each vertex's first four influences. A weight that names a vertex
// outside the mesh, or a bone without its weight array, is ignored.
void ImportBones(const aiMesh& mesh, double unitScale, VertexWeights& weights, BoneBindMatrices& bindMatrices);

struct ConvertedMesh {
    std::shared_ptr<SceneObj::Mesh> mesh; // null: the mesh was refused (a log line says why)
    BoneBindMatrices bindMatrices;        // empty for a mesh without bones
};

// Converts mesh; positions times unitScale. The material is the entry of materials at the mesh's
// material index; an index without an entry gives the mesh no material. A face index outside the
// vertex arrays, or arrays missing for the counts given, refuse the whole mesh.
ConvertedMesh ConvertMesh(const aiScene& scene, const aiMesh& mesh, double unitScale,
                          const std::map<int, std::shared_ptr<SceneObj::Material>>& materials);

} // namespace TAVO::ImportExport

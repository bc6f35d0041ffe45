#pragma once
// One assimp mesh into an object-model Mesh: its used vertices in order of first use, its faces as
// polygons of any size, its one material and, when it has bones, up to four (joint index, weight)
// pairs per vertex with an inverse bind matrix per bone. Runs on the worker thread without any lock
// and touches only the assimp scene (read-only) and the new objects.
#include "core/math/Mat4x4.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct aiBone;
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

// A bone that weighs at least one vertex, with the joint index its vertices store.
struct WeighingBone {
    const aiBone* bone = nullptr;
    int joint = 0;
};

// The bones of mesh that weigh at least one vertex: their inverse bind matrices (translation times
// unitScale) and, in bone order, the bones with their joint indices. Only weights above 0 that name
// a vertex of the mesh count; a bone without its weight array is ignored.
std::vector<WeighingBone> ImportBones(const aiMesh& mesh, double unitScale, BoneBindMatrices& bindMatrices);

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

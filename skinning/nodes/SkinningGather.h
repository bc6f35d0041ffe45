#pragma once
// Reads one automatic-skinning run's record from the scene graph (SkinningProblem.h): the skeleton
// of the first listed joint (its "Skeleton", that node's "Root", every joint below with its world
// matrix, visibility and children) and every listed mesh's world points and polygons. The caller
// holds GlobalSceneMutex; nothing is written.
//
// Refused (std::nullopt, with a log line): a first joint that is no joint or has no skeleton or
// root. A mesh whose "PrimitiveInfos" index outside its vertex list, or whose "WeightInfos" hold
// fewer than four records per vertex while it is skinned, is left out with a log line naming it;
// LeftOut counts them.
#include "skinning/core/SkinningProblem.h"

#include <optional>
#include <string>
#include <vector>

namespace TAVO::SG {
class SGBaseNode;
}

namespace TAVO::Skinning {

struct GatheredProblem {
    SkinningProblem problem;
    int leftOut = 0;
};

std::optional<GatheredProblem> GatherSkinningProblemLocked(const std::vector<std::string>& joints,
                                                           const std::vector<std::string>& meshes);

// One world point per vertex of the mesh node, in its vertex order: skinned by the current pose
// (bind matrix with its interim adjustment, times the joint's world matrix) when "IsSkinableOut" is
// true, else through the mesh's "WorldTransform". A weight record naming no bind entry, or an entry
// whose joint node is gone, counts as the identity. Caller holds GlobalSceneMutex and has checked
// that a skinned mesh has four weight records per vertex.
std::vector<Math::Vec3> CollectSkinnedMeshWorldPoints(SG::SGBaseNode& mesh);

} // namespace TAVO::Skinning

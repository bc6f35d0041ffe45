#pragma once
// Bone-heat skin weights: every vertex of the merged skinning mesh takes heat from the nearest bones
// it can see, the heat diffuses over the surface through a cotangent Laplacian, and each bone's
// equilibrium temperature is its weight. One sparse factorisation serves every bone; each bone costs
// two triangular sweeps.
//
// Bone b is the segment from bone-graph vertex b + 1 to its parent; its weight goes to the joint at
// the parent end, so no list names an end vertex. Every weight list has four or more entries (filled
// with the nearest other joints at 0.0001) and sums to 1; the companion list names the same joints at
// 0, then the root at 0.0001.
//
// Refusals (BoneHeatOutcome): a skeleton the graph cannot use, a mesh that failed its integrity
// check or has no vertices, a matrix the factor refuses. The weight outputs are then left empty.
// Runs on the caller's thread from the gathered record alone: no lock, no scene access.
#include "skinning/core/SkinningProblem.h"
#include "skinning/solver/SparseLLT.h"

#include "core/math/Vec3.h"

#include <string>
#include <utility>
#include <vector>

namespace TAVO::Skinning {

class BoneGraph;
class SkinMesh;

struct JointWeight {
    float weight = 0.0f;
    std::string joint; // UUID of the joint's node
};
using JointWeightList = std::vector<JointWeight>;

// Working record of the solve, one row per mesh vertex.
struct BoneHeatResult {
    std::vector<std::vector<double>> boneDistances;
    std::vector<std::vector<bool>> boneVisibility;
    // (bone, weight) above 1e-8, bones ascending, normalised.
    std::vector<std::vector<std::pair<int, double>>> sparseWeights;
};

enum class BoneHeatOutcome { Weighted, UnusableSkeleton, InvalidMesh, FactorFailed };

// The closest point of the segment from child to parent.
Math::Vec3 ProjectOntoSegment(const Math::Vec3& p, const Math::Vec3& child, const Math::Vec3& parent);
// Whether v lies within 60° of the averaged normals.
bool VectorInCone(const Math::Vec3& v, const std::vector<Math::Vec3>& normals);
// The heat a vertex takes from its bone distances: c / (m + 1e-8)² for every bone within 1.00001 × the
// nearest distance m.
double VertexHeat(const std::vector<double>& distances, double c);
// Clamps one bone's solved values to 1 and appends those above 1e-8 to the sparse weights.
void KeepSolvedValues(int bone, const std::vector<double>& values, BoneHeatResult& result);

// The steps of ComputeBoneHeat. The system: the lower rows of −L + diag(H_i · (A_i + 1e-10)) with each
// vertex's heat term H_i · (A_i + 1e-10) (also its right-hand side for the bones it sees) and its
// nearest bone distance; building it fills the result's distances and visibility.
struct BoneHeatSystem {
    SparseRows rows;
    std::vector<double> heatTerm;
    std::vector<double> nearestDistance;
};
BoneHeatSystem BuildBoneHeatSystem(BoneHeatResult& result, const SkinMesh& mesh, const BoneGraph& graph,
                                   const std::vector<Math::Vec3>& bonePositions, double heatWeight);
// One solve per bone with the factor of the system's rows; fills the sparse weights, normalised.
void SolveBoneHeat(BoneHeatResult& result, const BoneHeatSystem& system, const LLTMatrix& factor, const BoneGraph& graph);

// Fills the result; false when the factorisation failed (nothing solved).
bool ComputeBoneHeat(BoneHeatResult& result, const SkinMesh& mesh, const BoneGraph& graph,
                     const std::vector<Math::Vec3>& bonePositions, double heatWeight);
void BuildJointWeightLists(const BoneHeatResult& result, const SkinMesh& mesh, const BoneGraph& graph,
                           std::vector<JointWeightList>& weights, std::vector<JointWeightList>& companions);

// The whole computation on a gathered problem; positions are the merged vertices' world positions.
BoneHeatOutcome ComputeBoneHeatWeights(const SkinningProblem& problem, double heatWeight,
                                       std::vector<JointWeightList>& weights, std::vector<JointWeightList>& companions,
                                       std::vector<Math::Vec3>& positions);

} // namespace TAVO::Skinning

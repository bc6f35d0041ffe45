// What the kernels read of the layers: the joints and leaf chains once per solve, the
// postures, joint-map flags and effectors at the start of every iteration.
#include "ik/opencl/OpenCLIK.h"

#include "core/tasks/TaskPool.h"

#include <unordered_map>

namespace TAVO::IKSolver {

namespace {

template <class T>
size_t Bytes(const std::vector<T>& v)
{
    return v.size() * sizeof(T);
}

// Writes 16 floats row by row, so row 1, column 2 lands at index 6. The kernels have to read the
// same layout.
void PutMat4(float* out, const Math::Mat4x4& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] = static_cast<float>(m.Row(r)[c]);
}

// Nine floats without padding, row by row: row 2, column 1 is at index 7.
void PutMat3(float* out, const Math::Mat3x3& m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = static_cast<float>(m.Row(r)[c]);
}

void PutVec3(float* out, const Math::Vec3& v)
{
    out[0] = static_cast<float>(v.x);
    out[1] = static_cast<float>(v.y);
    out[2] = static_cast<float>(v.z);
}

// Index of each joint of the skeleton's joint list.
std::unordered_map<const Skeleton::Joint*, int> JointIndices(const Skeleton::Skel& skel)
{
    std::unordered_map<const Skeleton::Joint*, int> index;
    for (size_t j = 0; j < skel.GetJoints().size(); ++j)
        index.emplace(skel.GetJoints()[j].get(), static_cast<int>(j));
    return index;
}

// A null joint and a joint missing from the map both give the fallback.
int IndexOr(const std::unordered_map<const Skeleton::Joint*, int>& index, const JointPtr& joint, int fallback)
{
    const auto it = joint ? index.find(joint.get()) : index.end();
    return it == index.end() ? fallback : it->second;
}

} // namespace

// Needs sizes and leafChains to be filled for the current layers. The tables have a fixed stride
// per layer, with joint j of layer n at n * J + j. Unused slots keep the fill values below: -1 for
// offsets and indices, 1 for scales, 0 for the rest.
void OpenCLIK::UploadSkeletonData()
{
    const SolveSizes& s = sizes;
    const size_t N = s.N, J = s.J, L = s.L;
    std::vector<int> fullOffsets(N * J, -1), recOffsets(N * J, -1);
    std::vector<cl_uint> types(N * J, 0);
    std::vector<float> lars(N * J * 9, 0.0f), orients(N * J * 16, 0.0f), centers(N * J * 3, 0.0f), scales(N * J * 3, 1.0f);
    std::vector<int> leafIDs(N * L, -1), leafStarts(N * L, -1), leafSizes(N * L, -1);
    // Holds at least one element, so the buffer is not empty when there are no leaf paths.
    std::vector<int> leafPaths(std::max(1, s.Lp), -1);
    std::vector<float> parentWorlds(N * 16, 0.0f);
    std::vector<int> runningStart(N, 0);
    // The paths of the layers are stored end to end, and this sums the lengths before each one.
    // Path lengths 5, 3 and 4 give starts 0, 5 and 8.
    for (size_t n = 1; n < N; ++n)
        runningStart[n] = runningStart[n - 1] + static_cast<int>(leafChains.paths[n - 1].size());

    // Each call writes only to the ranges belonging to its own n, so the layers can be handled
    // independently without a lock.
    ForEachLayerInBatches([&](size_t n) {
        SolutionLayer& layer = *Layer(n);
        // Written before the skeleton test, so a layer without a skeleton gets a
        // default-constructed matrix instead of the zero fill.
        PutMat4(&parentWorlds[n * 16], Math::Mat4x4());
        const auto skel = layer.GetSkeleton();
        if (!skel)
            return;
        PutMat4(&parentWorlds[n * 16], skel->GetParentWorldTransform());
        for (size_t i = 0; i < leafChains.leaves[n].size() && i < L; ++i) {
            leafIDs[n * L + i] = leafChains.leaves[n][i];
            // Starts in leafChains count from the layer's own path, while the device sees one
            // joined array. A chain starting at 2 in a layer whose running start is 5 is uploaded
            // as 7.
            leafStarts[n * L + i] = runningStart[n] + leafChains.starts[n][i];
            leafSizes[n * L + i] = leafChains.sizes[n][i];
        }
        std::copy(leafChains.paths[n].begin(), leafChains.paths[n].end(), leafPaths.begin() + runningStart[n]);
        const auto& joints = skel->GetJoints();
        for (size_t j = 0; j < joints.size() && j < J; ++j) {
            const auto& joint = joints[j];
            const size_t o = n * J + j;
            const auto constraint = joint->GetAnatomicalJoint();
            // Two positions for one joint: this one in the skeleton's full vector of values, the
            // next one in the layer's step. The second is -1 for joints outside the joint map.
            fullOffsets[o] = joint->GetSkelDOFIndex();
            // Only joints of the layer's joint map have joint values in its step.
            recOffsets[o] = layer.GetJointMap().count(joint) ? joint->GetChainDOFIndex() : -1;
            PutVec3(&centers[o * 3], joint->GetTranslation());
            PutVec3(&scales[o * 3], joint->GetScale());
            // Without an anatomical joint the type stays 0 and the rotation axes stay zero.
            if (constraint) {
                types[o] = static_cast<cl_uint>(constraint->GetAnatomicalType());
                PutMat3(&lars[o * 9], constraint->GetLocalAxisOfRotation());
                PutMat4(&orients[o * 16], constraint->GetOrientMatrix());
            } else {
                // A joint without values keeps its current local matrix on the device.
                PutMat4(&orients[o * 16], joint->GetLocalTransform());
            }
        }
    });

    Write(BufferId::DofFullOffsets, fullOffsets.data(), Bytes(fullOffsets), "din_dofFullOffsets");
    Write(BufferId::DofRecOffsets, recOffsets.data(), Bytes(recOffsets), "din_dofRecOffsets");
    Write(BufferId::JointTypes, types.data(), Bytes(types), "din_jointtypes");
    Write(BufferId::Lars, lars.data(), Bytes(lars), "din_lars");
    Write(BufferId::Orients, orients.data(), Bytes(orients), "din_orients");
    Write(BufferId::Centers, centers.data(), Bytes(centers), "din_centers");
    Write(BufferId::Scales, scales.data(), Bytes(scales), "din_scales");
    Write(BufferId::LeafIDs, leafIDs.data(), Bytes(leafIDs), "din_leafIDs");
    Write(BufferId::LeafStarts, leafStarts.data(), Bytes(leafStarts), "din_leafStarts");
    Write(BufferId::LeafSizes, leafSizes.data(), Bytes(leafSizes), "din_leafSizes");
    Write(BufferId::LeafPaths, leafPaths.data(), Bytes(leafPaths), "din_leafPaths");
    Write(BufferId::ParentWorlds, parentWorlds.data(), Bytes(parentWorlds), "din_parentWorlds");
    // The vectors above are local. OpenCL may still be reading them after a non-blocking write, so
    // this wait has to come before they are destroyed.
    Finish("UploadSkeletonData clFinish()");
}

// Rebuilds its tables from scratch, so nothing from the previous iteration survives in a slot that
// has become empty. A layer without a skeleton still supplies its reference flag and joint values,
// but its effector slots stay empty.
void OpenCLIK::UploadLayerData()
{
    const SolveSizes& s = sizes;
    const size_t N = s.N, J = s.J, E = s.E, C = s.C, F = s.F;
    std::vector<uint8_t> recruited(N * J, 0), useRefPos(N, 0);
    std::vector<float> fullJPs(N * F, 0.0f), eff2Node(N * E * 3, 0.0f), tGoals(N * E * 3, 0.0f), oGoals(N * E * 9, 0.0f);
    std::vector<float> weights(N * E, 0.0f);
    std::vector<int> nodeIds(N * E, -1), locInJacob(N * E, 0), ctrlIds(N * E * C, -1);
    // A member rather than a local, so the slot types remain readable after the upload: 0 for
    // position, 1 for orientation, -1 for empty.
    slotTypes.assign(N * E, -1);

    ForEachLayerInBatches([&](size_t n) {
        SolutionLayer& layer = *Layer(n);
        useRefPos[n] = layer.GetUseRefPos() ? 1 : 0;
        const Math::MatMxN dofs = layer.GetSkelDOFVector();
        // Takes the first column and stops at the shorter of the two lengths. Values beyond the
        // layer's own count stay 0.
        for (uint32_t i = 0; i < dofs.rows && i < F; ++i)
            fullJPs[n * F + i] = dofs.Row(i)[0];
        const auto skel = layer.GetSkeleton();
        if (!skel)
            return;
        const auto& joints = skel->GetJoints();
        // Uses the same joint-map test that decides the step offsets in UploadSkeletonData.
        for (size_t j = 0; j < joints.size() && j < J; ++j)
            recruited[n * J + j] = layer.GetJointMap().count(joints[j]) ? 1 : 0;
        // Built once per layer because both the effectors and the joints of their chains are
        // looked up in it.
        const auto index = JointIndices(*skel);
        const auto& effectors = layer.GetEffectors();
        for (size_t e = 0; e < effectors.size() && e < E; ++e) {
            const size_t o = n * E + e;
            const Effector& effector = *effectors[e];
            const int joint = IndexOr(index, effector.GetJoint(), -1);
            // An effector whose joint is not in this skeleton is an empty slot.
            if (joint < 0)
                continue;
            if (const auto* p = dynamic_cast<const PositionEffector*>(&effector)) {
                PutVec3(&eff2Node[o * 3], p->GetOffset());
                // The flag passed to GoalOf depends on the frame: frame 0 and later give true, a
                // negative frame gives false. The orientation goal uses the same rule.
                PutVec3(&tGoals[o * 3], layer.GoalOf(*p, layer.GetFrame() >= 0.0).position);
                slotTypes[o] = 0;
            } else if (const auto* r = dynamic_cast<const OrientationEffector*>(&effector)) {
                PutMat3(&oGoals[o * 9], layer.GoalOf(*r, layer.GetFrame() >= 0.0).rotation);
                slotTypes[o] = 1;
            } else {
                // An effector of another kind leaves its slot with type -1, node -1 and weight 0,
                // because the common fields are written only after this branch.
                continue;
            }
            weights[o] = static_cast<float>(effector.GetWeight());
            nodeIds[o] = joint;
            locInJacob[o] = effector.GetRowOffset();
            const auto& chain = effector.GetJointChain();
            // The slot number is scaled by C: with E = 4 and C = 10, effector 2 of layer 1 is slot
            // 6 and its chain starts at 60. Joints past C are dropped, and unused places or joints
            // missing from the skeleton are -1.
            for (size_t i = 0; i < chain.size() && i < C; ++i)
                ctrlIds[o * C + i] = IndexOr(index, chain[i], -1);
        }
    });

    Write(BufferId::Recruited, recruited.data(), Bytes(recruited), "din_Recruited");
    Write(BufferId::FullJPs, fullJPs.data(), Bytes(fullJPs), "din_FullJPs");
    Write(BufferId::Eff2Node, eff2Node.data(), Bytes(eff2Node), "din_eff2Node");
    Write(BufferId::TEffGoals, tGoals.data(), Bytes(tGoals), "din_Teffgoals");
    Write(BufferId::OEffGoals, oGoals.data(), Bytes(oGoals), "din_Oeffgoals");
    Write(BufferId::EffWeights, weights.data(), Bytes(weights), "din_effweights");
    Write(BufferId::EffType, slotTypes.data(), Bytes(slotTypes), "din_efftype");
    Write(BufferId::EffNodeId, nodeIds.data(), Bytes(nodeIds), "din_effnodeid");
    Write(BufferId::SolUseRefPos, useRefPos.data(), Bytes(useRefPos), "din_solUseRefPos");
    Write(BufferId::EffLocInJacob, locInJacob.data(), Bytes(locInJacob), "din_efflocinjacob");
    Write(BufferId::EffCtrlNodeIds, ctrlIds.data(), Bytes(ctrlIds), "din_effctrlnodeids");
    // As in UploadSkeletonData, the wait protects the local vectors. slotTypes is a member and
    // outlives the call, but the next call reassigns it, so its write has to be finished too.
    Finish("UploadLayerData clFinish()");
}

} // namespace TAVO::IKSolver

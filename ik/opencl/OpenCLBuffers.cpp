#include "ik/opencl/OpenCLBuffers.h"

#include <array>

namespace TAVO::IKSolver {

namespace {

constexpr size_t F4 = 4; // float, int and unsigned int elements
constexpr size_t U1 = 1; // flags

const std::array<BufferInfo, BufferCount> kInfo = {{
    {"d_Jacobians", nullptr, F4},
    {"d_JacobiansTrans", nullptr, F4},
    {"d_ProjectedJacobians", nullptr, F4},
    {"d_PinnedProjectedJacobians", "h_PinnedProjectedJacobians", F4},
    {"d_Tasks", nullptr, F4},
    {"d_effectiveTasks", nullptr, F4},
    {"d_effectiveTaskNorms", nullptr, F4},
    {"d_JTPastMotions", nullptr, F4},
    {"d_NullProjectors", nullptr, F4},
    {"d_PastMotions", nullptr, F4},
    {"din_Us", nullptr, F4},
    {"din_Ds", nullptr, F4},
    {"din_Vs", nullptr, F4},
    {"din_PinnedUs", "hin_PinnedUs", F4},
    {"din_PinnedDs", "hin_PinnedDs", F4},
    {"din_PinnedVs", "hin_PinnedVs", F4},
    {"din_MaxDampings", nullptr, F4},
    {"din_ChainLengths", nullptr, F4},
    {"din_WMins", nullptr, F4},
    {"din_PinnedMaxDampings", "hin_PinnedMaxDampings", F4},
    {"din_PinnedChainLengths", "hin_PinnedChainLengths", F4},
    {"din_PinnedWMins", "hin_PinnedWMins", F4},
    {"d_Ds", nullptr, F4},
    {"d_DUTs", nullptr, F4},
    {"d_DLSIs", nullptr, F4},
    {"d_JVs", nullptr, F4},
    {"dout_Us", nullptr, F4},
    {"dout_UTs", nullptr, F4},
    {"din_JRowSizes", nullptr, F4},
    {"din_JColSizes", nullptr, F4},
    {"din_OneSizes", nullptr, F4},
    {"din_Recruited", nullptr, U1},
    {"din_FullJPs", nullptr, F4},
    {"d_fullJPPastMotionsJVs", nullptr, F4},
    {"din_dofFullOffsets", nullptr, F4},
    {"din_dofRecOffsets", nullptr, F4},
    {"din_jointtypes", nullptr, F4},
    {"din_lars", nullptr, F4},
    {"din_orients", nullptr, F4},
    {"din_centers", nullptr, F4},
    {"din_scales", nullptr, F4},
    {"d_LTs", nullptr, F4},
    {"d_GTs", nullptr, F4},
    {"din_leafIDs", nullptr, F4},
    {"din_leafStarts", nullptr, F4},
    {"din_leafSizes", nullptr, F4},
    {"din_leafPaths", nullptr, F4},
    {"din_eff2Node", nullptr, F4},
    {"din_Teffgoals", nullptr, F4},
    {"din_Oeffgoals", nullptr, F4},
    {"din_effweights", nullptr, F4},
    {"din_efftype", nullptr, F4},
    {"din_effnodeid", nullptr, F4},
    {"d_effError", nullptr, F4},
    {"d_effError", nullptr, F4},
    {"d_effError", nullptr, F4},
    {"d_minindices", nullptr, F4},
    {"din_solUseRefPos", nullptr, U1},
    {"d_optimVec", nullptr, F4},
    {"din_gains", nullptr, F4},
    {"din_ts", nullptr, F4},
    {"dout_residuals", nullptr, F4},
    {"din_efflocinjacob", nullptr, F4},
    {"din_effctrlnodeids", nullptr, F4},
    {"din_priEffMask", nullptr, U1},
    {"din_minResizeFactors", nullptr, F4},
    {"din_parentWorlds", nullptr, F4},
}};

} // namespace

const BufferInfo& GetBufferInfo(BufferId id)
{
    return kInfo[static_cast<int>(id)];
}

size_t BufferElementCount(BufferId id, const SolveSizes& s)
{
    const size_t N = s.N, K = s.K, JR = s.JR, JC = s.JC, J = s.J, E = s.E;
    switch (id) {
    case BufferId::Jacobians:
    case BufferId::JacobiansTrans:
    case BufferId::ProjectedJacobians:
    case BufferId::PinnedProjectedJacobians:
    case BufferId::Us:
    case BufferId::PinnedUs:
    case BufferId::OutUs:
    case BufferId::OutUTs:
        return N * JR * JC;
    case BufferId::Tasks:
    case BufferId::EffectiveTasks:
        return N * static_cast<size_t>(s.TR) * static_cast<size_t>(s.TC);
    case BufferId::EffectiveTaskNorms:
    case BufferId::MaxDampings:
    case BufferId::ChainLengths:
    case BufferId::WMins:
    case BufferId::PinnedMaxDampings:
    case BufferId::PinnedChainLengths:
    case BufferId::PinnedWMins:
    case BufferId::JRowSizes:
    case BufferId::JColSizes:
    case BufferId::OneSizes:
    case BufferId::MinIndices:
    case BufferId::SolUseRefPos:
    case BufferId::MinResizeFactors:
        return N;
    case BufferId::JTPastMotions:
        return N * JC;
    case BufferId::NullProjectors:
        return N * JR * JR;
    case BufferId::PastMotions:
    case BufferId::OptimVec:
        return N * JR;
    case BufferId::Ds:
    case BufferId::Vs:
    case BufferId::PinnedDs:
    case BufferId::PinnedVs:
        return N * JC * JC;
    case BufferId::DampedDs:
        return N * K * JC * JC;
    case BufferId::DUTs:
    case BufferId::DLSIs:
        return K * N * JC * JR;
    case BufferId::JVs:
        return N * JR * K;
    case BufferId::Recruited:
    case BufferId::DofFullOffsets:
    case BufferId::DofRecOffsets:
    case BufferId::JointTypes:
        return N * J;
    case BufferId::FullJPs:
        return N * static_cast<size_t>(s.F);
    case BufferId::FullJPPastMotionsJVs:
        return K * N * static_cast<size_t>(s.F);
    case BufferId::Lars:
        return N * J * 9;
    case BufferId::Orients:
        return N * J * 16;
    case BufferId::Centers:
    case BufferId::Scales:
        return N * J * 3;
    case BufferId::LTs:
    case BufferId::GTs:
        return N * K * J * 16;
    case BufferId::LeafIDs:
    case BufferId::LeafStarts:
    case BufferId::LeafSizes:
        return N * static_cast<size_t>(s.L);
    case BufferId::LeafPaths:
        return static_cast<size_t>(s.Lp);
    case BufferId::Eff2Node:
    case BufferId::TEffGoals:
        return N * E * 3;
    case BufferId::OEffGoals:
        return N * E * 9;
    case BufferId::EffWeights:
    case BufferId::EffType:
    case BufferId::EffNodeId:
    case BufferId::Residuals:
    case BufferId::EffLocInJacob:
    case BufferId::PriEffMask:
        return N * E;
    case BufferId::EffErrors:
    case BufferId::EffTransErrors:
    case BufferId::EffRotErrors:
        return N * K * E;
    case BufferId::Gains:
    case BufferId::Ts:
        return K;
    case BufferId::EffCtrlNodeIds:
        return N * E * static_cast<size_t>(s.C);
    case BufferId::ParentWorlds:
        return N * 16;
    case BufferId::Count:
        break;
    }
    return 0;
}

} // namespace TAVO::IKSolver

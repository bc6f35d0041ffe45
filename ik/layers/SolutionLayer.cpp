/*
 * Turns a skeleton and its effectors into the layout of a solve at one frame. The effector chains
 * give the joints to move, the skeleton numbers their DOFs, and the effectors are then split by
 * priority into PriorityLayer objects sized by that DOF count. The priority layers hold only
 * pointers to the goals and posture tables, so both have to stay in place while those layers are
 * used.
 */
#include "ik/layers/SolutionLayer.h"

#include "core/objectmodel/skeleton/JointPaths.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/ik/Effector.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <set>

namespace TAVO::IKSolver {

SolutionLayer::SolutionLayer(std::shared_ptr<Skeleton::Skel> skeleton_, std::vector<std::shared_ptr<Effector>> effectors_, double frame_)
{
    SetProblem(std::move(skeleton_), std::move(effectors_), frame_);
}

SolutionLayer::SolutionLayer(const SolutionLayer& like, double frame_)
{
    // With no skeleton there is no layout to copy; SetProblem logs it and leaves the layer empty,
    // as the other constructor does.
    if (!like.skeleton) {
        SetProblem(nullptr, like.effectors, frame_);
        return;
    }
    skeleton = like.skeleton;
    frame = frame_;
    effectors = like.effectors;
    jointMap = like.jointMap;
    dofCount = like.dofCount;
    delta.Allocate(dofCount, 1);
    // The priority layers are built anew, since each holds its own frame and matrices and a
    // pointer to this object's goals. The length passed is never negative, so the paths are not
    // measured again.
    BuildPriorityLayers(like.chainLength);
}

void SolutionLayer::SetProblem(std::shared_ptr<Skeleton::Skel> skeleton_, std::vector<std::shared_ptr<Effector>> effectors_, double frame_)
{
    skeleton = std::move(skeleton_);
    frame = frame_;
    effectors = std::move(effectors_);
    // A null entry has no joint or rows to give.
    std::erase(effectors, nullptr);
    dofCount = 0;
    jointMap.clear();
    priorityLayers.clear();
    delta.Allocate(0, 0);
    if (!skeleton) {
        spdlog::critical("ERROR: Skeleton is nullptr");
        return;
    }
    // The joint map comes first because the priority layers size their Jacobians by the dofCount
    // it sets.
    BuildJointMap();
    BuildPriorityLayers();
}

void SolutionLayer::BuildJointMap()
{
    jointMap.clear();
    for (const auto& e : effectors)
        for (const auto& joint : e->GetJointChain())
            if (joint && joint->GetType() == static_cast<int>(NodeType::Joint) && joint->GetAnatomicalJoint())
                jointMap.insert(joint);
    skeleton->AssignChainDOFIndices(jointMap);
    dofCount = Skeleton::Skel::GetDOFCountForJointMap(jointMap);
    delta.Allocate(dofCount, 1);
    for (const auto& layer : priorityLayers)
        layer->Resize(dofCount);
}

void SolutionLayer::BuildPriorityLayers(double chainLength_)
{
    priorityLayers.clear();
    std::set<int> priorities;
    for (const auto& e : effectors)
        priorities.insert(e->GetPriority());

    // With orientation effectors alone the measured length stays 0, and
    // PriorityLayer::ResizeFactor then leaves a positive error at full size.
    chainLength = 0.0;
    if (chainLength_ >= 0.0)
        chainLength = chainLength_;
    else
        for (const auto& e : effectors)
            if (std::dynamic_pointer_cast<PositionEffector>(e) && e->GetJoint())
                chainLength = std::max(chainLength, Skeleton::GetJointPathLength(skeleton->GetRoot(), e->GetJoint()));

    for (const int p : priorities) {
        std::vector<std::shared_ptr<Effector>> group;
        int rows = 0;
        for (const auto& e : effectors) {
            if (e->GetPriority() != p)
                continue;
            // Offsets restart at 0 for each priority: two effectors of 3 rows in one group get 0
            // and 3, and rows ends at 6. The effector itself stores the offset, so layers that
            // share it have to group it alike.
            e->SetRowOffset(rows);
            rows += e->GetRows();
            group.push_back(e);
        }
        auto layer = std::make_shared<PriorityLayer>(dofCount, rows, p, chainLength, std::move(group), frame);
        layer->SetPostureTables(frameWorldTransforms, frameRotations, frameTranslations, frameScales);
        // This is the address of the member, so goals given later through SetGoals reach the layer
        // without a rebuild.
        layer->SetGoals(&goals);
        priorityLayers.push_back(std::move(layer));
    }
    // A larger priority is solved first (signed comparison: -1 comes after 0).
    std::stable_sort(priorityLayers.begin(), priorityLayers.end(),
                     [](const auto& a, const auto& b) { return a->GetPriority() > b->GetPriority(); });
}

void SolutionLayer::SetPostureTables(FrameWorldTransforms* worlds, FrameRotations* rotations, FrameTranslations* translations,
                                     FrameScales* scales, const Math::Mat4x4& parentWorld_)
{
    frameWorldTransforms = worlds;
    frameRotations = rotations;
    frameTranslations = translations;
    frameScales = scales;
    parentWorld = parentWorld_;
    // Existing layers keep their own copies of the pointers and have to be told; layers built
    // later get them in BuildPriorityLayers.
    for (const auto& layer : priorityLayers)
        layer->SetPostureTables(worlds, rotations, translations, scales);
}

} // namespace TAVO::IKSolver

#pragma once
// What a ghost (trajectory) solve needs of the scene graph, read once by the node side
// (ik/nodes/GhostProblemReader.h) before the handler solves: the ghost skeleton, the effectors
// taking part, the joints behind the postures' node UUIDs (both ways) and every effector's goal
// at every ghost frame. The handler solves from this record and the ghost postures alone.
#include "core/objectmodel/ik/IKEffector.h"
#include "core/objectmodel/skeleton/Skel.h"
#include "ik/layers/PriorityLayer.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace TAVO::IKSolver {

struct GhostProblem {
    // The skeleton named by the first posture of the first record; null: nothing to solve.
    std::shared_ptr<Skeleton::Skel> skeleton;
    // The trajectory effectors (one per trajectory node whose joint and skeleton exist), then
    // the effectors of the ghost skeleton's effector nodes.
    std::vector<std::shared_ptr<IKEffector>> effectors;
    std::unordered_map<std::string, JointPtr> joints;        // node UUID -> joint
    std::unordered_map<const Skeleton::Joint*, std::string> uuids; // joint -> node UUID
    std::map<double, EffectorGoalTable> goals;               // ghost frame -> every part's goal

    JointPtr JointOf(const std::string& uuid) const
    {
        const auto it = joints.find(uuid);
        return it == joints.end() ? nullptr : it->second;
    }
    // Empty for a joint without a node.
    const std::string& UUIDOf(const JointPtr& joint) const
    {
        static const std::string none;
        const auto it = uuids.find(joint.get());
        return it == uuids.end() ? none : it->second;
    }
    // Empty for a frame that was not read.
    const EffectorGoalTable& GoalsAt(double frame) const
    {
        static const EffectorGoalTable none;
        const auto it = goals.find(frame);
        return it == goals.end() ? none : it->second;
    }
};

} // namespace TAVO::IKSolver

#pragma once
// SGIKHandler: the node of the IK handler. Its inputs carry the solver settings; effector nodes
// connect their "IKHandler" input to its "Self". Reading "ForceUpdate" after "AllowIKRun" was
// written true (and so made dirty) runs one interactive solve: the taking-part effectors, the
// active reference posture, the layers, their skeletons' joints read from their nodes, the solve,
// the changed joint values written back into the joint nodes, and the goals of effectors that do
// not hold theirs put back on their joints. Every run leaves the handler without layers and
// effectors. The node does all the reading and writing of the graph; the handler solves from
// what it was handed.
//
// Locking: no lock of its own; whoever reads the node holds GlobalSceneMutex (the render thread in
// its frame, or a command).
#include "scenegraph/core/SGBaseNode.h"

#include <memory>
#include <string>
#include <vector>

namespace TAVO::IKSolver {
class IKHandler;
class RefPostures;
} // namespace TAVO::IKSolver

namespace TAVO::SG {

class SGIKHandler : public SGBaseNode {
public:
    // A node around any other object logs the mistake and wraps a new handler of its name.
    explicit SGIKHandler(std::shared_ptr<Base::BaseNode> object);
    ~SGIKHandler() override;

    int GetType() override;
    void Compute() override;
    void ReadInputs() override;
    void WriteOutputs() override {}

    IKSolver::IKHandler* GetIKHandler() const { return Handler.get(); }
    std::shared_ptr<IKSolver::IKHandler> GetSharedIKHandler() const { return Handler; }

    // The reference-posture node that applies: the one named by currentRefPos when it exists, else
    // the first of type RefPos whose "KnotValue" lies within 1e-6 of currentFrame. Empty for none.
    static std::string ChooseRefPosNode(const std::string& currentRefPos, double currentFrame);
    // The DOF columns of the chosen node's postures per skeleton node (empty for no node or kind
    // None). Converting poses the skeletons' joint objects; posedSkeletons receives their UUIDs.
    static IKSolver::RefPostures ReferencePosturesOf(const std::string& refPosUUID, std::vector<std::string>& posedSkeletons);
    // The UUIDs of the effector nodes connected to "Self" through their "IKHandler" input, in the
    // order of the connections.
    std::vector<std::string> ConnectedEffectors();

private:
    // Hands the taking-part effectors to the handler.
    void GatherEffectors(const std::vector<std::string>& effectors);
    // Chooses, converts and hands over the reference postures; the skeletons it posed are listed.
    std::vector<std::string> HandOverReferencePostures();
    // Restores the joints of posed skeletons that have no layer in this run from their nodes.
    void RestoreSkeletonsWithoutLayer(const std::vector<std::string>& posedSkeletons);
    // Every layer skeleton's hierarchy, parent world and joints from their nodes (each joint read
    // once per run), then its world matrices.
    void ReadLayerSkeletons();
    void WriteChainJointsToNodes();
    // Disabled and non-sticky effectors get their goal put on their joint.
    void ResetGoalsOfLooseEffectors(const std::vector<std::string>& effectors);

    std::shared_ptr<IKSolver::IKHandler> Handler;
    bool UseRefPos = true;
    bool UseStartPos = false;
    bool UseJointWeights = false;
    int MaxIterations = 10;
    bool AllowIKRun = false;
};

} // namespace TAVO::SG

#pragma once
// SGRefPos: the node of one reference posture. Its attributes carry the stored postures of every
// skeleton, the frame at which they apply, their kind, colour and flags; the IK handler node reads
// them to choose and convert the active posture. CaptureSkelRefPos stores the current pose of all
// skeletons; a posture of kind Previous captures again at every input read.
//
// Locking: no lock of its own; callers hold GlobalSceneMutex.
#include "core/objectmodel/records/Color.h"
#include "scenegraph/core/SGBaseNode.h"

#include <memory>

namespace TAVO::IKSolver {
class RefPos;
struct SkelRefPos;
} // namespace TAVO::IKSolver

namespace TAVO::SG {

class SGRefPos : public SGBaseNode {
public:
    // A node around any other object logs the mistake and wraps a new posture of its name.
    explicit SGRefPos(std::shared_ptr<Base::BaseNode> object);
    ~SGRefPos() override;

    int GetType() override;
    void Compute() override {}
    void ReadInputs() override;
    void WriteOutputs() override;

    // Writes the current local rotation, translation and scale of every joint of every skeleton
    // node into "SkelRefPos" (one posture per skeleton). An unchanged pose writes nothing.
    void CaptureSkelRefPos();
    // The pose of every skeleton as CaptureSkelRefPos would store it.
    static IKSolver::SkelRefPos CurrentSkeletonPoses();

    Color GetColor() const { return color; }
    IKSolver::RefPos* GetRefPos() const { return Posture.get(); }

private:
    std::shared_ptr<IKSolver::RefPos> Posture;
    Color color{1.0f, 0.0f, 0.0f, 0.5f};
};

} // namespace TAVO::SG

#pragma once
// SGSketchSolver: the node of sketch posing. Evaluated after a stroke (or a move of the stroke's
// control points), it finds the joint the stroke starts on, grows a chain of visible joints along
// the stroke, bends it with the SketchSolver and writes the new rotations into the joint nodes;
// MovedSGJoints then lists the chain's joint nodes, parent first.
// Runs on the render thread under GlobalSceneMutex; takes no lock of its own.
#include "scenegraph/core/SGBaseNode.h"

#include "core/math/Quaternion.h"

#include <map>
#include <memory>
#include <string>

namespace TAVO::Sketch {
class SketchSolver;
}

namespace TAVO::SG {

class SGSketchSolver : public SGBaseNode {
public:
    // A node around any other object logs the mistake and wraps a new SketchSolver of its name.
    explicit SGSketchSolver(std::shared_ptr<Base::BaseNode> object);
    ~SGSketchSolver() override;

    int GetType() override; // the object's type, 18
    void Compute() override;
    void ReadInputs() override;
    void WriteOutputs() override {}

    Sketch::SketchSolver* GetSketchSolver() const { return Solver.get(); }

private:
    std::shared_ptr<Sketch::SketchSolver> Solver;
    // Joint node UUID -> the local rotation the last solve gave that joint.
    std::map<std::string, Math::Quaternion> sketchedRotations;
};

} // namespace TAVO::SG

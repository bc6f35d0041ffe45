#pragma once
// SGRetargeter: the node of the scene's retargeter, which maps the joints of a source skeleton onto a
// target skeleton. Its inputs (the chosen joints, the stored mapping, the twist switch) reach the
// retargeter when the node evaluates; its outputs name the two skeletons and carry the current
// mapping. The entry points below are the controller's, the delete command's and the renderer's;
// callers hold the scene mutex.
#include "scenegraph/core/SGBaseNode.h"

namespace TAVO::Retarget {
class Retargeter;
}

namespace TAVO::SG {

class SGRetargeter : public SGBaseNode {
public:
    explicit SGRetargeter(std::shared_ptr<Base::BaseNode> object);

    int GetType() override; // the wrapped object's type, 33
    void Compute() override {}
    void ReadInputs() override;
    void WriteOutputs() override;

    // Pairs the chosen joints automatically and stores the pairs in "MappingIn" ("Mapping" follows).
    void AutoMap();
    // Removes the pairs with a selected end; true when one was removed.
    bool DeleteSelectedMappings();
    void SetRenderContext(void* context, unsigned program1, unsigned program2);
    void SetMinimizeSlidingUsingIK(bool on);
    // Hands "Mapping" to the retargeter and transfers the current frame's posture; false when the
    // transfer refused (it said why).
    bool TransferPosture(bool recomputeScale, bool captureTargetRoot);

    std::shared_ptr<Retarget::Retargeter> GetRetargeter() const;
};

} // namespace TAVO::SG

#pragma once
// SGAllSettingsNode: the scene-wide settings as attributes, so that they travel with the scene file:
// viewport switches, display scales, trajectory-fitting parameters, ghost settings, rest postures,
// the current reference posture, the selection order and the two anchors of the undo chain.
//
// A store, not a computation: every setting is an output that is never dirty, written with SetValue
// and read with GetValue (reading never evaluates the node) and never undoable. An evaluation (a read
// of ForceUpdate, or Update called directly) only resets JointsScale and GizmosScale to 1.0.
#include "scenegraph/core/SGBaseNode.h"

namespace TAVO::SG {

class SGAllSettingsNode : public SGBaseNode {
public:
    explicit SGAllSettingsNode(std::shared_ptr<Base::BaseNode> object);

    int GetType() override; // 25
    void Compute() override {}
    void ReadInputs() override;
    void WriteOutputs() override;
};

} // namespace TAVO::SG

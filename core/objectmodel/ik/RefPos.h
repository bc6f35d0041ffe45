#pragma once
// The object of a reference-posture node: the captured postures of each skeleton and when they apply.
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/values/ik/IKEnums.h"
#include "core/values/ik/SkelRefPos.h"

#include <string>

namespace TAVO::IKSolver {

class RefPos : public Base::BaseNode {
public:
    explicit RefPos(std::string name) : BaseNode(std::move(name), ToInt(NodeType::RefPos)) {}
    RefPos() = default; // archive loading only

    SkelRefPos Postures;
    bool Selected = false;
    double KnotValue = 0.0;
    RefPosType Type = RefPosType::None;
    bool AlwaysActive = false;
};

} // namespace TAVO::IKSolver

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

    SkelRefPos GetSkelRefPos() const { return Postures; }
    void SetSkelRefPos(const SkelRefPos& postures) { Postures = postures; }
    bool GetSelected() const { return Selected; }
    void SetSelected(bool selected) { Selected = selected; }
    double GetKnotValue() const { return KnotValue; }
    void SetKnotValue(double knot) { KnotValue = knot; }
    // The kind is set only by construction and by archive loading; the node's attribute is what
    // the system acts on.
    RefPosType GetRefPosType() const { return Type; }
    bool GetAlwaysActive() const { return AlwaysActive; }
    void SetAlwaysActive(bool active) { AlwaysActive = active; }

    // The archived members, in archive order.
    SkelRefPos Postures;
    bool Selected = false;
    double KnotValue = 0.0;
    RefPosType Type = RefPosType::None;
    bool AlwaysActive = false;
};

} // namespace TAVO::IKSolver

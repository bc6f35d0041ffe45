#pragma once
// The object of the sketch solver node. Archives carry its node members only.
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"

#include <string>

namespace TAVO::Sketch {

class SketchSolver : public Base::BaseNode {
public:
    explicit SketchSolver(std::string name = {}) : BaseNode(std::move(name), ToInt(NodeType::SketchSolver)) {}
};

} // namespace TAVO::Sketch

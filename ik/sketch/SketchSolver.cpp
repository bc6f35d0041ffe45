#include "ik/sketch/SketchSolver.h"

#include <cereal/archives/binary.hpp>

#include "core/archive/ObjectArchive.h"
#include "core/objectmodel/camera/Camera.h"
#include "core/objectmodel/skeleton/Joint.h"

namespace TAVO::Sketch {

SketchSolver::SketchSolver(std::string name)
    : BaseNode(std::move(name), NodeTypeId)
{
}

SketchSolver::SketchSolver()
    : BaseNode(std::string(), NodeTypeId)
{
}

SketchSolver::~SketchSolver() = default;

void SketchSolver::SolvePaperMethod(const std::shared_ptr<Math::Camera>&, const std::vector<Math::Vec3>&,
                                    const std::vector<std::shared_ptr<Skeleton::Joint>>&)
{
}

// The archive holds the node base only.
template <class A>
void serialize(A& ar, SketchSolver& solver)
{
    ::TAVO::Persist::Access::Body(ar, static_cast<Base::BaseNode&>(solver));
}

} // namespace TAVO::Sketch

// Registered here, beside the class, under the name archives already carry.
CEREAL_REGISTER_TYPE_WITH_NAME(TAVO::Sketch::SketchSolver, "TAVO::Sketch::SketchSolver")
CEREAL_REGISTER_POLYMORPHIC_RELATION(TAVO::Base::BaseNode, TAVO::Sketch::SketchSolver)

#include "ik/nodes/SGSketchSolver.h"

#include "ik/sketch/SketchSolver.h"

#include <spdlog/spdlog.h>

#include <vector>

namespace TAVO::SG {

namespace {

std::shared_ptr<Sketch::SketchSolver> AsSketchSolver(const std::shared_ptr<Base::BaseNode>& object)
{
    if (auto solver = std::dynamic_pointer_cast<Sketch::SketchSolver>(object))
        return solver;
    const std::string name = object ? object->GetName() : std::string("SketchSolver");
    spdlog::error("SGSketchSolver: object \"{}\" is not a sketch solver; a new one is wrapped", name);
    return std::make_shared<Sketch::SketchSolver>(name);
}

} // namespace

SGSketchSolver::SGSketchSolver(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(AsSketchSolver(object))
    , Solver(std::static_pointer_cast<Sketch::SketchSolver>(Object))
{
    AddStringAttribute("Spline", Input, NeverDirty, true, std::string());
    AddStringAttribute("Parent", Input, FromInputs, true, std::string());
    AddBoolAttribute("CPsChanged", Input, NeverDirty, false, false);
    AddStringVectorAttribute("MovedSGJoints", Output, FromInputs, false, std::vector<std::string>());
}

SGSketchSolver::~SGSketchSolver() = default;

int SGSketchSolver::GetType()
{
    return Solver->GetType();
}

void SGSketchSolver::ReadInputs()
{
    GetAttributeAs<std::string>("Parent")->GetValue();
    GetAttributeAs<bool>("CPsChanged")->GetValue();
}

void SGSketchSolver::Compute()
{
    GetAttributeAs<std::vector<std::string>>("MovedSGJoints")->SetValue({});
}

} // namespace TAVO::SG

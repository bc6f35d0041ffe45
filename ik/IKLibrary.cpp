/*
 * Connects the IK classes to the scene graph, which reaches them through registered factories and
 * two hooks. Each hook function receives a plain scene-graph node and finds the IK handler behind
 * it by a dynamic cast, so a null node or one of another kind yields an empty result or false
 * instead of a solve.
 */
#include "ik/IKLibrary.h"

#include "ik/handler/IKHandler.h"
#include "ik/nodes/GhostProblemReader.h"
#include "ik/nodes/SGIKEffector.h"
#include "ik/nodes/SGIKHandler.h"
#include "ik/nodes/SGRefPos.h"
#include "ik/nodes/SGSketchSolver.h"
#include "ik/sketch/SketchSolver.h"

#include "core/objectmodel/ik/RefPos.h"
#include "core/values/ik/IKEnums.h"
#include "scenegraph/core/IKHooks.h"
#include "scenegraph/core/NodeKinds.h"

namespace TAVO::IKSolver {

namespace {
SG::IKHooks::OpenCLDeviceList OpenCLDevicesOf(const SG::SGBaseNode& node)
{
    const auto* handlerNode = dynamic_cast<const SG::SGIKHandler*>(&node);
    const IKHandler* handler = handlerNode ? handlerNode->GetIKHandler() : nullptr;
    if (!handler)
        return {};
    return {handler->GetOpenCLDevices(), handler->IsOpenCLPresent()};
}

bool SolveGhostsOfHandlerNode(const SG::SGBaseNode* handlerNode, ghosts& ghosts, Tasks::TaskPool* pool)
{
    // The shared pointer keeps the handler alive for the length of the solve.
    auto handler = handlerNode ? std::dynamic_pointer_cast<IKHandler>(handlerNode->GetObject()) : nullptr;
    if (!handler)
        return false;
    // The road is the node's current choice: the handler object takes its inputs only when the node
    // computes, which a trajectory release does not wait for.
    handler->SetPFIKSolverType(static_cast<int>(handlerNode->ValueOf<IKSolverType>("PFIKSolverType", IKSolverType::MultiCore)));
    // The record is passed by address, so the solve works on the caller's own postures. The true
    // that follows means a handler was found and the solve ran; it carries no result of the solve
    // itself.
    SolveGhostTrajectories(*handler, handlerNode, {&ghosts}, pool);
    return true;
}
} // namespace

void RegisterIKLibrary()
{
    using namespace SG;
    RegisterNodeKind(NodeType::IKHandler, MakeObject<IKHandler>, MakeNode<SGIKHandler>);
    RegisterNodeKind(NodeType::IKEffector, SGIKEffector::MakeObject, MakeNode<SGIKEffector>);
    RegisterNodeKind(NodeType::SketchSolver, MakeObject<Sketch::SketchSolver>, MakeNode<SGSketchSolver>);
    RegisterNodeKind(NodeType::RefPos, MakeObject<RefPos>, MakeNode<SGRefPos>);
    IKHooks::OpenCLDevices.Register(&OpenCLDevicesOf);
    IKHooks::SolveGhostTrajectories.Register(&SolveGhostsOfHandlerNode);
}

} // namespace TAVO::IKSolver

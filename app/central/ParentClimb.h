#pragma once
// A climb up "Parent" links that ends, whatever the file said: at most one step per node of the graph,
// so a loop that a damaged scene file wrote stops the climb with one orange line instead of hanging the
// caller (who holds GlobalSceneMutex, so the render thread would hang too). One ParentClimb per
// command: Restart begins a climb from another node and keeps the one report.
#include "scenegraph/core/SceneGraph.h"

#include <cstddef>

namespace TAVO::SG {
class SGBaseNode;
}

namespace TAVO::Central {

class ParentClimb {
public:
    explicit ParentClimb(SG::SceneGraph& graph) : Graph(graph), Limit(graph.GetSGNodeMap().size()) {}

    // The node's parent; null at the top, at a missing parent and when this climb has taken more
    // steps than the graph has nodes (a loop).
    SG::SGBaseNode* Up(const SG::SGBaseNode& node);
    void Restart() { Steps = 0; }
    // For a walk made elsewhere that stopped on a loop above node: the same one line per command.
    void ReportLoopAbove(const SG::SGBaseNode& node);
    // Whether a climb of this command ran into a loop.
    bool FoundLoop() const { return LoopFound; }

private:
    SG::SceneGraph& Graph;
    std::size_t Limit;
    std::size_t Steps = 0;
    bool Reported = false;
    bool LoopFound = false;
};

} // namespace TAVO::Central

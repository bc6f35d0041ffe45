#pragma once
// Empties the scene-graph singleton down to a fresh root, as the life-cycle internals expect: under
// the scene mutex. For the test modules that link the scene graph.
#include "core/Globals.h"
#include "scenegraph/core/SceneGraph.h"

#include <mutex>

namespace TAVO::Testing {

inline TAVO::SG::SceneGraph* ResetToEmptyGraph()
{
    TAVO::SG::SceneGraph* graph = TAVO::SG::SceneGraph::GetInstance();
    std::lock_guard lock(TAVO::GlobalSceneMutex);
    graph->ClearScene();
    graph->CreateRootNode();
    return graph;
}

} // namespace TAVO::Testing

#pragma once
// Scene-graph nodes for the presentation tests: nodes made quietly under the scene mutex and hung
// below a parent through "Self" → "Parent", as the controller's commands link them.
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <mutex>
#include <string>

namespace TAVO::Testing {

// A node of that kind below parent (the scene root when parent is empty).
inline SG::SGBaseNode* MakeNode(NodeType kind, const std::string& name, const std::string& parent = {})
{
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    std::scoped_lock lock(GlobalSceneMutex);
    const std::string id = graph->CreateNode(ToInt(kind), name, true);
    graph->ConnectByName(parent.empty() ? graph->GetRootUUID() : parent, "Self", id, "Parent", true);
    return graph->GetSGNode(id);
}

inline void PlaceNode(SG::SGBaseNode* node, double x, double y, double z)
{
    node->SetValueOf("TransX", x);
    node->SetValueOf("TransY", y);
    node->SetValueOf("TransZ", z);
}

inline void SelectNode(SG::SGBaseNode* node, bool selected)
{
    node->SetValueOf("SelectedIn", selected);
    (void)node->ValueOf<bool>("ForceUpdate");
}

} // namespace TAVO::Testing

// SceneGraph: questions about the hierarchy, answered from the connections and the stored values
// of "Self", "Parent" and "Visible".
#include "scenegraph/core/HierarchyQueries.h"

#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <spdlog/spdlog.h>

#include <iostream>

namespace TAVO::SG {

std::vector<std::string> SceneGraph::GetNodesBelowOutAttribWithInAttribName(std::string uuid, std::string outName,
                                                                            std::string inName)
{
    std::vector<std::string> result;
    SGBaseNode* node = GetSGNode(uuid);
    if (!node) {
        spdlog::critical("GetNodesBelowOutAttribWithInAttribName() : SGNODE IS NULL");
        return result;
    }
    SGBaseAttribute* out = node->GetAttribute(outName);
    if (!out)
        return result;
    for (const auto& destination : out->GetDestinations()) {
        if (destination->GetName() != inName)
            continue;
        if (SGBaseNode* owner = destination->GetOwnerNode())
            result.push_back(owner->GetUUID());
    }
    return result;
}

std::vector<std::string> SceneGraph::GetChildren(std::string uuid)
{
    return GetNodesBelowOutAttribWithInAttribName(std::move(uuid), "Self", "Parent");
}

std::vector<std::string>& SceneGraph::CollectSubtree(std::string uuid, std::vector<std::string>& list)
{
    for (const std::string& child : GetChildren(uuid))
        CollectSubtree(child, list);
    list.push_back(std::move(uuid));
    return list;
}

std::vector<std::string> SceneGraph::GetConnectedNodes(std::string uuid, std::string name, std::string otherName)
{
    SGBaseNode* node = GetSGNode(uuid);
    SGBaseAttribute* attribute = node ? node->GetAttribute(name) : nullptr;
    return attribute ? GetConnectedNodes(*attribute, otherName) : std::vector<std::string>();
}

std::vector<std::string> SceneGraph::GetConnectedNodes(SGBaseAttribute& attribute, std::string_view otherName)
{
    std::vector<std::string> result;
    if (attribute.GetDirection() == Input) {
        const auto source = attribute.GetSource();
        SGBaseNode* owner = source ? source->GetOwnerNode() : nullptr;
        if (owner && source->GetName() == otherName)
            result.push_back(owner->GetUUID());
        return result;
    }
    for (const auto& destination : attribute.GetDestinations()) {
        if (destination->GetName() != otherName)
            continue;
        if (SGBaseNode* owner = destination->GetOwnerNode())
            result.push_back(owner->GetUUID());
    }
    return result;
}

std::string SceneGraph::GetAttributeUUID(std::string uuid, std::string name)
{
    SGBaseNode* node = GetSGNode(uuid);
    SGBaseAttribute* attribute = node ? node->GetAttribute(name) : nullptr;
    return attribute ? attribute->GetUUIDString() : std::string();
}

std::string SceneGraph::GetTopTransform(std::string uuid)
{
    std::string top;
    SGBaseNode* node = GetSGNode(uuid);
    // A walk longer than the graph has nodes can only be a loop (a damaged file's "Parent" naming the
    // node itself or a descendant): stop there instead of hanging the caller (the render thread).
    for (std::size_t step = 0; node && step <= Nodes.Size(); ++step) {
        if (node->GetType() == ToInt(NodeType::Transform))
            top = node->GetUUID();
        auto* parent = node->GetAttributeAs<std::string>("Parent");
        if (!parent)
            break;
        // The stored value, without evaluation: this walk runs where evaluating would be premature.
        node = GetSGNode(parent->GetValueNoUpdate());
    }
    return top;
}

bool SceneGraph::IsVisible(std::string uuid)
{
    SGBaseNode* node = GetSGNode(uuid);
    auto* visible = node ? node->GetAttributeAs<bool>("Visible") : nullptr;
    return visible && visible->GetValue();
}

bool SceneGraph::IsParentVisible(std::string uuid)
{
    SGBaseNode* node = GetSGNode(uuid);
    if (!node || !node->HasAttribute("Parent"))
        return false;
    SGBaseNode* parent = GetSGNode(node->ValueOf<std::string>("Parent"));
    if (!parent)
        return false;
    auto* visible = parent->GetAttributeAs<bool>("Visible");
    return visible ? visible->GetValue() : true;
}

namespace {

void AppendHierarchyLine(std::string& text, const std::string& uuid, SGBaseNode* node, int depth)
{
    text.append(static_cast<std::size_t>(depth > 0 ? depth : 0), '|');
    text += "- [";
    text += uuid;
    text += "]  ";
    if (node)
        text += ObjectModel::NameOf(node->GetObject().get());
    text += " [";
    text += SceneGraph::GetNodeTypeName(node ? node->GetType() : 0);
    text += "]\n";
}

// The lines of node and of its children (the destinations "Parent" of its "Self", in GetChildren
// order) below it, walked by node rather than by UUID text.
void AppendHierarchy(std::string& text, SGBaseNode& node, int depth)
{
    AppendHierarchyLine(text, node.GetUUID(), &node, depth);
    SGBaseAttribute* self = node.GetAttribute("Self");
    if (!self)
        return;
    for (const auto& destination : self->GetDestinations()) {
        if (destination->GetName() != "Parent")
            continue;
        if (SGBaseNode* child = destination->GetOwnerNode())
            AppendHierarchy(text, *child, depth + 1);
    }
}

} // namespace

void SceneGraph::PrintHierarchy(std::string uuid, int depth)
{
    // The whole text is built first and written at once: one line at a time cost more than the walk.
    std::string text;
    SGBaseNode* node = GetSGNode(uuid);
    if (node)
        AppendHierarchy(text, *node, depth);
    else
        AppendHierarchyLine(text, uuid, nullptr, depth);
    std::cout << text;
    if (!node)
        GetChildren(uuid); // logs the missing node
}

std::vector<std::string> GetRecruitedJointChain(std::string jointUUID)
{
    std::vector<std::string> chain;
    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* node = graph->GetSGNode(jointUUID);
    if (!node || node->GetType() != ToInt(NodeType::Joint))
        return chain;
    auto* level = node->GetAttributeAs<unsigned int>("RecruitmentLevel");
    const long long count = level ? static_cast<int>(level->GetValue()) : 0;
    for (long long i = 0; i < count && node; ++i) {
        const std::string parent = node->ValueOf<std::string>("Parent");
        chain.push_back(parent);
        node = graph->GetSGNode(parent);
    }
    return chain;
}

int CountStepsToRootOrSplit(const std::string& jointUUID, bool splitMode)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* node = graph->GetSGNode(jointUUID);
    const std::size_t limit = graph->GetSGNodeMap().size();
    int steps = 0;
    // The start is brought up to date once; the climb then reads the stored links, as the
    // controller's climbs do: evaluating every node of every climb made a loop of a thousand joints
    // from a damaged file take seconds.
    if (node)
        (void)node->ValueOf<std::string>("Parent");
    while (node && static_cast<std::size_t>(steps) < limit) {
        node = graph->GetSGNode(node->StoredValueOf<std::string>("Parent"));
        ++steps;
        if (!node || node->GetType() != ToInt(NodeType::Joint))
            break;
        if (splitMode) {
            int childJoints = 0;
            for (const std::string& child : graph->GetChildren(node->GetUUID())) {
                SGBaseNode* c = graph->GetSGNode(child);
                childJoints += c && c->GetType() == ToInt(NodeType::Joint) ? 1 : 0;
            }
            if (childJoints >= 2)
                break;
        }
    }
    return steps;
}

} // namespace TAVO::SG

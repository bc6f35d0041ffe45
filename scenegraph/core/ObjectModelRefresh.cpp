/*
 * Carries what the graph knows into skeletons and meshes: the links between joints, a skeleton's
 * joint list and parent matrix, and the world matrices of a mesh's bound joints. A skeleton's
 * links are rebuilt before its joint list is set from the root. The object model reaches these
 * steps through the hooks registered at the end.
 */
#include "scenegraph/core/ObjectModelRefresh.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/SceneGraphHooks.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/objectmodel/skeleton/Skel.h"

namespace TAVO::SG {

void RebuildJointHierarchy(const std::string& nodeUUID)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* node = graph->GetSGNode(nodeUUID);
    if (!node || node->GetType() != ToInt(NodeType::Joint))
        return;
    const auto joint = node->GetObject();
    // Emptied first, or a joint moved to another parent in the graph would stay listed here.
    joint->ClearChildren();
    for (const std::string& childUUID : graph->GetChildren(nodeUUID)) {
        SGBaseNode* child = graph->GetSGNode(childUUID);
        // A child that is not a joint is passed over with everything below it: joints under it are
        // not linked.
        if (!child || child->GetType() != ToInt(NodeType::Joint))
            continue;
        child->GetObject()->SetParent(joint);
        joint->AddChild(child->GetObject());
        RebuildJointHierarchy(childUUID);
    }
}

void RefreshFromSceneGraph(Skeleton::Skel& skel)
{
    const auto root = skel.GetRoot();
    SGBaseNode* rootNode = root ? SceneGraph::GetInstance()->GetSGNodeForBaseNode(root) : nullptr;
    if (!rootNode)
        return;
    RebuildJointHierarchy(rootNode->GetUUID());
    skel.SetJointsFromRoot(root);
    // Without this attribute the skeleton keeps the parent matrix it had.
    if (auto* parentWorld = rootNode->GetAttributeAs<Math::Mat4x4>("ParentWorldTransform"))
        skel.SetParentWorldTransform(parentWorld->GetValue());
}

void SetRootAndRefresh(Skeleton::Skel& skel, const std::shared_ptr<Skeleton::Joint>& root)
{
    // Set first, as the refresh reads the root back from the skeleton.
    skel.SetRoot(root);
    RefreshFromSceneGraph(skel);
}

void UpdateJointWorldTransforms(SceneObj::Mesh& mesh)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    // The mesh's own world matrix: where its vertices stand unskinned (its node holds it).
    Math::Mat4x4 meshWorld;
    // The mesh comes without a UUID, so its node is found by comparing object addresses; if none
    // matches, meshWorld stays as constructed.
    for (const std::string& uuid : graph->GetUUIDsOfType(ToInt(NodeType::Mesh)))
        if (SGBaseNode* node = graph->GetSGNode(uuid); node && node->GetObject().get() == &mesh) {
            if (auto* attribute = node->GetAttributeAs<Math::Mat4x4>("WorldTransform"))
                meshWorld = attribute->GetValue();
            break;
        }
    auto& worlds = mesh.GetJointWorldTransforms();
    // Matrix i belongs to bind entry i, so each entry adds exactly one: three entries with the
    // second joint deleted still give three.
    worlds.clear();
    for (const auto& entry : mesh.GetBindMatrices().entries) {
        Math::Mat4x4 world;
        // A joint node that lacks the attribute gives a default matrix; only a missing node takes
        // the other branch.
        if (SGBaseNode* node = graph->GetSGNode(entry.jointUUID)) {
            if (auto* attribute = node->GetAttributeAs<Math::Mat4x4>("WorldTransform"))
                world = attribute->GetValue();
        } else {
            // A deleted joint takes the matrix that, after its bind matrix, places its vertices
            // where the mesh itself does (the bind pose), instead of leaving them at its bind
            // matrix alone.
            world = SceneObj::AdjustedBindMatrix(entry, mesh.GetInterimBindMatTrans()).Inverse().Multiply(meshWorld);
        }
        worlds.push_back(world);
    }
}

void InstallObjectModelRefreshHooks()
{
    namespace Hooks = Base::SceneGraphHooks;
    Hooks::RefreshFromSceneGraph.Register(&RefreshFromSceneGraph);
    Hooks::SetRootAndRefresh.Register(&SetRootAndRefresh);
    Hooks::RebuildJointHierarchy.Register(&RebuildJointHierarchy);
    Hooks::UpdateJointWorldTransforms.Register(&UpdateJointWorldTransforms);
}

} // namespace TAVO::SG

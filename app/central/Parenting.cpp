// Parenting by picking: the node chosen in set-parent mode moves under the picked transform or joint
// and keeps its place in the world.
#include "app/central/ParentClimb.h"
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"

#include "core/log/TAVOLogger.h"
#include "core/math/Mat4x4.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <iostream>

namespace TAVO::Central {

namespace {

void Refuse(const std::string& text)
{
    LogToGUI("<br><span style='color:orange'>" + text + "</span>", true);
}

bool CanParent(SG::SGBaseNode& node)
{
    const int type = node.GetType();
    return type == ToInt(TAVO::NodeType::Transform) || type == ToInt(TAVO::NodeType::Joint);
}

// Whether the child is the candidate parent or one of its ancestors (following "Parent" up through
// transforms and joints). A loop above the candidate counts as a cycle: the child must not join it.
bool WouldCloseACycle(SG::SceneGraph& graph, const std::string& childUUID, SG::SGBaseNode& parent)
{
    if (parent.GetUUIDText() == childUUID)
        return true;
    ParentClimb climb(graph);
    for (SG::SGBaseNode* node = &parent; node && CanParent(*node);) {
        if (node->StoredValueOf<std::string>("Parent") == childUUID)
            return true;
        node = climb.Up(*node);
    }
    return climb.FoundLoop();
}

void CommitIfPresent(SG::SGBaseNode& node, const char* name)
{
    if (SG::SGBaseAttribute* attribute = node.GetAttribute(name))
        attribute->Commit(false);
}

} // namespace

void TAVOCentral::SetParent(const std::string& childUUID, const std::string& parentUUID)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    SG::SGBaseNode* parent = graph.GetSGNode(parentUUID);
    SG::SGBaseNode* child = graph.GetSGNode(childUUID);
    if (!parent) {
        Refuse("Select something to set as parent");
    } else {
        std::cout << "Got Type: " << SG::SceneGraph::GetNodeTypeName(parent->GetType()) << std::endl;
        if (!CanParent(*parent)) {
            Refuse("Select a Transform or Joint to set as parent");
        } else if (WouldCloseACycle(graph, childUUID, *parent)) {
            Refuse("Cannot create circular chains, choose another");
            return;
        } else if (child) {
            const std::string oldParentUUID = child->StoredValueOf<std::string>("Parent");
            const Math::Mat4x4 childWorld = child->ValueOf<Math::Mat4x4>("WorldTransform");
            const Math::Mat4x4 parentWorld = parent->ValueOf<Math::Mat4x4>("WorldTransform");
            if (SG::SGBaseNode* oldParent = graph.GetSGNode(oldParentUUID)) {
                CommitIfPresent(*oldParent, "Self");
                CommitIfPresent(*oldParent, "WorldTransform");
                CommitIfPresent(*child, "Parent");
                CommitIfPresent(*child, "ParentWorldTransform");
                graph.DisConnectByName(oldParentUUID, "Self", childUUID, "Parent", false);
                if (oldParent->HasAttribute("WorldTransform"))
                    graph.DisConnectByName(oldParentUUID, "WorldTransform", childUUID, "ParentWorldTransform", false);
            }
            if (!PlayRunning)
                graph.CreateStorePoint();

            // world = local x parent world, so the local that keeps the world is world x parent world^-1.
            // The rows decomposition is the inverse of the transform's own composition, so the world
            // matrix is kept also under a non-uniformly scaled parent.
            Math::Mat4x4 local = childWorld;
            local.MultiplyInPlace(parentWorld.Inverse());
            Math::Quaternion rotation;
            Math::Vec3 scale;
            Math::Vec3 translation;
            local.DecomposeRows(rotation, scale, translation);
            child->SetValueOf("Rotation", rotation);
            child->SetValueOf("TransX", translation.x);
            child->SetValueOf("TransY", translation.y);
            child->SetValueOf("TransZ", translation.z);
            child->SetValueOf("ScaleX", scale.x);
            child->SetValueOf("ScaleY", scale.y);
            child->SetValueOf("ScaleZ", scale.z);

            graph.ConnectByName(parentUUID, "Self", childUUID, "Parent", false);
            graph.ConnectByName(parentUUID, "WorldTransform", childUUID, "ParentWorldTransform", false);
            LogToGUI("<br><span style='color:grey'>Parent set for transform</span>", false);
        }
    }
    Application::GlobalRenderer().FlagStructureChanged();
    // Queued to the GUI thread (the controller lives there), which rebuilds the tree and the panels.
    emit graph.TreeModelStructureChanged();
    if (!PlayRunning)
        graph.CreateStorePoint();
    emit graph.UpdateGUISignal(true);
}

} // namespace TAVO::Central

/*
 * Rebuilds a skeleton from its root joint and tells the joint nodes that their matrices are out of
 * date. ReadInputs sets the root, Compute refreshes the hierarchy and world matrices, and
 * WriteOutputs publishes the number. Joints are found by UUID through the graph, so the outcome
 * depends on which nodes it holds at that moment.
 */
#include "scenegraph/nodes/SGSkel.h"

#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/NodeInputs.h"

#include "core/objectmodel/skeleton/Joint.h"
#include "core/objectmodel/skeleton/Postures.h"
#include "core/objectmodel/skeleton/Skel.h"

namespace TAVO::SG {

using namespace NodeInputs;

namespace {
Skeleton::Skel* AsSkel(const std::shared_ptr<Base::BaseNode>& object)
{
    return dynamic_cast<Skeleton::Skel*>(object.get());
}
} // namespace

SGSkel::SGSkel(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    const Skeleton::Skel* skel = AsSkel(Object);
    AddStringAttribute("Parent", Input, FromInputs, true, "");
    AddStringAttribute("Root", Input, FromInputs, true, "");
    AddTypedAttribute("BindPoses", Input, NeverDirty, false, Skeleton::Postures());
    AddIntAttribute("SkelID", Output, FromInputs, true, skel ? skel->GetSkelID() : 0);
}

int SGSkel::GetType()
{
    return ObjectModel::TypeOf(Object.get());
}

void SGSkel::ReadInputs()
{
    const std::string root = Read<std::string>(*this, "Root");
    (void)Read<std::string>(*this, "Parent");
    Skeleton::Skel* skel = AsSkel(Object);
    if (!skel)
        return;
    // An empty result, from an unknown UUID or an object that is no Joint, leaves the earlier root
    // in place.
    if (auto joint = std::dynamic_pointer_cast<Skeleton::Joint>(ObjectOfNode(root)))
        skel->SetRoot(joint);
}

void SGSkel::Compute()
{
    Skeleton::Skel* skel = AsSkel(Object);
    if (!skel)
        return;
    // Looked up again because ReadInputs keeps no joint in the node. If the lookup fails, the
    // skeleton is refreshed without being given a new root.
    const std::string root = Read<std::string>(*this, "Root");
    if (auto joint = std::dynamic_pointer_cast<Skeleton::Joint>(ObjectOfNode(root)))
        skel->SetRootAndRefresh(joint);
    else
        skel->RefreshFromSceneGraph();
    // Needs the refresh above, which brings the hierarchy up to date first.
    skel->UpdateWorldTransforms();

    SceneGraph* graph = SceneGraph::GetInstance();
    // Runs after the refresh so that it visits the new joint list; joints without a node are
    // skipped.
    for (const auto& joint : skel->GetJoints()) {
        SGBaseNode* node = graph->GetSGNodeForBaseNode(joint);
        if (!node)
            continue;
        if (SGBaseAttribute* local = node->GetAttribute("InternalLTMatrix"))
            local->MarkDirty();
        if (SGBaseAttribute* world = node->GetAttribute("WorldTransform"))
            world->MarkDirty();
    }
}

void SGSkel::WriteOutputs()
{
    if (const Skeleton::Skel* skel = AsSkel(Object))
        Write(*this, "SkelID", skel->GetSkelID());
}

} // namespace TAVO::SG

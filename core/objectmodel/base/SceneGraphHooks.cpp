#include "core/objectmodel/base/SceneGraphHooks.h"

#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/skeleton/Skel.h"

// The members below are the object-model side of the hooks; they live here, beside the hook table,
// so that the skeleton and mesh sources stay free of scene-graph concerns.

namespace TAVO::Base {

SceneGraphHooks& GetSceneGraphHooks()
{
    static SceneGraphHooks hooks;
    return hooks;
}

} // namespace TAVO::Base

namespace TAVO::Skeleton {

void Skel::RefreshFromSceneGraph()
{
    if (auto hook = Base::GetSceneGraphHooks().RefreshFromSceneGraph)
        hook(*this);
}

void Skel::SetRootAndRefresh(const std::shared_ptr<Joint>& root)
{
    if (auto hook = Base::GetSceneGraphHooks().SetRootAndRefresh)
        hook(*this, root);
    else
        SetRoot(root);
}

void Skel::RebuildJointHierarchy(const std::string& nodeUUID)
{
    if (auto hook = Base::GetSceneGraphHooks().RebuildJointHierarchy)
        hook(nodeUUID);
}

} // namespace TAVO::Skeleton

namespace TAVO::SceneObj {

void Mesh::UpdateJointWorldTransforms()
{
    if (auto hook = Base::GetSceneGraphHooks().UpdateJointWorldTransforms)
        hook(*this);
}

} // namespace TAVO::SceneObj

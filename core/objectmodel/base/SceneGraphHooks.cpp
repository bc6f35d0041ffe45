#include "core/objectmodel/base/SceneGraphHooks.h"

#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/skeleton/Skel.h"

// The members below are the object-model side of the hooks; they live here, beside the hook
// declarations, so that the skeleton and mesh sources stay free of scene-graph concerns.

namespace TAVO::Skeleton {

void Skel::RefreshFromSceneGraph()
{
    Base::SceneGraphHooks::RefreshFromSceneGraph(*this);
}

void Skel::SetRootAndRefresh(const std::shared_ptr<Joint>& root)
{
    if (Base::SceneGraphHooks::SetRootAndRefresh.IsRegistered())
        Base::SceneGraphHooks::SetRootAndRefresh(*this, root);
    else
        SetRoot(root);
}

void Skel::RebuildJointHierarchy(const std::string& nodeUUID)
{
    Base::SceneGraphHooks::RebuildJointHierarchy(nodeUUID);
}

} // namespace TAVO::Skeleton

namespace TAVO::SceneObj {

void Mesh::UpdateJointWorldTransforms()
{
    Base::SceneGraphHooks::UpdateJointWorldTransforms(*this);
}

} // namespace TAVO::SceneObj

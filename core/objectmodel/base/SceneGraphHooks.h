#pragma once
// The four object-model steps that read the scene graph (a skeleton re-reading its joint hierarchy
// and parent world matrix, a mesh re-reading its bound joints' world matrices). The object model
// does not depend on the scene graph: the scene graph registers these when it is created, and until
// then the steps do nothing (SetRootAndRefresh only sets the root).
#include "core/hooks/Hook.h"

#include <memory>
#include <string>

namespace TAVO::Skeleton {
class Joint;
class Skel;
} // namespace TAVO::Skeleton

namespace TAVO::SceneObj {
class Mesh;
}

namespace TAVO::Base::SceneGraphHooks {

constinit inline Hooks::Hook<void(Skeleton::Skel&)> RefreshFromSceneGraph{"RefreshFromSceneGraph"};
constinit inline Hooks::Hook<void(Skeleton::Skel&, const std::shared_ptr<Skeleton::Joint>&)> SetRootAndRefresh{
    "SetRootAndRefresh"};
constinit inline Hooks::Hook<void(const std::string& nodeUUID)> RebuildJointHierarchy{"RebuildJointHierarchy"};
constinit inline Hooks::Hook<void(SceneObj::Mesh&)> UpdateJointWorldTransforms{"UpdateJointWorldTransforms"};

} // namespace TAVO::Base::SceneGraphHooks

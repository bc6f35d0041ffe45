#pragma once
// The four object-model steps that read the scene graph (a skeleton re-reading its joint hierarchy
// and parent world matrix, a mesh re-reading its bound joints' world matrices). The object model
// does not depend on the scene graph: the scene graph installs these when it is created, and until
// then the steps do nothing.
#include <memory>
#include <string>

namespace TAVO::Skeleton {
class Joint;
class Skel;
} // namespace TAVO::Skeleton

namespace TAVO::SceneObj {
class Mesh;
}

namespace TAVO::Base {

struct SceneGraphHooks {
    void (*RefreshFromSceneGraph)(Skeleton::Skel&) = nullptr;
    void (*SetRootAndRefresh)(Skeleton::Skel&, const std::shared_ptr<Skeleton::Joint>&) = nullptr;
    void (*RebuildJointHierarchy)(const std::string& nodeUUID) = nullptr;
    void (*UpdateJointWorldTransforms)(SceneObj::Mesh&) = nullptr;
};

// The process-wide hooks (written once at scene-graph creation, read afterwards).
SceneGraphHooks& GetSceneGraphHooks();

} // namespace TAVO::Base

#pragma once
// Bringing object-model skeletons and meshes up to date from the scene graph: the joint hierarchy
// and parent world matrix of a skeleton, and the current world matrices of a mesh's bound joints.
// The object model itself knows nothing of attributes; these steps live beside the graph they read.
// Callers hold GlobalSceneMutex (the mesh step takes only each attribute's own lock).
#include <memory>
#include <string>

namespace TAVO::Skeleton {
class Joint;
class Skel;
} // namespace TAVO::Skeleton

namespace TAVO::SceneObj {
class Mesh;
}

namespace TAVO::SG {

// Rebuilds the joint hierarchy below the root from the graph, the joint list, and the parent world
// matrix from the root's node. The root must be wrapped by a registered node; without one (or
// without a root) nothing changes.
void RefreshFromSceneGraph(Skeleton::Skel& skel);
// Sets the root, then refreshes as above.
void SetRootAndRefresh(Skeleton::Skel& skel, const std::shared_ptr<Skeleton::Joint>& root);
// Empties the child list of the joint of that node and links again, in graph order, the joints
// whose "Parent" is fed by it, recursively. A node that is not a joint (or no node) changes nothing.
void RebuildJointHierarchy(const std::string& nodeUUID);
// One world matrix per bind entry, in entry order: the "WorldTransform" of the entry's joint node,
// the identity for a joint no longer in the graph.
void UpdateJointWorldTransforms(SceneObj::Mesh& mesh);

// Lets Skel::RefreshFromSceneGraph and its siblings, and Mesh::UpdateJointWorldTransforms, reach
// the steps above. The scene graph calls it when it is created.
void InstallObjectModelRefreshHooks();

} // namespace TAVO::SG

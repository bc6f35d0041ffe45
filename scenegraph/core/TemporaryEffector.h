#pragma once
// Temporary effectors: an IK effector named "TmpEffector" that lives for one interaction (a viewport
// drag, a posing command, a pose transfer). Its goals start exactly at the joint, it is attached to the
// default IK handler and to no parent, and it is kept out of the undo history: the node and its
// attributes are not undoable, and the scene graph records no connection that touches it.
// Its creator deletes it with SceneGraph::DeleteNode. The caller holds GlobalSceneMutex.
#include <string>

namespace TAVO::SG {

// Creates the effector for the registered joint and returns its UUID; the joint's "Effector" names it.
// A joint that is not registered, or a node without "Effector" or "WorldTransform", gets a critical
// log line and nothing is created (empty answer).
std::string CreateTmpEffector(const std::string& jointUUID);

} // namespace TAVO::SG

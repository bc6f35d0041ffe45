#pragma once
// Which stack's curves drive the characters: only the curves of a scene's current animation stack
// are connected to the joint, Euler-to-quaternion and effector attributes they animate. A switch cuts
// every chain top and connects the current stack's curves again; the connections between the curves
// of different layers stay. The caller holds GlobalSceneMutex. With quiet false the connections made
// and broken are recorded for the next store point (the controller's switch); the exporters, which
// put the stack back before they end, pass true.
#include <string>
#include <vector>

namespace TAVO::SG {

class SGBaseNode;

// Every curve whose "OutVal" first drives a joint, an Euler-to-quaternion node or an effector writes
// that attribute's UUID into its "OutAttribUUID" and is disconnected from it. Answers every curve of
// the scene graph, as listed before the cut.
std::vector<std::string> CutCurveChainTopsLocked(bool quiet);

// Connects the curve's "OutVal" to the attribute its "OutAttribUUID" names when the curve's layer
// belongs to the stack that is current in that stack's scene; otherwise, or when a node on the way or
// the attribute is missing, nothing.
void ConnectACIfInCurrentAnimStack(SGBaseNode& curve, bool quiet);

} // namespace TAVO::SG

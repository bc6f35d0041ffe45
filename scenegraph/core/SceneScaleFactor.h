#pragma once
// The scene scale factor of a node: the "ScaleFactor" of the Scene node above it, or 0.01 when the
// walk up its "Parent" chain ends elsewhere (bounded by the number of nodes, so a damaged "Parent"
// loop cannot hang the caller). The caller holds GlobalSceneMutex.
#include <string>

namespace TAVO::SG {

double GetSceneScaleFactorOfNodeLocked(const std::string& nodeUUID);

} // namespace TAVO::SG

#pragma once
// Plugs the retargeting library into the scene graph: registers the retargeter node kind. Call it
// once at start-up, before the first SceneGraph::GetInstance; calling it again changes nothing.
namespace TAVO::Retarget {

void RegisterRetargetLibrary();

} // namespace TAVO::Retarget

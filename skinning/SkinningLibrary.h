#pragma once
// Plugs the skinning library into the scene graph: registers the skinning node kind. Call it once at
// start-up, before the first SceneGraph::GetInstance; calling it again changes nothing.
namespace TAVO::Skinning {

void RegisterSkinningLibrary();

} // namespace TAVO::Skinning

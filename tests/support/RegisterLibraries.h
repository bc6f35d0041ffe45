#pragma once
// Registers the node kinds and hooks of the libraries a test executable links. Each test module
// defines it once (tests/<module>/RegisterLibraries.cpp); the shared main calls it before any test
// runs, so before the first SceneGraph::GetInstance.
namespace TAVO::Testing {

void RegisterLibraries();

} // namespace TAVO::Testing

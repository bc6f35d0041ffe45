#pragma once
// Names in a scene read by assimp, made valid UTF-8 in place before anything is built from them, so
// that the node, mesh, bone, material, texture and animation names that enter the scene graph can be
// saved and opened again. Every look-up by name (bones to nodes, channels to nodes) then sees the
// same decoded text.
#include "core/text/Utf8Text.h"

#include <string>

struct aiScene;

namespace TAVO::ImportExport {

// The naming rule of the file's format, by its suffix: glTF, GLB, VRM, FBX and Collada say UTF-8;
// other formats (OBJ and its MTL, BVH, STL, ...) state none.
Text::NameEncoding NameEncodingOfFile(const std::string& path);

// Decodes every name and string material property of scene by the rule. Returns how many were changed.
int DecodeSceneNames(aiScene& scene, Text::NameEncoding encoding);

} // namespace TAVO::ImportExport

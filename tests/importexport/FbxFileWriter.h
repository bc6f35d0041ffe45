#pragma once
// FBX and DAE files for the loader's tests and benchmark, written by assimp's own exporters from a
// scene built in memory: Armature → Hips (1 m up) → Spine (0.5 m above Hips) and Body, a strip of
// quads skinned to Hips (lower half) and Spine (upper half), with one material and an animation
// "Walk" that moves Armature 1 m along Z and Hips 1 m up (keys at 0 s and 1 s) and turns Spine
// about Z.
#include <string>

namespace TAVO::Testing {

// format: assimp's exporter id ("fbxa" ASCII FBX, "collada"; its DAE writer's animation does not read
// back), or "fbx" for binary FBX: assimp 5.2's reader refuses its own binary FBX, so its ASCII text
// is rewritten as binary through the kit's document records. quadsAcross: the strip's width in
// quads (its height is 4 quads), so the mesh has (quadsAcross + 1) × 5 vertices. animated: with
// "Walk". False when assimp could not write the file.
bool WriteSkinnedCharacter(const std::string& path, const std::string& format, unsigned quadsAcross = 1,
                           bool animated = true);

// assimp's ASCII FBX text of the character (empty when assimp could not write it).
std::string SkinnedCharacterFbxText(unsigned quadsAcross = 1, bool animated = true);

// The same character as a COLLADA text written by hand, in metres and Y up, since assimp's own DAE
// writer gives animation its reader does not resolve: the strip is one row of quads (lower corners
// at 0.5 m on Hips, upper ones at 1.5 m on Spine) and "Walk" moves Hips from 1 m to 2 m up in 1 s.
bool WriteSkinnedCharacterDae(const std::string& path);

// Sets an integer of an ASCII FBX file's global settings ("UpAxis", "FrontAxisSign", ...) in place.
// False when the file has no such line or cannot be rewritten.
bool SetGlobalSetting(const std::string& path, const std::string& name, int value);

} // namespace TAVO::Testing

#pragma once
// One assimp material into an object-model Material: colours (alpha 1), shininess, shading type and,
// when textures are imported, the images of five texture channels, embedded in the file or read from
// image files beside it, kept as Base64 text of JPG or PNG bytes. Safe to run on task threads: it
// reads the assimp scene only and makes a new Material.
#include <memory>
#include <string>

struct aiScene;

namespace TAVO::SceneObj {
class Material;
}

namespace TAVO::ImportExport {

// Material index of scene (which must exist). Texture files are folder + "/" + the path as the file
// gives it; only regular files are read. Every texture problem skips that texture only.
std::shared_ptr<SceneObj::Material> ConvertMaterial(const aiScene& scene, bool textures, const std::string& folder,
                                                    unsigned index);

// ShadingType of an assimp shading model: 8 for no shading (9), 2 for every other value.
int ShadingTypeOfModel(int shadingModel);

} // namespace TAVO::ImportExport

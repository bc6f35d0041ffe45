#pragma once
// Colours, shininess, texture tiling, texture files and images of a material, and the GPU
// textures the renderer made from them (not owned: the renderer deletes them).
#include "core/archive/ArchiveAccess.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/records/Color.h"
#include "core/objectmodel/records/TextureInfo.h"

#include <cstdint>
#include <utility>
#include <vector>

class QOpenGLTexture;

namespace TAVO::SceneObj {

class Material : public Base::BaseNode {
public:
    explicit Material(std::string name);
    Material(); // archive loading only: a blank object that the load fills
    friend struct TAVO::Persist::Access; // archive bodies (core/archive)

    Color GetAmbient() const { return Ambient; }
    Color GetDiffuse() const { return Diffuse; }
    Color GetSpecular() const { return Specular; }
    Color GetEmissive() const { return Emissive; }
    Color GetTransparency() const { return Transparency; }
    Color GetReflectivity() const { return Reflectivity; }
    float GetShininess() const { return Shininess; }
    std::pair<float, float> GetTiling() const { return {STiling, TTiling}; }
    int GetShadingType() const { return ShadingType; }
    bool GetHasTransparency() const { return HasTransparency; }
    TextureInfo& GetTexInfo() { return TexInfo; }
    const TextureInfo& GetTexInfo() const { return TexInfo; }
    std::vector<QOpenGLTexture*>& GetGLTextures() { return GLTextures; }
    const std::vector<QOpenGLTexture*>& GetGLTextures() const { return GLTextures; }

    // These four mark the material transparent when the new alpha is below 1; the flag
    // is never cleared by them.
    void SetAmbient(const Color& color) { SetMarkingTransparency(Ambient, color); }
    void SetDiffuse(const Color& color) { SetMarkingTransparency(Diffuse, color); }
    void SetEmissive(const Color& color) { SetMarkingTransparency(Emissive, color); }
    void SetTransparency(const Color& color) { SetMarkingTransparency(Transparency, color); }
    void SetSpecular(const Color& color) { Specular = color; }
    void SetReflectivity(const Color& color) { Reflectivity = color; }
    // A value <= 0 (no highlight given) is stored as 2048.
    void SetShininess(float shininess);
    void SetTiling(const std::pair<float, float>& tiling);
    void SetShadingType(int type) { ShadingType = type; }
    void SetHasTransparency(bool transparent) { HasTransparency = transparent; }

    void AddTexture(const std::string& fileName, int kind);
    // Replaces the texture list when the given one differs from it.
    void SetTexInfo(const TextureInfo& texInfo);
    void AddGLTexture(QOpenGLTexture* texture) { GLTextures.push_back(texture); }

    // Equal name, flags, colours, shininess, tiling, shading type, textures (file names,
    // kinds and image bytes, position by position) and GL textures. The importers reuse
    // a material only when it is equal in all of these.
    bool IsEqual(const Material& other) const;

private:
    void SetMarkingTransparency(Color& target, const Color& color);

    Color Ambient{1.0f, 1.0f, 1.0f, 1.0f};
    Color Diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    Color Specular{1.0f, 1.0f, 1.0f, 1.0f};
    Color Emissive{1.0f, 1.0f, 1.0f, 1.0f};
    Color Transparency{1.0f, 1.0f, 1.0f, 1.0f};
    Color Reflectivity{1.0f, 1.0f, 1.0f, 1.0f};
    float Shininess = 0.8f;
    float STiling = 1.0f;
    float TTiling = 1.0f;
    TextureInfo TexInfo;
    std::vector<QOpenGLTexture*> GLTextures;
    bool HasTransparency = false;
    int32_t ShadingType = 2;
};

} // namespace TAVO::SceneObj

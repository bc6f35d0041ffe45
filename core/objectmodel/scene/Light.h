#pragma once
// A transform with light parameters; the renderer draws lights from the node's attributes.
#include "core/archive/ArchiveAccess.h"
#include "core/objectmodel/base/Transform.h"
#include "core/objectmodel/records/Color.h"

#include <cstdint>

namespace TAVO::SceneObj {

class Light : public Base::Transform {
public:
    explicit Light(std::string name);
    Light(); // archive loading only: a blank object that the load fills
    friend struct TAVO::Persist::Access; // archive bodies (core/archive)

    int GetLightType() const { return LightType; }
    void SetLightType(int type) { LightType = type; }
    Color GetLightColor() const { return LightColor; }
    void SetLightColor(const Color& color) { LightColor = color; }
    bool GetIsCastingShadows() const { return IsCastingShadows; }
    void SetIsCastingShadows(bool casting) { IsCastingShadows = casting; }
    bool GetEnabled() const { return Enabled; }
    void SetEnabled(bool enabled) { Enabled = enabled; }
    float GetLightIntensity() const { return LightIntensity; }
    void SetLightIntensity(float intensity) { LightIntensity = intensity; }

private:
    int32_t LightType = 0;
    Color LightColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color AuxiliaryColor1;
    Color AuxiliaryColor2;
    Color AuxiliaryColor3;
    bool IsCastingShadows = true;
    bool Enabled = true;
    float LightIntensity = 2.0f;
};

} // namespace TAVO::SceneObj

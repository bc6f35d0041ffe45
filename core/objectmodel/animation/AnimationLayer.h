#pragma once
// One layer of an animation stack: its kind, weight, mute flag, index and display colour.
#include "core/archive/ArchiveAccess.h"
#include "core/objectmodel/animation/AnimationLayerType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/records/Color.h"

#include <cstdint>

namespace TAVO::Animation {

class AnimationLayer : public Base::BaseNode {
public:
    explicit AnimationLayer(std::string name);
    AnimationLayer(); // archive loading only: a blank object that the load fills
    friend struct TAVO::Persist::Access; // archive bodies (core/archive)

    AnimationLayerType GetAnimationLayerType() const { return LayerType; }
    void SetAnimationLayerType(AnimationLayerType type) { LayerType = type; }
    double GetWeight() const { return Weight; }
    void SetWeight(double weight) { Weight = weight; }
    bool GetMute() const { return Mute; }
    void SetMute(bool mute) { Mute = mute; }
    int GetLayerIndex() const { return LayerIndex; }
    void SetLayerIndex(int index) { LayerIndex = index; }
    Color GetColor() const { return LayerColor; }
    void SetColor(const Color& color) { LayerColor = color; }

private:
    AnimationLayerType LayerType = AnimationLayerType::Additive;
    double Weight = 1.0;
    bool Mute = false;
    int32_t LayerIndex = 0;
    Color LayerColor{0.0f, 0.0f, 0.0f, 1.0f};
};

} // namespace TAVO::Animation

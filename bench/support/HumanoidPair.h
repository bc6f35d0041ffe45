#pragma once
// The retargeting benchmarks' scene: a new scene with the source humanoid (50 joints) and the target
// built differently (51 joints: "T_" names, a longer spine, legs ×1.3, arms ×0.8), their rest poses
// saved, every joint of each chosen as its side, mapped automatically.
#include <string>
#include <vector>

namespace TAVO::SG {
class SGBaseNode;
class SGRetargeter;
}

namespace TAVO::Bench {

struct HumanoidPair {
    std::vector<SG::SGBaseNode*> sourceJoints;
    std::vector<std::string> sourceIds;
    // The source's thighs, shins, upper arms and spine: the joints a swing turns.
    std::vector<SG::SGBaseNode*> swinging;
    SG::SGRetargeter* retargeter = nullptr;
};

// Takes the scene mutex; the caller must not hold it. The scene graph's new scene comes first.
HumanoidPair MakeHumanoidPair();

} // namespace TAVO::Bench

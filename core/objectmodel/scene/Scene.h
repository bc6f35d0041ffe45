#pragma once
// The scene node: records which animation stack is current (its node UUID).
#include "core/archive/ArchiveAccess.h"
#include "core/objectmodel/base/BaseNode.h"

namespace TAVO::SceneObj {

class Scene : public Base::BaseNode {
public:
    explicit Scene(std::string name);
    Scene(); // archive loading only: a blank object that the load fills
    friend struct TAVO::Persist::Access; // archive bodies (core/archive)

    std::string GetCurrentAnimStack() const { return CurrentAnimStack; }
    void SetCurrentAnimStack(const std::string& uuid) { CurrentAnimStack = uuid; }

private:
    std::string CurrentAnimStack;
};

} // namespace TAVO::SceneObj

#pragma once
// The mirror plane used when poses are mirrored; the plane itself lives in the node's
// attributes and in the transform part.
#include "core/objectmodel/base/Transform.h"

namespace TAVO::SceneObj {

class Mirroring : public Base::Transform {
public:
    explicit Mirroring(std::string name);

private:
    Math::Vec3 AuxiliaryVectorA;
    Math::Vec3 AuxiliaryVectorB;
};

} // namespace TAVO::SceneObj

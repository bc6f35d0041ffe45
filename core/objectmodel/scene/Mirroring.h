#pragma once
// The mirror plane used when poses are mirrored; the plane itself lives in the node's
// attributes and in the transform part.
#include "core/archive/ArchiveAccess.h"
#include "core/objectmodel/base/Transform.h"

namespace TAVO::SceneObj {

class Mirroring : public Base::Transform {
public:
    explicit Mirroring(std::string name);
    Mirroring(); // archive loading only: a blank object that the load fills
    friend struct TAVO::Persist::Access; // archive bodies (core/archive)

private:
    Math::Vec3 AuxiliaryVectorA;
    Math::Vec3 AuxiliaryVectorB;
    double AuxiliaryNumbers[4] = {}; // archived after the transform; their role is not settled
};

} // namespace TAVO::SceneObj

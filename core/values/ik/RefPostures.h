#pragma once
// Reference postures handed to the IK handler: per skeleton node UUID a list of whole
// skeleton DOF vectors; plus named postures (the rest pose of each skeleton).
#include "core/math/MatMxN.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"

#include <map>
#include <string>
#include <vector>

namespace TAVO::IKSolver {

// Keyed by joint node UUID. Translations come before scales here.
struct NamedPosture {
    std::string name;
    std::map<std::string, Math::Quaternion> rotations;
    std::map<std::string, Math::Vec3> translations;
    std::map<std::string, Math::Vec3> scales;
};

class RefPostures {
public:
    std::map<std::string, std::vector<Math::MatMxN>> postures;
    std::vector<NamedPosture> namedPostures;

    // Same keys with equal DOF vectors (shape and every element within 1e-5), and the
    // named postures equal in name and in every map entry (within the math tolerances).
    bool Equals(const RefPostures& other) const;
    bool NotEquals(const RefPostures& other) const { return !Equals(other); }
    bool operator==(const RefPostures& other) const { return Equals(other); }
};

} // namespace TAVO::IKSolver

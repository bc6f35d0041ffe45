#pragma once
// The error measures and tolerances every solver judges a solution layer by.
#include "core/math/Vec3.h"
#include "ik/layers/SolutionLayer.h"

namespace TAVO::IKSolver {

struct LayerErrors {
    double position = 0.0;    // sqrt(sum of weight x |goal - current|^2) over position effectors
    double orientation = 0.0; // sqrt(sum of weight x angle^2) over orientation effectors
};

// Errors of the layer's effectors in the live skeleton.
LayerErrors MeasureLayerErrors(const SolutionLayer& layer);

// Orientation tolerance: 0.01 radians.
constexpr double OrientationTolerance = 0.01;
// Start value of every error entry, and the distance a layer without position
// effectors is measured at.
constexpr double UnsetError = 1000000.0;
// tan(0.01 degrees) x the distance from referencePoint to the nearest current position
// effector point: what 0.01 degrees subtends there as seen from the camera.
double PositionTolerance(const SolutionLayer& layer, const Math::Vec3& referencePoint);
// The same for that nearest distance.
double PositionToleranceAt(double nearest);

} // namespace TAVO::IKSolver

/*
 * Measures a layer from its effectors' current state: weighted position and orientation errors,
 * and a position tolerance that grows with distance from the reference point, so near effectors
 * must converge more tightly.
 */
#include "ik/solvers/LayerErrors.h"

#include "core/objectmodel/ik/Effector.h"
#include "core/objectmodel/ik/Effector.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TAVO::IKSolver {

LayerErrors MeasureLayerErrors(const SolutionLayer& layer)
{
    double position = 0.0;
    double orientation = 0.0;
    for (const auto& e : layer.GetEffectors()) {
        if (const auto* p = dynamic_cast<const PositionEffector*>(e.get())) {
            // The weight scales the squared distance: weight 4 at distance 3 adds 36, an error of
            // 6 if alone.
            position += p->GetWeight() * p->GetGoal().Subtract(p->GetCurrentPosition()).LengthSquared();
        } else if (const auto* o = dynamic_cast<const OrientationEffector*>(e.get())) {
            const double angle = OrientationEffector::RotationError(o->GetCurrentRotation(), o->GetGoal()).Length();
            orientation += o->GetWeight() * angle * angle;
        }
    }
    return {std::sqrt(position), std::sqrt(orientation)};
}

double PositionTolerance(const SolutionLayer& layer, const Math::Vec3& referencePoint)
{
    // Without position effectors this stays 1000000, giving a tolerance near 174.5, which the
    // layer's zero position error meets.
    double nearest = UnsetError;
    for (const auto& e : layer.GetEffectors())
        if (const auto* p = dynamic_cast<const PositionEffector*>(e.get()))
            nearest = std::min(nearest, p->GetCurrentPosition().Subtract(referencePoint).Length());
    return PositionToleranceAt(nearest);
}

double PositionToleranceAt(double nearest)
{
    // Degrees become radians for tan; a distance of 100 gives about 0.01745.
    return std::tan(0.01 * std::numbers::pi / 180.0) * nearest;
}

} // namespace TAVO::IKSolver

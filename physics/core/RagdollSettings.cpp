/*
 * Turns a RagdollRecord into body and constraint settings and reads nothing else.
 * MakeRagdollSettings walks the joints once to lay out capsules, bone axes, depths and pending
 * constraints; Stabilise then evens out the masses and inertias of the finished body list; a last
 * pass sorts the constraints by depth and numbers them. The walk and Stabilise both need a
 * parent's index to be below its child's, since they read the parent's results while working on
 * the child.
 */
#include "physics/core/RagdollSettings.h"

#include "physics/core/FloatConversions.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace TAVO::Physics {

using Math::Vec3;

namespace {

// `reference` without its part along the unit vector `axis`, normalised; zero when nothing is left.
Vec3 Perpendicular(const Vec3& reference, const Vec3& axis)
{
    Vec3 v = reference.Subtract(axis.Scale(reference.Dot(axis)));
    const double length = v.Length();
    // For a unit reference the length is the sine of the angle between the two vectors, so under
    // 0.001 they count as parallel and the caller must try another reference.
    return length > 1e-3 ? v.Scale(1.0 / length) : Vec3();
}

void Stabilise(const RagdollRecord& record, std::vector<BodySettings>& bodies)
{
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        BodySettings& body = bodies[i];
        double mass = body.mass;
        if (const int parent = record.joints[i].parent; parent >= 0) {
            const double parentMass = bodies[static_cast<std::size_t>(parent)].mass;
            // The parent's mass is already final here, so the limit carries down the chain: under
            // a parent of 1.0 a child of 5.0 becomes 2.0, and that child's own child of 0.3
            // becomes 1.0.
            mass = std::clamp(mass, parentMass / MaxMassRatio, parentMass * MaxMassRatio);
        }
        const double factor = mass / body.mass;
        double moments[3] = {body.inertia.x * factor, body.inertia.y * factor, body.inertia.z * factor};
        const double largest = std::max({moments[0], moments[1], moments[2]});
        // Long thin capsules are the ones raised: a bone of length 0.1 has about 1.7e-6 along and
        // 3.9e-5 across, so the first becomes 3.9e-6.
        for (double& moment : moments)
            moment = std::max(moment, largest * MinInertiaShare);
        body.mass = static_cast<float>(mass);
        body.inertia = {static_cast<float>(moments[0]), static_cast<float>(moments[1]), static_cast<float>(moments[2])};
    }
}

} // namespace

// Sums a solid cylinder and two solid hemispheres; the terms h * h / 4 and 3 * h * r / 8 move the
// hemispheres out to the cylinder's ends. At height 0 both moments come down to a sphere's, 2/5 of
// the mass times r squared. The mass stays above 0 for a positive radius, which Stabilise needs
// because it divides by it.
void CapsuleMassProperties(float radius, float cylinderHeight, float& mass, Float3& inertia)
{
    const double r = radius;
    const double h = cylinderHeight;
    const double pi = std::numbers::pi;
    const double cylinder = BodyDensity * pi * r * r * h;
    const double hemisphere = BodyDensity * 2.0 / 3.0 * pi * r * r * r;
    const double along = cylinder * r * r / 2.0 + 2.0 * hemisphere * 2.0 * r * r / 5.0;
    const double across = cylinder * (r * r / 4.0 + h * h / 12.0) +
                          2.0 * hemisphere * (2.0 * r * r / 5.0 + h * h / 4.0 + 3.0 * h * r / 8.0);
    mass = static_cast<float>(cylinder + 2.0 * hemisphere);
    inertia = {static_cast<float>(across), static_cast<float>(along), static_cast<float>(across)};
}

RagdollSettings MakeRagdollSettings(const RagdollRecord& record, int motionType)
{
    RagdollSettings settings;
    const std::size_t count = record.joints.size();
    std::vector<Vec3> axes(count, Vec3(0.0, 1.0, 0.0));
    std::vector<int> depth(count, 0);
    struct Pending {
        ConstraintSettings constraint;
        int child;
    };
    std::vector<Pending> pending;
    for (std::size_t i = 0; i < count; ++i) {
        const RagdollJoint& joint = record.joints[i];
        const Vec3 p = joint.world.GetTranslation();
        Vec3 d = joint.parentWorld.GetTranslation().Subtract(p);
        const double length = d.Length();
        if (length > 1e-5)
            axes[i] = d.Scale(1.0 / length);
        else if (joint.parent >= 0)
            axes[i] = axes[static_cast<std::size_t>(joint.parent)];

        BodySettings body;
        body.position = ToFloat3(p);
        body.rotation = ToFloat4(joint.world.RotationWithoutScale());
        body.radius = CapsuleRadius;
        body.motionType = motionType;
        body.halfHeight = static_cast<float>(0.5 * length);
        CapsuleMassProperties(body.radius, static_cast<float>(length), body.mass, body.inertia);
        settings.bodies.push_back(body);

        if (joint.parent < 0)
            continue;
        depth[i] = depth[static_cast<std::size_t>(joint.parent)] + 1;
        ConstraintSettings constraint;
        constraint.parentBody = joint.parent;
        constraint.childBody = static_cast<int>(i);
        constraint.position = ToFloat3(p);
        constraint.twistAxis = ToFloat3(axes[i]);
        Vec3 plane = Perpendicular(Vec3(0.0, 0.0, 1.0), axes[i]);
        // The comparison with exactly 0 works because Perpendicular returns either a normalised
        // vector or a plain zero.
        if (plane.LengthSquared() == 0.0)
            plane = Perpendicular(Vec3(1.0, 0.0, 0.0), axes[i]);
        constraint.planeAxis = ToFloat3(plane);
        pending.push_back({constraint, static_cast<int>(i)});
    }
    Stabilise(record, settings.bodies);

    const int deepest = depth.empty() ? 0 : *std::max_element(depth.begin(), depth.end());
    // Deepest first, and stable so that joints of equal depth keep their record order and the
    // result is repeatable.
    std::stable_sort(pending.begin(), pending.end(), [&](const Pending& a, const Pending& b) {
        return depth[static_cast<std::size_t>(a.child)] > depth[static_cast<std::size_t>(b.child)];
    });
    settings.bodyConstraint.assign(count, -1);
    for (const Pending& entry : pending) {
        // The size before the push is the place the constraint is about to take. A chain of four
        // joints gives bodyConstraint {-1, 2, 1, 0} and priorities {0, 1, 2}.
        settings.bodyConstraint[static_cast<std::size_t>(entry.child)] = static_cast<int>(settings.constraints.size());
        settings.constraints.push_back(entry.constraint);
        settings.priorities.push_back(deepest - depth[static_cast<std::size_t>(entry.child)]);
    }
    return settings;
}

} // namespace TAVO::Physics

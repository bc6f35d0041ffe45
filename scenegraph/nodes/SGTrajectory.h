#pragma once
// SGTrajectory: the motion path of one joint. Receives the joint's sampled positions (TPoints)
// and orientations (RPoints), reduces them to a few keys (ControlPoints, RotControlPoints) whose
// handles follow the samples, and places LocalTransform at the centroid of the chosen key
// positions, which is what a gizmo grabs to move the whole path.
//
// Locking: no lock of its own; attribute reads and writes take the attribute's mutex. Refits of
// different nodes may run in parallel tasks (each curve keeps its own sampling memo); picking and
// interactive edits run under GlobalSceneMutex.
#include "core/curves/CurveKeys.h"
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "scenegraph/core/SGBaseNode.h"

#include <memory>
#include <set>
#include <vector>

namespace TAVO::Animation {
class Trajectory;
}

namespace TAVO::SG {

class SGTrajectory : public SGBaseNode {
public:
    // A node around any other object logs the mistake and wraps a new Trajectory of its name.
    explicit SGTrajectory(std::shared_ptr<Base::BaseNode> object);
    ~SGTrajectory() override;

    void StashAttribVal() override;
    int GetType() override; // 30, without asking the object
    void Compute() override;
    void ReadInputs() override;
    void WriteOutputs() override;

    // Walks the position path from its first to its last knot in steps of 0.01 and reports the
    // first time whose sphere of radius 0.05 × scale the ray meets: the key at that time (position
    // and orientation, knots set to the time) and the distance to the sphere's near side. False,
    // outputs untouched, for no keys, 1000000 keys or more, or keys all at one time.
    bool SampleControlPoints(double scale, const Math::Vec3& origin, const Math::Vec3& direction,
                             Math::ControlPoint<Math::Vec3>& translationKey,
                             Math::ControlPoint<Math::Quaternion>& rotationKey, double& distance);
    // Rebuilds both key lists from the samples and moves LocalTransform's translation row to the
    // mean of the chosen key positions.
    void RefitControlPoints();
    // Fits handles of the given keys (or, without a list, of ControlPoints, then publishes them to
    // the curve, its samples, ControlPointsChanged and ControlPoints) to TPoints.
    void UpdateTranslationPoints(int iterations, Math::CPs<Math::Vec3>* keys);
    // The same for the orientation keys and RPoints.
    void UpdateRotationPoints(int iterations, Math::CPs<Math::Quaternion>* keys);
    bool SetTPoints(const std::vector<Math::pts<Math::Vec3>>& points);
    bool SetRPoints(const std::vector<Math::pts<Math::Quaternion>>& points);

    // The key indices the selection picks from the position / orientation samples, added to `keys`.
    void SelectTranslationKeys(std::set<int>& keys);
    void SelectRotationKeys(std::set<int>& keys);

    Math::CPs<Math::Vec3> GetControlPointCache() const { return StashedKeys; }
    Math::CPs<Math::Quaternion> GetRotControlPointCache() const { return StashedRotKeys; }
    Math::Mat4x4 GetLocalTransform() const { return StashedLocalTransform; }
    Math::Vec3 EvaluateTranslation(double time) const;
    Math::Quaternion EvaluateRotation(double time) const;
    Animation::Trajectory* GetTrajectory() const { return Path.get(); }

private:
    struct SelectionSettings {
        double FittingThres = 0.25;
        double ThresPercent = 0.1;
        double Gap = 10.0;
    };
    SelectionSettings ReadSelectionSettings() const;

    std::shared_ptr<Animation::Trajectory> Path;
    Math::CPs<Math::Vec3> StashedKeys;
    Math::CPs<Math::Quaternion> StashedRotKeys;
    bool Visible = false;
    bool Selected = false;
    Math::Mat4x4 WorldMatrix;
    Math::Mat4x4 StashedLocalTransform;
};

} // namespace TAVO::SG

#pragma once
// SGSketchSpline: a stroke drawn in sketch mode, turned into keys where it bends (ControlPoints)
// whose fitted curve the viewport draws and the sketch-posing solver follows. Edits of
// ControlPoints (gizmo moves computed from the stash) reach the internal curve at the next
// evaluation. Runs on the render thread under GlobalSceneMutex.
#include "core/curves/CurveKeys.h"
#include "core/math/Vec3.h"
#include "scenegraph/core/SGBaseNode.h"

#include <memory>
#include <vector>

namespace TAVO::Sketch {
class SketchSpline;
}

namespace TAVO::SG {

class SGSketchSpline : public SGBaseNode {
public:
    // A node around any other object logs the mistake and wraps a new SketchSpline of its name.
    explicit SGSketchSpline(std::shared_ptr<Base::BaseNode> object);
    ~SGSketchSpline() override;

    void StashAttribVal() override;
    int GetType() override; // the object's type, 12
    void Compute() override;
    void ReadInputs() override;
    void WriteOutputs() override {}

    // Replaces the stroke and places its keys into ControlPoints (none for fewer than 3 points).
    void SetStroke(const std::vector<Math::Vec3>& points);
    // Empties the stroke and the curve, writes the empty key list and evaluates the node.
    void ClearSketch();
    Math::CPs<Math::Vec3> GetControlPointCache() const { return StashedKeys; }
    // Chooses and fits the keys of the current stroke and writes them to ControlPoints, always,
    // so that keys of an earlier stroke never survive a new one.
    void PlaceControlPoints();
    // Fits the keys' values and handles to the stroke (see FitSketchKeys).
    void FitControlPoints(int iterations, Math::CPs<Math::Vec3>& keys);

    Sketch::SketchSpline* GetSketchSpline() const { return Stroke.get(); }

private:
    std::shared_ptr<Sketch::SketchSpline> Stroke;
    Math::CPs<Math::Vec3> RequestedKeys;
    Math::CPs<Math::Vec3> StashedKeys;
};

} // namespace TAVO::SG

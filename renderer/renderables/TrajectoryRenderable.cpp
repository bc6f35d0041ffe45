/*
 * Draws a trajectory's fitted curve and the cube that marks its node, and answers picks on both.
 * Edits travel through two node flags: "PointsChanged" asks for a refit and new key renderables,
 * so RefitIfPointsChanged must run before RebuildControlPointRenderables clears it;
 * "ControlPointsChanged" makes Update refill the line through SyncControlPoints. Once that flag
 * has settled, the line keeps its points.
 */
#include "renderer/renderables/TrajectoryRenderable.h"

#include "core/animation/Trajectory.h"
#include "core/curves/CurveSampling.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/renderables/RenderableDrawing.h"
#include "renderer/renderables/SplineRenderable.h"
#include "scenegraph/nodes/SGTrajectory.h"

#include <algorithm>

namespace TAVO::Renderer {

TrajectoryRenderable::TrajectoryRenderable(std::string nodeId_, QOpenGLShaderProgram* thickLineProgram_,
                                           QOpenGLShaderProgram* mainProgram_, QOpenGLShaderProgram* basicProgram_,
                                           double scale_)
    : BaseRenderable(static_cast<int>(GizmoKind::Transform)), nodeId(std::move(nodeId_)),
      thickLineProgram(thickLineProgram_), mainProgram(mainProgram_), basicProgram(basicProgram_), scale(scale_)
{
    line.Build(thickLineProgram, {}, CurveLineThickness(5.0), 1, LineCapacity);
    cube.Build(mainProgram, scale * 0.05, scale * 0.05, scale * 0.05);
    cube.SetColor(1.0, 0.3, 1.0, 0.5);
    cube.SetScaleWithRenderables(true);
}

TrajectoryRenderable::~TrajectoryRenderable()
{
    ReleaseRenderObjects();
}

void TrajectoryRenderable::ReleaseRenderObjects()
{
    line.ReleaseGL();
    cube.ReleaseGL();
}

void TrajectoryRenderable::SyncControlPoints()
{
    auto* node = dynamic_cast<SG::SGTrajectory*>(Node());
    Animation::Trajectory* path = node ? node->GetTrajectory() : nullptr;
    const auto curve = path ? path->GetTCurve() : nullptr;
    if (!curve)
        return;
    Evaluate(*node);
    Math::CPs<Vec3> keys = node->ValueOf<Math::CPs<Vec3>>("ControlPoints");
    std::stable_sort(keys.cps.begin(), keys.cps.end(), Math::KnotLess<Vec3>);
    curve->SetCPs(keys);
    // Empties the samples before the fit, so the line below is built from what the fit leaves
    // there and not from the old keys' samples.
    curve->GetSamplesRef().clear();
    Math::SortControlPointsAndFitTangents(*curve, true);
    std::vector<Vec3> samples;
    samples.reserve(curve->GetSamplesRef().size());
    for (const auto& sample : curve->GetSamplesRef())
        samples.push_back(sample.value);
    line.SetPoints(LinePointsOfSamples(samples));
}

int TrajectoryRenderable::RebuildControlPointRenderables()
{
    SG::SGBaseNode* node = Node();
    if (!node) {
        handles.Clear();
        return 0;
    }
    node->SetValueOf("PointsChanged", false);
    auto* keys = node->GetAttributeAs<Math::CPs<Vec3>>("ControlPoints");
    const auto snapshot = keys ? keys->GetSnapshot() : nullptr;
    const int count = snapshot ? static_cast<int>(snapshot->cps.size()) : 0;
    // Replaces the set even when the count is unchanged, unlike the spline's sync; scale 2 gives a
    // key size of 0.04.
    handles.Rebuild(nodeId, count, {scale * 0.02, static_cast<int>(GizmoKind::Transform), true, false});
    return count;
}

bool TrajectoryRenderable::RefitIfPointsChanged()
{
    // The false result tells nothing about whether a refit ran.
    auto* node = dynamic_cast<SG::SGTrajectory*>(Node());
    if (node && node->ValueOf<bool>("PointsChanged"))
        node->RefitControlPoints();
    return false;
}

void TrajectoryRenderable::Update(Vec3, Vec3, Vec3, bool, bool)
{
    if (!visible)
        return;
    if (SG::SGBaseNode* node = Node()) {
        // The flag is the release refit's to clear (it tells the frame a trajectory was edited):
        // the line follows the keys while it is set, and once more for the refit's result.
        const bool changed = node->ValueOf<bool>("ControlPointsChanged");
        // With the flag set in frames 1 to 3, the line is rebuilt in frames 1 to 4: frame 4 sees
        // the flag down but syncedWhileChanged still true, then stores false.
        if (changed || syncedWhileChanged)
            SyncControlPoints();
        syncedWhileChanged = changed;
        cube.SetLocalTransform(node->ValueOf<Mat4x4>("WorldTransform", Mat4x4()));
    }
    line.DrawThick(true);
    // Set for the cube alone and put back to -1 afterwards, because a uniform stays in its program
    // and would carry over to later draws with it.
    SetProgramUniform(mainProgram, "closeDepth", 0.15f);
    cube.Draw();
    SetProgramUniform(mainProgram, "closeDepth", -1.0f);
}

bool TrajectoryRenderable::IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4], double*, float*)
{
    // Only the cube is tested against the four planes, so enclosing the curve alone selects
    // nothing; distance and rectangle stay unwritten.
    return BoxWithObject(visible, &cube, planePoints, planeNormals);
}

bool TrajectoryRenderable::PickRay(Vec3 origin, Vec3 direction, double* distance, double, double)
{
    // A hit on the cube ends the search, even where the curve lies nearer along the ray.
    if (PickWithObject(visible, &cube, origin, direction, distance))
        return true;
    auto* node = dynamic_cast<SG::SGTrajectory*>(Node());
    if (!visible || !node)
        return false;
    Math::ControlPoint<Vec3> key;
    Math::ControlPoint<Math::Quaternion> rotation;
    double near = 0.0;
    if (!node->SampleControlPoints(RenderableDisplayScale, origin, direction, key, rotation, near))
        return false;
    if (distance)
        *distance = near;
    return true;
}

} // namespace TAVO::Renderer

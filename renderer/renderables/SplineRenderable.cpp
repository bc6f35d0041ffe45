/*
 * Rebuilds a sketch spline's line from its node on each visible Update, so an edit shows without
 * any notice. LinePoints picks the stroke or the fitted samples by the node's "FitSpline";
 * SyncControlPointRenderables reads the same switch to keep the key handles in step. The padding
 * and thickness helpers also serve trajectory lines.
 */
#include "renderer/renderables/SplineRenderable.h"

#include "renderer/objects/DisplayScale.h"

#include "core/curves/InterpBezierAC.h"
#include "core/objectmodel/sketch/SketchSpline.h"
#include "scenegraph/nodes/SGSketchSpline.h"

namespace TAVO::Renderer {

std::vector<Vec3> LinePointsOfSamples(const std::vector<Vec3>& samples)
{
    // Samples A, B, C become A A A B C C C: seven points, whose adjacency strip draws A-A, A-B,
    // B-C and C-C, since the outermost two only supply adjacency.
    std::vector<Vec3> points;
    if (samples.empty())
        return points;
    points.reserve(samples.size() + 4);
    points.insert(points.end(), 2, samples.front());
    points.insert(points.end(), samples.begin(), samples.end());
    points.insert(points.end(), 2, samples.back());
    return points;
}

double CurveLineThickness(double factor)
{
    // On a screen 1740 pixels wide, factor 7 gives 3.5 pixels.
    return ScreenPixelWidth / 3480.0 * factor;
}

SplineRenderable::SplineRenderable(std::string nodeId_, QOpenGLShaderProgram* thickLineProgram_,
                                   QOpenGLShaderProgram* mainProgram_, QOpenGLShaderProgram* basicProgram_)
    : BaseRenderable(static_cast<int>(GizmoKind::None)), nodeId(std::move(nodeId_)),
      thickLineProgram(thickLineProgram_), mainProgram(mainProgram_), basicProgram(basicProgram_)
{
    line.Build(thickLineProgram, {}, CurveLineThickness(7.0), 1, LineCapacity);
}

SplineRenderable::~SplineRenderable()
{
    line.ReleaseGL();
}

std::vector<Vec3> SplineRenderable::LinePoints()
{
    auto* node = dynamic_cast<SG::SGSketchSpline*>(Node());
    Sketch::SketchSpline* spline = node ? node->GetSketchSpline() : nullptr;
    if (!spline)
        return {};
    Evaluate(*node);
    // The raw stroke goes out as stored, without the repeated ends the fitted samples get.
    if (!node->ValueOf<bool>("FitSpline"))
        return spline->GetPoints();
    std::vector<Vec3> samples;
    if (const auto curve = spline->GetCurve()) {
        samples.reserve(curve->GetSamplesRef().size());
        for (const auto& sample : curve->GetSamplesRef())
            samples.push_back(sample.value);
    }
    return LinePointsOfSamples(samples);
}

void SplineRenderable::Update(Vec3, Vec3, Vec3, bool, bool)
{
    if (!visible)
        return;
    line.Clear();
    line.SetPoints(LinePoints());
    line.DrawThick(true);
}

bool SplineRenderable::SyncControlPointRenderables()
{
    SG::SGBaseNode* node = Node();
    if (!node || !node->ValueOf<bool>("FitSpline")) {
        handles.Clear();
        return false;
    }
    auto* keys = node->GetAttributeAs<Math::CPs<Vec3>>("ControlPoints");
    const auto snapshot = keys ? keys->GetSnapshot() : nullptr;
    const int count = snapshot ? static_cast<int>(snapshot->cps.size()) : 0;
    // Only counts are compared: moving one of five keys leaves the present renderables in place,
    // and the result is false.
    if (static_cast<std::size_t>(count) == handles.Count())
        return false;
    handles.Rebuild(nodeId, count, {0.01, static_cast<int>(GizmoKind::ScreenTranslate), false, true});
    return true;
}

} // namespace TAVO::Renderer

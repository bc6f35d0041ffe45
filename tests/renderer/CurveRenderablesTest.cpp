// Sketch splines and trajectories in whole frames: their lines, the key and tangent-handle renderables
// they keep in the renderer's list, the parallel refit of trajectories and the curve pick.
#include "core/Globals.h"
#include "core/animation/Trajectory.h"
#include "core/curves/CurveKeys.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/renderables/HollowRenderable.h"
#include "renderer/renderables/SplineRenderable.h"
#include "renderer/renderables/TrajectoryRenderable.h"
#include "scenegraph/nodes/SGSketchSpline.h"
#include "scenegraph/nodes/SGTrajectory.h"
#include "core/objectmodel/sketch/SketchSpline.h"
#include "tests/renderer/MouseScene.h"
#include "tests/renderer/PresentationScene.h"
#include "tests/renderer/RendererFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace TAVO::Renderer {
namespace {

using Math::ControlPoint;
using Math::CPs;
using SG::SceneGraph;
using SG::SGBaseNode;
using Testing::MakeNode;
using Testing::RendererGLTest;

// n keys one time unit apart along x, handles a third of the way to the neighbours.
CPs<Vec3> KeysAlongX(int n, double spacing = 1.0)
{
    CPs<Vec3> keys;
    for (int i = 0; i < n; ++i) {
        ControlPoint<Vec3> key;
        key.knot = i * spacing;
        key.knotTanIn = key.knot - spacing / 3.0;
        key.knotTanOut = key.knot + spacing / 3.0;
        key.value = Vec3(i, 0.5 * (i % 2), 0);
        key.tanIn = key.value.Add(Vec3(-0.3, 0, 0));
        key.tanOut = key.value.Add(Vec3(0.3, 0, 0));
        key.index = i;
        keys.cps.push_back(key);
    }
    return keys;
}

bool Same(const Vec3& a, const Vec3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool SameList(const std::vector<Vec3>& a, const std::vector<Vec3>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), Same);
}

template <class R>
R* RenderableOf(const TAVORenderer& renderer, SGBaseNode* node)
{
    for (BaseRenderable* r : renderer.GetRenderables())
        if (auto* found = dynamic_cast<R*>(r); found && r->GetNodeID() == node->GetUUID())
            return found;
    return nullptr;
}

// A trajectory of three keys along x, shown by a frame.
std::pair<SGBaseNode*, TrajectoryRenderable*> ShownPath(TAVORenderer& renderer)
{
    SGBaseNode* path = MakeNode(NodeType::Trajectory, "Path");
    path->SetValueOf("ControlPoints", KeysAlongX(3));
    renderer.FlagStructureChanged();
    renderer.Render();
    return {path, RenderableOf<TrajectoryRenderable>(renderer, path)};
}

// The key and handle renderables in the list carrying the node's id: (kind, key index, in, out, visible).
struct Handle {
    int kind;
    int index;
    bool in, out, visible;
    bool operator==(const Handle&) const = default;
};
std::vector<Handle> HandlesInList(const TAVORenderer& renderer, SGBaseNode* node)
{
    std::vector<Handle> found;
    for (BaseRenderable* r : renderer.GetRenderables())
        if (auto* h = dynamic_cast<HollowRenderable*>(r); h && r->GetNodeID() == node->GetUUID())
            found.push_back({r->GetObjectTypeId(), h->GetControlPointIndex(), h->HasFirstHandle(), h->HasSecondHandle(),
                             r->IsVisible()});
    return found;
}

// What a curve of n keys puts into the list: key, in, out per key; hidden ends when asked.
std::vector<Handle> ExpectedHandles(int n, bool hideEnds)
{
    const int cp = ToInt(NodeType::CP), tangent = ToInt(NodeType::Tangent);
    std::vector<Handle> expected;
    for (int i = 0; i < n; ++i) {
        expected.push_back({cp, i, false, false, true});
        expected.push_back({tangent, i, true, false, !(hideEnds && i == 0)});
        expected.push_back({tangent, i, false, true, !(hideEnds && i == n - 1)});
    }
    return expected;
}

TEST_F(RendererGLTest, SplineKeysFollowFittingAndHideTheOpenEndsTangents)
{
    SGBaseNode* spline = MakeNode(NodeType::SketchSpline, "Stroke");
    renderer->Render();
    SplineRenderable* shown = RenderableOf<SplineRenderable>(*renderer, spline);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetObjectTypeId(), ToInt(NodeType::SketchSpline));
    EXPECT_EQ(shown->GetGizmoKind(), static_cast<int>(GizmoKind::None));

    for (int n : {1, 2, 4}) {
        spline->SetValueOf("ControlPoints", KeysAlongX(n, 2.0));
        renderer->Render();
        EXPECT_EQ(HandlesInList(*renderer, spline), ExpectedHandles(n, true)) << n << " keys";
    }
    // With every key selected the handles show, except the two open ends: no state, no line.
    CPs<Vec3> selected = KeysAlongX(4, 2.0);
    for (auto& key : selected.cps)
        key.selected = true;
    spline->SetValueOf("ControlPoints", selected);
    renderer->Render();
    const TAVORenderer::CurveRecords records = renderer->ControlPointRecords(false);
    constexpr int StateFloats = 8;
    ASSERT_EQ(records.firstStates.size(), 4u * StateFloats);
    ASSERT_EQ(records.secondStates.size(), 4u * StateFloats);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(records.firstStates[i * StateFloats + 2], i == 0 ? 0.0f : 1.0f) << "in-handle " << i;
        EXPECT_EQ(records.secondStates[i * StateFloats + 2], i == 3 ? 0.0f : 1.0f) << "out-handle " << i;
    }
    EXPECT_EQ(records.firstPairs.size(), 3u * 4);
    EXPECT_EQ(records.secondPairs.size(), 3u * 4);

    // A frame with an unchanged key count keeps the same renderables.
    const auto before = renderer->GetRenderables();
    renderer->Render();
    EXPECT_EQ(renderer->GetRenderables(), before);

    // Hovered and selected-in-a-stash handles go with them when fitting is switched off.
    renderer->SetHoveredRenderable(shown->GetHandles().Keys().front());
    spline->SetValueOf("FitSpline", false);
    renderer->Render();
    EXPECT_TRUE(HandlesInList(*renderer, spline).empty());
    EXPECT_EQ(renderer->GetHoveredRenderable(), nullptr);
    EXPECT_EQ(shown->GetHandles().Count(), 0u);
    spline->SetValueOf("FitSpline", true);
    renderer->Render();
    EXPECT_EQ(HandlesInList(*renderer, spline), ExpectedHandles(4, true));
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(RendererGLTest, SplineLineIsTheFittedSamplesWithRepeatedEndsOrTheStroke)
{
    auto* spline = dynamic_cast<SG::SGSketchSpline*>(MakeNode(NodeType::SketchSpline, "Stroke"));
    std::vector<Vec3> stroke;
    for (int i = 0; i < 40; ++i)
        stroke.emplace_back(i * 0.05, std::sin(i * 0.3), 0);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        spline->SetStroke(stroke);
    }
    renderer->Render();
    SplineRenderable* shown = RenderableOf<SplineRenderable>(*renderer, spline);
    ASSERT_NE(shown, nullptr);
    const auto samples = spline->GetSketchSpline()->GetCurve()->GetSamplesRef();
    ASSERT_FALSE(samples.empty());
    const std::vector<Vec3> points = shown->GetLine()->GetPoints();
    ASSERT_EQ(points.size(), samples.size() + 4);
    for (std::size_t i : {std::size_t{0}, std::size_t{1}})
        EXPECT_TRUE(Same(points[i], samples.front().value) && Same(points[points.size() - 1 - i], samples.back().value));
    spline->SetValueOf("FitSpline", false);
    renderer->Render();
    EXPECT_TRUE(SameList(shown->GetLine()->GetPoints(), stroke));
    EXPECT_TRUE(SameList(LinePointsOfSamples({Vec3(1, 2, 3)}), std::vector<Vec3>(5, Vec3(1, 2, 3))));
    EXPECT_TRUE(LinePointsOfSamples({}).empty());
}

TEST_F(RendererGLTest, TrajectoryGetsItsLineAndThreeRenderablesPerKeyAtTheEndOfTheList)
{
    SGBaseNode* path = MakeNode(NodeType::Trajectory, "Path");
    path->SetValueOf("ControlPoints", KeysAlongX(3));
    SGBaseNode* single = MakeNode(NodeType::Trajectory, "Single");
    single->SetValueOf("ControlPoints", KeysAlongX(1));
    SGBaseNode* later = MakeNode(NodeType::Transform, "Later");
    renderer->Render();

    auto* shown = RenderableOf<TrajectoryRenderable>(*renderer, path);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetGizmoKind(), static_cast<int>(GizmoKind::Transform));
    EXPECT_EQ(HandlesInList(*renderer, path), ExpectedHandles(3, false)) << "no handle hidden";
    EXPECT_EQ(HandlesInList(*renderer, single), ExpectedHandles(1, false));
    // Keys of all trajectories follow every renderable the walk made, trajectory by trajectory.
    const auto& list = renderer->GetRenderables();
    const auto at = [&list](BaseRenderable* r) { return std::find(list.begin(), list.end(), r) - list.begin(); };
    EXPECT_LT(at(RenderableOf<BaseRenderable>(*renderer, later)), at(shown->GetHandles().Keys().front()));
    EXPECT_EQ(at(shown->GetHandles().TangentsOut().back()) + 1,
              at(RenderableOf<TrajectoryRenderable>(*renderer, single)->GetHandles().Keys().front()));
    // The keys sit after the walk's renderables, pick boxes sized 0.02 and scaled with renderables.
    for (HollowRenderable* key : shown->GetHandles().Keys())
        EXPECT_TRUE(key->GetRenderObject()->GetScaleWithRenderables());

    // One key: its line holds five copies of the key's position.
    auto* one = RenderableOf<TrajectoryRenderable>(*renderer, single);
    EXPECT_TRUE(SameList(one->GetLine()->GetPoints(), std::vector<Vec3>(5, Vec3(0, 0, 0))));
    // Three keys a time unit apart: keys plus the samples between, both ends repeated.
    const std::vector<Vec3> points = shown->GetLine()->GetPoints();
    EXPECT_EQ(points.size(), 3u + 2 * 2 + 4) << "the keys, two samples in each span of one unit, both ends twice more";
    EXPECT_TRUE(Same(points.front(), Vec3(0, 0, 0)) && Same(points.back(), Vec3(2, 0, 0)));

    // A moved key reaches the line once the node says its keys changed; the flag stays for the
    // release refit, which clears it, and the line then shows the refit's keys.
    CPs<Vec3> moved = KeysAlongX(3);
    moved.cps[2].value = moved.cps[2].tanIn = moved.cps[2].tanOut = Vec3(2, 3, 0);
    path->SetValueOf("ControlPoints", moved);
    path->SetValueOf("ControlPointsChanged", true);
    renderer->Render();
    EXPECT_TRUE(Same(shown->GetLine()->GetPoints().back(), Vec3(2, 3, 0)));
    EXPECT_TRUE(path->ValueOf<bool>("ControlPointsChanged"));
    moved.cps[2].value = moved.cps[2].tanIn = moved.cps[2].tanOut = Vec3(2, 4, 0);
    path->SetValueOf("ControlPoints", moved);
    renderer->FitTrajectoryControlPoints();
    EXPECT_FALSE(path->ValueOf<bool>("ControlPointsChanged"));
    renderer->Render();
    EXPECT_TRUE(Same(shown->GetLine()->GetPoints().back(), Vec3(2, 4, 0)));
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(RendererGLTest, StructureChangeRefitsFlaggedTrajectoriesInParallelAsASerialRefitWould)
{
    // Paths of different lengths, so that no two share keys and a shared sampling memo would show.
    auto fill = [](SG::SGTrajectory* node, int n) {
        std::vector<Math::pts<Vec3>> positions;
        std::vector<Math::pts<Math::Quaternion>> rotations;
        for (int i = 0; i < n; ++i) {
            const double a = std::min(i, n / 2) * 3.14159 / n;
            positions.push_back({Vec3(std::sin(a) * 5 + std::max(0, i - n / 2) * 0.3, 1.0 - std::cos(a) * 5, 0), double(i)});
            rotations.push_back({Math::Quaternion::FromEulerDegrees(0, 2.0 * i, 0), double(i)});
        }
        node->SetTPoints(positions);
        node->SetRPoints(rotations);
    };
    std::vector<SG::SGTrajectory*> flagged, references;
    for (int i = 0; i < 6; ++i) {
        flagged.push_back(dynamic_cast<SG::SGTrajectory*>(MakeNode(NodeType::Trajectory, "P" + std::to_string(i))));
        fill(flagged.back(), 40 + 12 * i);
        flagged.back()->SetValueOf("PointsChanged", true);
        references.push_back(dynamic_cast<SG::SGTrajectory*>(MakeNode(NodeType::Trajectory, "R" + std::to_string(i))));
        fill(references.back(), 40 + 12 * i);
    }
    SG::SGTrajectory* unflagged = flagged.back();
    unflagged->SetValueOf("PointsChanged", false);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        for (std::size_t i = 0; i + 1 < references.size(); ++i)
            references[i]->RefitControlPoints();
    }
    renderer->Render();
    for (std::size_t i = 0; i + 1 < flagged.size(); ++i) {
        const auto got = flagged[i]->ValueOf<CPs<Vec3>>("ControlPoints");
        const auto want = references[i]->ValueOf<CPs<Vec3>>("ControlPoints");
        ASSERT_GE(got.cps.size(), 2u) << i;
        ASSERT_EQ(got.cps.size(), want.cps.size()) << i;
        for (std::size_t k = 0; k < got.cps.size(); ++k)
            EXPECT_TRUE(Same(got.cps[k].value, want.cps[k].value) && got.cps[k].knot == want.cps[k].knot) << i << "/" << k;
        EXPECT_FALSE(flagged[i]->ValueOf<bool>("PointsChanged"));
        EXPECT_EQ(HandlesInList(*renderer, flagged[i]).size(), 3 * got.cps.size());
    }
    EXPECT_TRUE(unflagged->ValueOf<CPs<Vec3>>("ControlPoints").cps.empty()) << "not flagged: not refit";
}

TEST_F(RendererGLTest, RebuiltTrajectoryKeysAreForgottenByTheHoverAndTheSelectionStash)
{
    const auto [path, shown] = ShownPath(*renderer);
    ASSERT_NE(shown, nullptr);
    renderer->SetHoveredRenderable(shown->GetHandles().TangentsIn()[1]);
    path->SetValueOf("ControlPoints", KeysAlongX(2));
    renderer->FlagStructureChanged();
    renderer->Render();
    EXPECT_EQ(renderer->GetHoveredRenderable(), nullptr);
    EXPECT_EQ(HandlesInList(*renderer, path), ExpectedHandles(2, false));

    // Deleting the node prunes the trajectory with its keys in one pass.
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SceneGraph::GetInstance()->DeleteNode(path->GetUUID(), false);
    }
    renderer->FlagStructureChanged();
    renderer->Render();
    for (BaseRenderable* r : renderer->GetRenderables())
        EXPECT_NE(r->GetObjectTypeId(), ToInt(NodeType::CP));
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(RendererGLTest, ARayNearTheCurveButOffTheCubePicksTheTrajectory)
{
    const auto [path, shown] = ShownPath(*renderer);
    ASSERT_NE(shown, nullptr);
    struct Case {
        Vec3 origin;
        bool hit;
        const char* what;
    };
    // Rays straight down -z; the cube sits at the origin, the curve runs to (2, 0, 0).
    for (const Case& c : {Case{Vec3(0, 0, 5), true, "the cube"},
                          Case{Vec3(2, 0.04 * RenderableDisplayScale, 5), true, "within 0.05 of the last key"},
                          Case{Vec3(1.5, 2, 5), false, "far from the curve"}}) {
        double distance = -1;
        EXPECT_EQ(shown->PickRay(c.origin, Vec3(0, 0, -1), &distance, 0, 0), c.hit) << c.what;
        if (c.hit) {
            EXPECT_NEAR(distance, 5.0, 0.1) << c.what;
        }
    }
    shown->SetVisible(false);
    double distance = 0;
    EXPECT_FALSE(shown->PickRay(Vec3(0, 0, 5), Vec3(0, 0, -1), &distance, 0, 0));
}

// Trajectories are dimmed by their depth among the trajectories: the far one's curve is drawn darker.
TEST_F(RendererGLTest, ADistantTrajectoryIsDrawnDimmerThanANearOne)
{
    Testing::AimCamera(Testing::DefaultCameraNode(), Vec3(0, 0, 6), Vec3(0, 0, 0));
    const auto shifted = [](const Vec3& by) {
        CPs<Vec3> keys = KeysAlongX(3);
        for (ControlPoint<Vec3>& key : keys.cps) {
            key.value = key.value.Add(by);
            key.tanIn = key.tanIn.Add(by);
            key.tanOut = key.tanOut.Add(by);
        }
        return keys;
    };
    const Vec3 nearAt(-1, 0.8, 2), farAt(-1, -1.6, -6);
    // Each follows a joint at its first key (its parent's world matrix), which gives its depth.
    for (const auto& [name, at] : {std::pair{"Near", nearAt}, std::pair{"Far", farAt}}) {
        SGBaseNode* path = MakeNode(NodeType::Trajectory, name);
        std::scoped_lock lock(GlobalSceneMutex);
        path->SetValueOf("ControlPoints", shifted(at));
        Mat4x4 follows;
        follows.m[12] = at.x, follows.m[13] = at.y, follows.m[14] = at.z;
        path->SetValueOf("ParentWorldTransform", follows);
        path->GetAttribute("ParentWorldTransform")->MarkDirty();
    }
    renderer->FlagStructureChanged();
    renderer->Render();
    renderer->Render();
    const QImage picture = renderer->GrabOffscreenImage();
    // The brightest curve-coloured pixel (blue over red and green) along the first span of a curve.
    const auto brightest = [&picture](const Vec3& start) {
        const QRect area = QRect(ScreenPoint(start.Add(Vec3(0.2, 0, 0))), ScreenPoint(start.Add(Vec3(0.8, 0.5, 0))))
                               .normalized()
                               .adjusted(-3, -3, 3, 3);
        int best = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (const QColor c = picture.pixelColor(x, y); picture.valid(x, y) && c.blue() > c.red() + 40 &&
                                                               c.blue() > c.green())
                    best = std::max(best, c.blue());
        return best;
    };
    const int nearBlue = brightest(nearAt), farBlue = brightest(farAt);
    EXPECT_GT(nearBlue, 200);
    EXPECT_GT(farBlue, 0);
    EXPECT_LT(farBlue, nearBlue * 0.75) << "near " << nearBlue << ", far " << farBlue;
    EXPECT_EQ(gl->Error(), 0u);
}

// A trajectory's curve line takes the selection colour while the node is selected, the hover colour
// while the mouse is on it, and its own colour otherwise.
TEST_F(RendererGLTest, ASelectedOrHoveredTrajectoryRecoloursItsCurve)
{
    Testing::AimCamera(Testing::DefaultCameraNode(), Vec3(1, 0.25, 1.5), Vec3(1, 0.25, 0));
    const auto [path, shown] = ShownPath(*renderer);
    ASSERT_NE(shown, nullptr);
    const auto curveIs = [&shown](const Color& c) {
        const ColourRecord now = shown->GetLine()->GetColor();
        return std::abs(now.r - c.r) < 1e-6 && std::abs(now.g - c.g) < 1e-6 && std::abs(now.b - c.b) < 1e-6;
    };
    const auto select = [&](bool on) {
        std::scoped_lock lock(GlobalSceneMutex);
        path->SetValueOf("SelectedIn", on);
        (void)path->ValueOf<bool>("ForceUpdate");
        renderer->FlagEffectorsChanged();
    };
    renderer->SetMouse(0, 0);
    renderer->Render();
    EXPECT_TRUE(curveIs(renderer->_TrajectoryPointColor));
    select(true);
    renderer->Render();
    EXPECT_TRUE(curveIs(renderer->_SelectColor));
    select(false);
    renderer->Render();
    EXPECT_TRUE(curveIs(renderer->_TrajectoryPointColor));
    // The mouse on a sample of the curve between its first two keys.
    const std::vector<Vec3> points = shown->GetLine()->GetPoints();
    ASSERT_GT(points.size(), 4u);
    const QPoint on = ScreenPoint(points[3]);
    renderer->SetMouse(on.x(), on.y());
    renderer->Render();
    EXPECT_EQ(renderer->GetHoveredRenderable(), shown);
    EXPECT_TRUE(curveIs(renderer->_HoverColor));
}

} // namespace
} // namespace TAVO::Renderer

// Weight painting through whole frames: a left (or right) press over a mesh in weight-paint mode runs
// the compute brush, whose result in the mesh node's "WeightInfos" is checked against a CPU
// reference of the brush rule on small grid meshes.
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/records/PrimitiveInfo.h"
#include "core/objectmodel/records/WeightInfo.h"
#include "renderer/objects/MeshRenderObject.h"
#include "renderer/objects/ProgramStageSwitch.h"
#include "renderer/renderables/MeshRenderable.h"
#include "tests/renderer/MeshScene.h"
#include "tests/renderer/RendererFixture.h"
#include "tests/support/LogCapture.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace TAVO::Renderer {
namespace {

using Math::Mat4x4;
using Math::Vec3;
using SceneObj::VertexInfo;
using SceneObj::VertexRecord;
using SceneObj::WeightInfo;
using SceneObj::WeightRecord;
using SG::SceneGraph;
using SG::SGBaseNode;

// The scene's unit: the default camera shows a square of this side over about 220 of 320 pixels.
constexpr double Unit = 8.0;

// A point in scene units.
Vec3 At(double x, double y, double z = 0.0)
{
    // All three coordinates are scaled alike, so At(-0.3, 0) is the world point x = -2.4, y = 0.
    return {x * Unit, y * Unit, z * Unit};
}

// Four (joint, weight) pairs of one vertex.
using Influences = std::array<WeightRecord, 4>;

// What the brush step is asked to do, as the renderer's settings and mouse hold it.
struct Brush {
    int mouseX = 160, mouseY = 120;
    float pixelRadius = 100.0f;
    float strength = 1.0f;
    float maxWeight = 1.0f;
    bool autoNormalize = true;
    bool throughAll = true;
    bool xMirror = false;
    bool erase = false;
};

// The brush rule on one vertex whose (posed, world) position is p; mirrorJoint −1: the mirrored
// stroke has no joint of the mesh to go to.
Influences ReferenceTouch(const Vec3& p, Influences v, const Mat4x4& mvp, const Brush& b, int width, int height,
                          int joint, int mirrorJoint, bool visible, bool mirrorVisible, double* nearestEdge)
{
    // The radius in projected units, in which the view's height runs from -1 to 1: 100 pixels give
    // 100 / 1080 * 3.2 = 0.296 and 60 pixels give 0.178.
    const double radius = static_cast<double>(b.pixelRadius / 1080.0f * 3.2f);
    const double aspect = static_cast<double>(width) / height;
    // Turns mouse pixels into the same projected units. With a width of 320, x = 160 becomes 0 and
    // x = 80 becomes -0.5; y is flipped because pixels count downwards.
    const double mx = 2.0 * b.mouseX / width - 1.0, my = 1.0 - 2.0 * b.mouseY / height;
    // The x difference is multiplied by the aspect ratio so that the brush is round on the screen.
    // In a view of 4:3, 0.3 across counts as much as 0.4 upwards.
    auto offset = [&](const Vec3& q) {
        const Vec3 s = mvp.TransformPointProjective(q);
        return std::hypot((s.x - mx) * aspect, s.y - my);
    };
    // The mirrored distance belongs to the vertex reflected at x = 0 in the world and then
    // projected. That is not the same as reflecting the point on the screen once the camera looks
    // from the side.
    const double L = offset(p), Lm = offset(Vec3(-p.x, p.y, p.z));
    *nearestEdge = std::min({*nearestEdge, std::abs(L - radius), b.xMirror ? std::abs(Lm - radius) : 1.0});
    auto falloff = [&](double l) {
        // For radius 0.296 this gives about 1.35 at the centre and about 0.0045 at the rim, so
        // with strength 1 the step shrinks from roughly 0.067 to 0.0002.
        return 1.0 / (radius * std::sqrt(2.0 * 3.14)) * std::exp(-std::pow(l / radius, 2.0) / (2.0 * radius * radius));
    };
    bool hit = false;
    double amount = 0;
    if (L < radius && (b.throughAll || visible)) {
        hit = true;
        amount = falloff(L);
    }
    // Tested second so that it replaces both the amount and the joint of a direct hit: a vertex
    // gets one step per frame, not two. A mirrorJoint of -1 skips this branch and leaves the
    // direct hit as it was.
    if (b.xMirror && mirrorJoint >= 0 && Lm < radius && (b.throughAll || mirrorVisible)) {
        hit = true;
        amount = falloff(Lm);
        joint = mirrorJoint;
    }
    if (!hit)
        return v;
    const float step = b.strength * 0.05f * static_cast<float>(amount);
    int slot = -1;
    // The loop runs on after a match, so if two slots name the joint, the higher one is used.
    for (int k = 0; k < 4; ++k)
        if (v[k].jointIndex == joint)
            slot = k;
    if (b.erase) {
        // Erasing lowers an existing slot to no less than 0.00001 and keeps its joint index. A
        // vertex without the joint gets no slot for it.
        if (slot >= 0)
            v[slot].weight = std::max(v[slot].weight - step, 0.00001f);
    } else {
        if (slot < 0) {
            slot = 0;
            // The <= moves on to later slots of equal weight: 0.4, 0.2, 0.2, 0.2 picks slot 3,
            // while 0.4, 0.1, 0.3, 0.2 picks slot 1.
            for (int k = 1; k < 4; ++k)
                if (v[k].weight <= v[slot].weight)
                    slot = k;
            // Only the joint index is replaced. The slot's old weight stays and passes to the new
            // joint, so a slot of 0.2 ends at 0.2 plus the step.
            v[slot].jointIndex = joint;
        }
        // The limit applies to the sum, so a weight that was already above maxWeight is pulled
        // down to it by a painting stroke.
        v[slot].weight = std::min(v[slot].weight + step, b.maxWeight);
    }
    // Comes after the clamp and also applies to erasing. A lone 1 joined by a step of 0.067 ends
    // as about 0.937 and 0.063. Vertices outside the brush returned earlier and are not rescaled.
    if (b.autoNormalize) {
        const float total = v[0].weight + v[1].weight + v[2].weight + v[3].weight;
        if (total > 0)
            for (WeightRecord& r : v)
                r.weight /= total;
    }
    return v;
}

// A square grid facing +z from (x0, y0), cells × cells quads, at z (in units).
struct Grid {
    VertexInfo vertices;
    SceneObj::PrimitiveInfo polygons;
};

// Vertices are stored row by row from the lower left, (cells + 1) squared of them. firstIndex
// shifts the polygons' indices, so that the grid can be appended behind the vertices of another
// one.
Grid MakeGrid(double x0, double y0, double size, int cells, double z, int firstIndex = 0, int material = 0)
{
    Grid grid;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            VertexRecord v;
            v.position[0] = static_cast<float>(Unit * (x0 + size * i / cells));
            v.position[1] = static_cast<float>(Unit * (y0 + size * j / cells));
            v.position[2] = static_cast<float>(Unit * z);
            v.normal[2] = 1;
            v.color[0] = v.color[3] = 1;
            grid.vertices.push_back(v);
        }
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            // The quad's lower left corner. For 10 cells and the first quad of the second row it
            // is 11, and the corners 11, 12, 23, 22 run counter-clockwise seen from +z, in line
            // with the normal set above.
            const int a = firstIndex + j * (cells + 1) + i;
            grid.polygons.push_back({"", "", material, {a, a + 1, a + cells + 2, a + cells + 1}});
        }
    return grid;
}

// A test adds its meshes, enters paint mode, selects the joint to paint, works out the expected
// weights from the state before the stroke, makes one Stroke and compares. The helpers take
// GlobalSceneMutex themselves unless their name ends in Locked, so tests call them without holding
// it.
class WeightPaintTest : public Testing::RendererGLTest {
protected:
    SceneGraph* graph = nullptr;
    // Joint nodes by bind index; "LoneRight" mirrors "LoneLeft" but no mesh is bound to it.
    std::vector<std::string> bound;
    std::string loneRight;
    // The order must match the joint list in SetUp: these values serve both as positions in
    // `bound` and as the joint indices stored in the weights. JointCount is also AddMesh's default
    // number of bound joints.
    enum Joint { Spine, Left, Right, Extra1, Extra2, LoneLeft, JointCount };

    void SetUp() override
    {
        RendererGLTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so this one has to stop
        // by itself before it touches the scene.
        if (IsSkipped())
            return;
        graph = SceneGraph::GetInstance();
        // Left and Right lie at x = -0.3 and 0.3 at the same height, which makes them mirror
        // partners. The two extra joints sit at y = 2 and 2.5, well above the grids, and only
        // serve to fill weight slots.
        const std::vector<std::pair<const char*, Vec3>> joints{
            {"Spine", At(0, 0, 0)},      {"Left", At(-0.3, 0.0, 0)},      {"Right", At(0.3, 0.0, 0)},
            {"Extra1", At(0.0, 2.0, 0)}, {"Extra2", At(0.0, 2.5, 0)},    {"LoneLeft", At(-0.35, 0.4, 0)}};
        std::scoped_lock lock(GlobalSceneMutex);
        for (const auto& [name, at] : joints)
            bound.push_back(AddJointLocked(name, at));
        // Kept out of `bound`, so AddMesh cannot bind a mesh to it; a mirrored stroke for LoneLeft
        // then finds a partner that the mesh does not know.
        loneRight = AddJointLocked("LoneRight", At(0.35, 0.4));
    }

    // Takes no lock of its own: the caller must hold GlobalSceneMutex.
    std::string AddJointLocked(const char* name, const Vec3& at)
    {
        SGBaseNode* joint = graph->GetSGNode(graph->CreateNode(ToInt(NodeType::Joint), name, true));
        joint->SetValueOf("TransX", at.x);
        joint->SetValueOf("TransY", at.y);
        joint->SetValueOf("TransZ", at.z);
        (void)joint->ValueOf<bool>("ForceUpdate");
        return joint->GetUUID();
    }

    // A mesh node of those vertices and polygons bound to the first `joints` bound joints (identity
    // bind matrices), every vertex starting with `start`, selected.
    SGBaseNode* AddMesh(const std::string& name, VertexInfo vertices, const SceneObj::PrimitiveInfo& polygons,
                        const Influences& start, int joints = JointCount, bool skinned = false)
    {
        // The start weights go to two places, into each vertex record and into this flat list. The
        // list holds four records per vertex in vertex order, so vertex i begins at record 4 * i,
        // which the rest of the tests rely on.
        WeightInfo weights;
        for (VertexRecord& v : vertices)
            for (int k = 0; k < 4; ++k) {
                v.jointIndices[k] = static_cast<float>(start[k].jointIndex);
                v.jointWeights[k] = start[k].weight;
                weights.push_back(start[k]);
            }
        SceneObj::bindMatrices bind;
        // The position of an entry is the joint index that the weights refer to. Passing 1 for
        // `joints` therefore makes a mesh that knows Spine and nothing else.
        for (int j = 0; j < joints; ++j)
            bind.entries.push_back({bound[j], Mat4x4()});
        std::scoped_lock lock(GlobalSceneMutex);
        SGBaseNode* node = graph->GetSGNode(graph->CreateNode(ToInt(NodeType::Mesh), name, true));
        graph->ConnectByName(graph->GetRootUUID(), "Self", node->GetUUID(), "Parent", false);
        node->SetValueOf("VertexInfos", vertices);
        node->SetValueOf("PrimitiveInfos", polygons);
        node->SetValueOf("WeightInfos", weights);
        node->SetValueOf("BindMatrices", bind);
        node->SetValueOf("IsSkinableIn", skinned);
        node->SetValueOf("SelectedIn", true);
        (void)node->ValueOf<bool>("ForceUpdate");
        return node;
    }

    // Renderables for the scene, then weight-paint mode on the selected meshes.
    void EnterPaintMode()
    {
        // The frame comes before the mode switch so that the new meshes already have their
        // renderables when painting is turned on. It is drawn before the mutex is taken.
        renderer->FlagStructureChanged();
        renderer->Render();
        std::scoped_lock lock(GlobalSceneMutex);
        renderer->SetWeightPaintMode(true);
    }

    void SelectOnly(const std::string& joint)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        // Walks over the joints of the whole graph, LoneRight included, so that no earlier
        // selection is left. The meshes stay selected, as painting needs them to be.
        for (const std::string& id : graph->GetUUIDsOfType(ToInt(NodeType::Joint))) {
            SGBaseNode* node = graph->GetSGNode(id);
            node->SetValueOf("SelectedIn", id == joint);
            (void)node->ValueOf<bool>("ForceUpdate");
        }
    }

    // Replaces the node's list only; the copies in the vertex records keep the weights that
    // AddMesh gave them.
    void SetWeights(SGBaseNode* mesh, const WeightInfo& weights)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        mesh->SetValueOf("WeightInfos", weights);
    }

    WeightInfo WeightsOf(SGBaseNode* mesh)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return mesh->ValueOf<WeightInfo>("WeightInfos");
    }

    // One frame with the button held over (mouseX, mouseY), then released.
    void Stroke(const Brush& b)
    {
        // Each setting is written for each stroke, so a test that runs several cases on one
        // renderer carries nothing over from the case before.
        renderer->SetPixelRadius(b.pixelRadius);
        renderer->SetWeightPaintStrength(b.strength);
        renderer->SetWeightPaintMaxWeight(b.maxWeight);
        renderer->SetWeightPaintAutoNormalize(b.autoNormalize);
        renderer->SetWeightPaintThroughAll(b.throughAll);
        renderer->SetUseXMirror(b.xMirror);
        renderer->SetMouse(b.mouseX, b.mouseY);
        // The right button erases and the left one paints. The left press and release are made
        // under GlobalSceneMutex, the right ones without it, and both frames are drawn with the
        // mutex free.
        if (b.erase) {
            renderer->SetMouseRightPressed(true);
        } else {
            std::scoped_lock lock(GlobalSceneMutex);
            renderer->SetMouseLeftPressed(true);
        }
        // A single frame with the button down is a single brush step, which is what Reference
        // computes. A second frame before the release would add another step and break the
        // comparison.
        renderer->Render();
        if (b.erase) {
            renderer->SetMouseRightPressed(false);
        } else {
            std::scoped_lock lock(GlobalSceneMutex);
            renderer->SetMouseLeftPressed(false);
        }
        renderer->Render();
    }

    static Mat4x4 CameraMvp()
    {
        SGBaseNode* camera = SceneGraph::GetInstance()->GetSGNode(SceneGraph::GetInstance()->GetDefaultCamera());
        // Projection times model-view, in this order, takes a world point straight to the
        // projected units in which the brush measures its distances.
        return camera->ValueOf<Mat4x4>("ProjectionMatrixOut", Mat4x4())
            .Multiply(camera->ValueOf<Mat4x4>("ModelViewMatrixOut", Mat4x4()));
    }

    // nearestEdge starts at 1.0 and shrinks to the smallest gap between a vertex and the brush's
    // rim. Tests require it to exceed 0.001 before they trust the comparison.
    struct Expected {
        WeightInfo weights;
        int touched = 0;
        double nearestEdge = 1.0;
    };
    // The reference step over every scene vertex of the mesh from `before`; a vertex for which
    // `eligible` is false (its part is not under the brush) or whose position `posed` moves keeps
    // or moves accordingly.
    Expected Reference(SGBaseNode* mesh, const WeightInfo& before, const Brush& b, int joint, int mirrorJoint,
                       const std::function<bool(int)>& eligible = {},
                       const std::function<Vec3(const Vec3&, const Influences&)>& posed = {},
                       const std::function<bool(const Vec3&)>& visible = {})
    {
        VertexInfo vertices;
        {
            std::scoped_lock lock(GlobalSceneMutex);
            vertices = mesh->ValueOf<VertexInfo>("VertexInfos");
        }
        const Mat4x4 mvp = CameraMvp();
        Expected out;
        // Starts as a copy, so vertices skipped in the loop keep their old weights in the result.
        out.weights = before;
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            Influences v;
            // Reads four records for each vertex, so `before` must hold at least four times as
            // many records as the mesh has vertices.
            std::copy_n(before.begin() + static_cast<std::ptrdiff_t>(4 * i), 4, v.begin());
            // A skipped vertex does not count towards nearestEdge either, so one lying on the rim
            // in another part does not make the case ambiguous.
            if (eligible && !eligible(static_cast<int>(i)))
                continue;
            Vec3 p(vertices[i].position[0], vertices[i].position[1], vertices[i].position[2]);
            // The pose is worked out with the weights from before the stroke, since that is the
            // shape the brush meets.
            if (posed)
                p = posed(p, v);
            // For the mirrored stroke it is the reflected point that must be visible, not the
            // vertex itself.
            const bool seen = !visible || visible(p), seenMirror = !visible || visible(Vec3(-p.x, p.y, p.z));
            const Influences after =
                ReferenceTouch(p, v, mvp, b, Width, Height, joint, mirrorJoint, seen, seenMirror, &out.nearestEdge);
            // Counts changed vertices, not hit ones: erasing a joint that the vertex lacks hits it
            // but leaves `touched` alone.
            if (!(after == v))
                ++out.touched;
            std::copy(after.begin(), after.end(), out.weights.begin() + static_cast<std::ptrdiff_t>(4 * i));
        }
        return out;
    }

    static void ExpectSameWeights(const WeightInfo& actual, const WeightInfo& expected, const std::string& what)
    {
        // Ends this helper before the loop when the sizes differ, as the loop indexes both lists
        // by the same number. The calling test goes on regardless.
        ASSERT_EQ(actual.size(), expected.size()) << what;
        for (std::size_t r = 0; r < actual.size(); ++r) {
            // Joint indices must match exactly, while weights may differ by 0.00002. Record 9, for
            // example, is reported as vertex 2, slot 1.
            EXPECT_EQ(actual[r].jointIndex, expected[r].jointIndex) << what << ": vertex " << r / 4 << " slot " << r % 4;
            EXPECT_NEAR(actual[r].weight, expected[r].weight, 2e-5) << what << ": vertex " << r / 4 << " slot " << r % 4;
        }
    }
};

WeightInfo Uniform(std::size_t vertices, const Influences& v)
{
    WeightInfo out;
    for (std::size_t i = 0; i < vertices; ++i)
        out.insert(out.end(), v.begin(), v.end());
    return out;
}

// Runs the cases on one mesh of 17 * 17 = 289 vertices. Each case first overwrites the weights and
// the selection, so the order of the cases does not matter.
TEST_F(WeightPaintTest, BrushStepMatchesTheReferenceRule)
{
    const Grid grid = MakeGrid(-0.5, -0.5, 1.0, 16, 0.0);
    const std::size_t n = grid.vertices.size();
    SGBaseNode* mesh = AddMesh("Grid", grid.vertices, grid.polygons, {{{Spine, 1}, {Left, 0}, {Right, 0}, {Extra1, 0}}});
    EnterPaintMode();
    const QPoint centre = ScreenPoint(At(0.0, 0.0, 0.0)), left = ScreenPoint(At(-0.3, 0.0, 0.0)),
                 right = ScreenPoint(At(0.3, 0.0, 0.0));
    auto at = [](QPoint p, Brush b) {
        b.mouseX = p.x();
        b.mouseY = p.y();
        return b;
    };
    struct Case {
        const char* name;
        Influences start;
        Joint painted;
        Brush brush;
        int mirrorJoint; // the joint index the mirrored stroke takes (−1: none)
    };
    Brush plain;
    Brush noNormalize = plain;
    // With normalizing off, a change stays in the slot the rule picked and the other three must
    // come out untouched, which makes a wrong choice of slot plain to see.
    noNormalize.autoNormalize = false;
    Brush erase = noNormalize;
    erase.erase = true;
    Brush clamp = noNormalize;
    clamp.maxWeight = 0.3f;
    // Strength 20 makes the step about 1.35 at the centre, so 0.29 is cut to 0.3 there, while near
    // the rim it is about 0.0045 and 0.29 stays just below the limit. One stroke covers both sides
    // of the clamp.
    clamp.strength = 20.0f;
    Brush mirror = plain;
    mirror.xMirror = true;
    const std::vector<Case> cases{
        {"AddsToTheSlotHoldingTheJoint", {{{Spine, 0.6f}, {Left, 0.4f}, {Right, 0}, {Extra1, 0}}}, Left,
         at(left, noNormalize), -1},
        {"ReplacesTheSmallestSlotHighestOnTies", {{{Spine, 0.4f}, {Extra1, 0.2f}, {Extra2, 0.2f}, {Right, 0.2f}}}, Left,
         at(left, noNormalize), -1},
        {"ReplacesTheSmallestSlot", {{{Spine, 0.4f}, {Extra1, 0.1f}, {Extra2, 0.3f}, {Right, 0.2f}}}, Left,
         at(left, noNormalize), -1},
        {"ErasingFloorsAtTheMinimum", {{{Spine, 0.5f}, {Left, 0.00002f}, {Right, 0}, {Extra1, 0}}}, Left,
         at(left, erase), -1},
        {"ErasingSkipsAnAbsentJoint", {{{Spine, 0.5f}, {Right, 0.3f}, {Extra1, 0.2f}, {Extra2, 0}}}, Left,
         at(left, erase), -1},
        {"AutoNormalizeKeepsTheSumAtOne", {{{Spine, 0.5f}, {Extra1, 0.5f}, {Right, 0}, {Extra2, 0}}}, Left,
         at(left, plain), -1},
        {"WithoutNormalizeAWeightClampsAtTheMaximum", {{{Spine, 0.25f}, {Left, 0.29f}, {Right, 0}, {Extra1, 0}}}, Left,
         at(left, clamp), -1},
        {"MirrorJointWinsWhereBothImagesAreUnderTheBrush", {{{Spine, 1}, {Left, 0}, {Right, 0}, {Extra1, 0}}}, Left,
         at(centre, mirror), Right},
        {"MirrorOnlySideTakesTheMirrorJoint", {{{Spine, 1}, {Left, 0}, {Right, 0}, {Extra1, 0}}}, Left,
         at(right, mirror), Right},
        {"UnboundMirrorJointTakesNoMirroredStroke", {{{Spine, 1}, {Left, 0}, {Right, 0}, {Extra1, 0}}}, LoneLeft,
         at(right, mirror), -1},
        {"UnboundMirrorJointLeavesTheDirectHit", {{{Spine, 1}, {Left, 0}, {Right, 0}, {Extra1, 0}}}, LoneLeft,
         at(centre, mirror), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WeightInfo before = Uniform(n, c.start);
        SetWeights(mesh, before);
        SelectOnly(bound[c.painted]);
        const Expected expected = Reference(mesh, before, c.brush, c.painted, c.mirrorJoint);
        // For a vertex this close to the rim, rounding alone could decide whether it is hit, and
        // the reference in double and the brush on the GPU might disagree.
        ASSERT_GT(expected.nearestEdge, 1e-3) << "a vertex lies on the brush's edge: the case is ambiguous";
        Stroke(c.brush);
        const WeightInfo after = WeightsOf(mesh);
        ExpectSameWeights(after, expected.weights, c.name);
        // This is the one case in which a correct stroke changes nothing; the others must show
        // that the brush reached the mesh, or equal weights would prove little.
        if (std::string(c.name) == "ErasingSkipsAnAbsentJoint")
            EXPECT_EQ(expected.touched, 0);
        else
            EXPECT_GT(expected.touched, 4) << "the brush must reach several vertices";
        EXPECT_LT(expected.touched, static_cast<int>(n)) << "the brush must spare some vertices";
        // Checks vertices the brush missed as well, which works because the starting weights of
        // the normalizing cases already add up to one.
        if (c.brush.autoNormalize)
            for (std::size_t i = 0; i < n; ++i)
                EXPECT_NEAR(after[4 * i].weight + after[4 * i + 1].weight + after[4 * i + 2].weight + after[4 * i + 3].weight,
                            1.0f, 1e-5);
    }
}

TEST_F(WeightPaintTest, WithoutThroughAllOccludedVerticesAreSpared)
{
    // A front grid and a smaller one behind it in one part: only the front is seen by the brush.
    Grid front = MakeGrid(-0.5, -0.5, 1.0, 10, 0.0);
    // The front grid has 11 * 11 = 121 vertices, so the back grid's polygons count from 121. Being
    // smaller, 0.8 against 1.0 units, it is covered by the front one.
    const Grid back = MakeGrid(-0.4, -0.4, 0.8, 10, -0.5, static_cast<int>(front.vertices.size()));
    const int frontCount = static_cast<int>(front.vertices.size());
    front.vertices.insert(front.vertices.end(), back.vertices.begin(), back.vertices.end());
    front.polygons.insert(front.polygons.end(), back.polygons.begin(), back.polygons.end());
    SGBaseNode* mesh = AddMesh("Layers", front.vertices, front.polygons, {{{Spine, 1}, {Left, 0}, {Right, 0}, {Extra1, 0}}});
    EnterPaintMode();
    SelectOnly(bound[Left]);
    const WeightInfo before = WeightsOf(mesh);
    for (bool throughAll : {false, true}) {
        SCOPED_TRACE(throughAll ? "through all" : "front only");
        SetWeights(mesh, before);
        Brush b;
        const QPoint centre = ScreenPoint(At(0.0, 0.0, 0.0));
        b.mouseX = centre.x();
        b.mouseY = centre.y();
        b.throughAll = throughAll;
        // The limit lies at z = -2, between the front grid at 0 and the back grid at -4, and so
        // stands in for the depth comparison.
        const Expected expected = Reference(mesh, before, b, Left, -1, {}, {}, [](const Vec3& p) { return p.z > -0.25 * Unit; });
        ASSERT_GT(expected.nearestEdge, 1e-3);
        Stroke(b);
        const WeightInfo after = WeightsOf(mesh);
        ExpectSameWeights(after, expected.weights, "layers");
        int backTouched = 0;
        // Looks at the first slot, which holds Spine at exactly 1. A touched vertex gains weight
        // on Left and is normalized, so this slot drops below 1.
        for (std::size_t i = static_cast<std::size_t>(frontCount); i < after.size() / 4; ++i)
            backTouched += after[4 * i].weight != 1.0f;
        if (throughAll)
            EXPECT_GT(backTouched, 4);
        else
            EXPECT_EQ(backTouched, 0);
    }
}

TEST_F(WeightPaintTest, AMeshWithoutTheJointStaysUnchangedBesideOneThatHasIt)
{
    const Grid grid = MakeGrid(-0.5, -0.5, 1.0, 12, 0.0);
    // The unused slots name joint 0 with weight 0, so the list is also valid for the mesh that is
    // bound to Spine alone.
    const Influences start{{{Spine, 1}, {0, 0}, {0, 0}, {0, 0}}};
    SGBaseNode* with = AddMesh("WithLeft", grid.vertices, grid.polygons, start);
    SGBaseNode* without = AddMesh("SpineOnly", grid.vertices, grid.polygons, start, 1);
    EnterPaintMode();
    SelectOnly(bound[Left]);
    const WeightInfo before = WeightsOf(without);
    Brush b;
    const QPoint left = ScreenPoint(At(-0.3, 0.0, 0.0));
    b.mouseX = left.x();
    b.mouseY = left.y();
    const Expected expected = Reference(with, WeightsOf(with), b, Left, -1);
    Stroke(b);
    ExpectSameWeights(WeightsOf(with), expected.weights, "bound to the joint");
    EXPECT_GT(expected.touched, 4);
    // Compared for exact equality: this mesh lies at the same place under the same brush, so even
    // a rescaling by rounding would count as a change.
    EXPECT_EQ(WeightsOf(without), before);
}

TEST_F(WeightPaintTest, MergedSceneVerticesGetTheResultAndAMissedPartKeepsItsWeights)
{
    // Left half one material, right half another; the right half's quads use, in a checkerboard,
    // copies of the grid's vertices, which the split merges into the originals.
    Grid grid = MakeGrid(-0.5, -0.5, 1.0, 12, 0.0);
    const int count = static_cast<int>(grid.vertices.size());
    grid.vertices.insert(grid.vertices.end(), grid.vertices.begin(), grid.vertices.end());
    // One flag for each original vertex and its copy: the grid has 169 vertices, and the copy of
    // vertex v is v + 169.
    std::vector<bool> rightPart(static_cast<std::size_t>(2 * count), false);
    for (std::size_t q = 0; q < grid.polygons.size(); ++q) {
        SceneObj::PrimitiveRecord& polygon = grid.polygons[q];
        // The 12 repeats the number of cells given to MakeGrid above and must change along with
        // it.
        const int column = static_cast<int>(q % 12), row = static_cast<int>(q / 12);
        if (column < 6)
            continue;
        polygon.materialIndex = 1;
        // Neighbouring quads alternate: column 6, row 0 has an even sum and keeps the originals,
        // column 6, row 1 is odd and moves to the copies. Inner vertices of the right half are
        // thus used in both forms.
        if ((column + row) % 2)
            for (int32_t& index : polygon.indices)
                index += count;
        // Runs after the indices were moved, so it marks the vertices the polygon really uses.
        // Those on the seam are marked too, although the left part may share them.
        for (int32_t index : polygon.indices)
            rightPart[static_cast<std::size_t>(index)] = true;
    }
    SGBaseNode* mesh = AddMesh("TwoParts", grid.vertices, grid.polygons, {{{Spine, 1}, {Left, 0}, {Right, 0}, {Extra1, 0}}});
    EnterPaintMode();
    MeshRenderable* renderable = nullptr;
    for (BaseRenderable* r : renderer->GetRenderables())
        if (r->GetNodeID() == mesh->GetUUID())
            renderable = dynamic_cast<MeshRenderable*>(r);
    ASSERT_NE(renderable, nullptr);
    ASSERT_EQ(renderable->GetMeshParts().size(), 2u);
    // Makes sure the split did merge vertices; otherwise the comparison of copies below would test
    // nothing of the kind.
    ASSERT_FALSE(renderable->GetMeshParts()[1]->GetMergedVertices().empty());
    SelectOnly(bound[Right]);
    const WeightInfo before = WeightsOf(mesh);
    Brush b;
    b.pixelRadius = 60;
    const QPoint right = ScreenPoint(At(0.3, 0.0, 0.0));
    b.mouseX = right.x();
    b.mouseY = right.y();
    // Only the right part is under the brush's hit-test block.
    const Expected expected = Reference(mesh, before, b, Right, -1, [&](int v) { return rightPart[static_cast<std::size_t>(v)]; });
    ASSERT_GT(expected.nearestEdge, 1e-3);
    Stroke(b);
    const WeightInfo after = WeightsOf(mesh);
    ExpectSameWeights(after, expected.weights, "two parts");
    EXPECT_GT(expected.touched, 4);
    int pairs = 0;
    for (int v = 0; v < count; ++v) {
        // Copies that no polygon uses belong to no part and keep their weights.
        if (!rightPart[static_cast<std::size_t>(v)] || !rightPart[static_cast<std::size_t>(v + count)])
            continue;
        ++pairs;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(after[static_cast<std::size_t>(4 * v + k)], after[static_cast<std::size_t>(4 * (v + count) + k)])
                << "copies of vertex " << v << " differ";
    }
    // Shows that the loop compared a fair number of pairs and did not pass by skipping them.
    EXPECT_GT(pairs, 10);
}

TEST_F(WeightPaintTest, ASkinnedPartIsPaintedWhereItIsDrawn)
{
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SGBaseNode* spine = graph->GetSGNode(bound[Spine]);
        // Moves Spine from the origin to x = 2. The bind matrices are identities, so a vertex
        // weighted fully on Spine is drawn 0.25 units to the right of where it is stored.
        spine->SetValueOf("TransX", 0.25 * Unit);
        (void)spine->ValueOf<bool>("ForceUpdate");
    }
    const Grid grid = MakeGrid(-0.5, -0.5, 1.0, 16, 0.0);
    SGBaseNode* mesh = AddMesh("Skinned", grid.vertices, grid.polygons, {{{Spine, 1}, {Left, 0}, {Right, 0}, {Extra1, 0}}},
                               JointCount, true);
    EnterPaintMode();
    // The moved joint has to reach the drawn mesh before the stroke, as the brush is to meet the
    // posed shape.
    renderer->FlagPoseChanged();
    renderer->Render();
    SelectOnly(bound[Left]);
    const WeightInfo before = WeightsOf(mesh);
    // Joint translations with identity bind matrices: a vertex moves by its weighted joint offsets.
    std::vector<Vec3> offsets;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        for (const std::string& id : bound) {
            // Elements 12, 13 and 14 hold the matrix's translation. The joints are only moved, not
            // turned, so nothing else of the matrix is needed.
            const Mat4x4 world = graph->GetSGNode(id)->ValueOf<Mat4x4>("WorldTransform", Mat4x4());
            offsets.emplace_back(world.m[12], world.m[13], world.m[14]);
        }
    }
    // Linear blend skinning: each influence moves the point by its joint's offset and the results
    // are summed by weight. With Spine at weight 1, x = -0.3 units becomes -0.05.
    auto posed = [&](const Vec3& p, const Influences& v) {
        Vec3 out(0, 0, 0);
        for (const WeightRecord& r : v)
            out = out.Add(p.Add(offsets[static_cast<std::size_t>(r.jointIndex)]).Scale(r.weight));
        return out;
    };
    Brush b;
    // The place where the vertices stored around Left are drawn: -0.3 + 0.25 = -0.05.
    const QPoint shifted = ScreenPoint(At(-0.05, 0.0, 0.0));
    b.mouseX = shifted.x();
    b.mouseY = shifted.y();
    const Expected expected = Reference(mesh, before, b, Left, -1, {}, posed);
    const Expected unposed = Reference(mesh, before, b, Left, -1);
    ASSERT_GT(expected.nearestEdge, 1e-3);
    // If posed and stored positions gave the same result, the test could not tell which of them
    // the brush used.
    ASSERT_NE(expected.weights, unposed.weights) << "the pose must change which vertices the brush reaches";
    Stroke(b);
    ExpectSameWeights(WeightsOf(mesh), expected.weights, "skinned");
}

TEST_F(WeightPaintTest, AWeightListShortOfFourPerVertexIsNotPainted)
{
    const Grid grid = MakeGrid(-0.5, -0.5, 1.0, 8, 0.0);
    SGBaseNode* mesh = AddMesh("Short", grid.vertices, grid.polygons, {{{Spine, 1}, {Left, 0}, {Right, 0}, {Extra1, 0}}});
    EnterPaintMode();
    SelectOnly(bound[Left]);
    WeightInfo shortList;
    // One record for each of the 81 vertices, where painting needs 324. The mesh enters paint mode
    // with a full list and gets the short one afterwards.
    for (std::size_t i = 0; i < grid.vertices.size(); ++i)
        shortList.push_back({Spine, 1});
    SetWeights(mesh, shortList);
    Testing::LogCapture log;
    Brush b;
    const QPoint left = ScreenPoint(At(-0.3, 0.0, 0.0));
    b.mouseX = left.x();
    b.mouseY = left.y();
    // Two strokes, four frames in total, yet the notice may appear only once in the log, and the
    // short list must come out as it went in.
    Stroke(b);
    Stroke(b);
    EXPECT_EQ(WeightsOf(mesh), shortList);
    const auto lines = log.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("is not weight painted") != std::string::npos; }),
              1)
        << log.Text();
}

// The heat ramp of the summed weight on the selected joint (blue, green, yellow, red), black when no
// influence is on it.
QColor ExpectedHeat(float u, bool onSelected)
{
    // Black is kept apart from a weight of 0 on the selected joint, which gives the dark blue of
    // the first stop.
    if (!onSelected)
        return QColor::fromRgbF(0, 0, 0);
    struct Stop {
        float at, r, g, b;
    };
    const Stop stops[] = {{0.0f, 0, 0, 0.2f}, {0.33f, 0, 1, 0}, {0.66f, 1, 1, 0}, {1.0f, 1, 0, 0}};
    // Chooses the stretch between two stops. At u = 0.9 it is the last one: t = (0.9 - 0.66) /
    // 0.34 = 0.71, so red stays at 1 and green falls to 0.29. At u = 1 the index is still 2, so i
    // + 1 stays inside the table.
    int i = u < 0.33f ? 0 : u < 0.66f ? 1 : 2;
    const float t = (u - stops[i].at) / (stops[i + 1].at - stops[i].at);
    auto mix = [t](float a, float b) { return a + (b - a) * t; };
    return QColor::fromRgbF(mix(stops[i].r, stops[i + 1].r), mix(stops[i].g, stops[i + 1].g),
                            mix(stops[i].b, stops[i + 1].b));
}

TEST_F(WeightPaintTest, HeatColoursShowTheWeightsOnSkinnedAndUnskinnedMeshesAlike)
{
    // Spine sits at the origin, so a skinned grid weighted only on it and Right (which a shift of
    // 0.3 units at most moves) still covers the sampled point.
    struct Case {
        const char* name;
        Influences start;
        Joint selected;
        // The summed weight on the selected joint, written out by hand. In the last case the joint
        // has no influence, so onSelected decides the colour and the heat is not used.
        float heat;
        bool onSelected;
    };
    const std::vector<Case> cases{
        {"Low", {{{Spine, 0.8f}, {Right, 0.2f}, {Extra1, 0}, {Extra2, 0}}}, Right, 0.2f, true},
        {"Middle", {{{Spine, 0.5f}, {Right, 0.5f}, {Extra1, 0}, {Extra2, 0}}}, Right, 0.5f, true},
        {"High", {{{Spine, 0.9f}, {Right, 0.1f}, {Extra1, 0}, {Extra2, 0}}}, Spine, 0.9f, true},
        {"NoInfluenceOnTheJoint", {{{Spine, 0.5f}, {Right, 0.5f}, {Extra1, 0}, {Extra2, 0}}}, Left, 0.0f, false},
    };
    // The heat map reads which joints are selected from the joints the viewport shows.
    {
        std::scoped_lock lock(GlobalSceneMutex);
        for (const std::string& joint : bound)
            graph->ConnectByName(graph->GetRootUUID(), "Self", joint, "Parent", false);
    }
    const Grid grid = MakeGrid(-0.5, -0.5, 1.0, 4, 0.0);
    SGBaseNode* mesh = AddMesh("Heat", grid.vertices, grid.polygons, cases[0].start);
    EnterPaintMode();
    // The same cases and the same expected colours run with skinning off and on, so the two ways
    // of drawing have to agree.
    for (bool skinned : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(skinned ? "skinned " : "unskinned ") + c.name);
            {
                std::scoped_lock lock(GlobalSceneMutex);
                mesh->SetValueOf("IsSkinableIn", skinned);
                mesh->SetValueOf("WeightInfos", Uniform(grid.vertices.size(), c.start));
                (void)mesh->ValueOf<bool>("ForceUpdate");
            }
            SelectOnly(bound[c.selected]);
            // Neither the weights nor the skinning switch adds or removes a node, so the change is
            // announced as new mesh data and a new pose, not as a new structure.
            renderer->FlagMeshDataChanged();
            renderer->FlagPoseChanged();
            renderer->Render();
            // Below the joints and their icons, inside the grid wherever the skinning puts it.
            const QPoint at = ScreenPoint(At(0.1, -0.3, 0.0));
            const QImage picture = renderer->GrabOffscreenImage();
            const QColor want = ExpectedHeat(c.heat, c.onSelected);
            // Three nearby pixels are sampled because the weights, and so the colour, are the same
            // across the whole mesh. The tolerance of 6 steps out of 255 leaves room for rounding.
            for (const QPoint d : {QPoint(0, 0), QPoint(-3, 2), QPoint(3, -2)}) {
                const QColor got = picture.pixelColor(at + d);
                EXPECT_NEAR(got.red(), want.red(), 6) << got.name().toStdString() << " for " << want.name().toStdString();
                EXPECT_NEAR(got.green(), want.green(), 6) << got.name().toStdString();
                EXPECT_NEAR(got.blue(), want.blue(), 6) << got.name().toStdString();
            }
        }
}

TEST_F(WeightPaintTest, TheCompositeDrawsTheBrushRingAroundTheMouseInAPictureLargerThanTheView)
{
    // The off-screen picture is the screen's size, twice the view's here; the ring drawn over
    // transparent pixels must land around the mouse's place in it.
    constexpr int ScreenW = 2 * Width, ScreenH = 2 * Height;
    renderer->SetScreenWH(ScreenW, ScreenH);
    SGBaseNode* glass = Testing::AddMaterial("Glass", {Testing::Plain(QColor(255, 255, 255, 128))}, {0});
    // Reaches from -3 to 3 units, far past the edges of the view, so the ring has the transparent
    // pane behind it all the way round.
    Testing::AddSquareMesh("Pane", -3 * Unit, -3 * Unit, 6 * Unit, 0.0, glass);
    EnterPaintMode();
    renderer->SetPixelRadius(60.0f);
    const QPoint mouse(200, 100);
    renderer->SetMouse(mouse.x(), mouse.y());
    renderer->Render();
    const QImage picture = renderer->GrabOffscreenImage();
    ASSERT_EQ(picture.size(), QSize(ScreenW, ScreenH));
    // Scales the centre of the mouse's pixel, not its corner, to the larger picture: 200.5 doubles
    // to 401 and 100.5 to 201.
    const double cx = (mouse.x() + 0.5) / Width * ScreenW, cy = (mouse.y() + 0.5) / Height * ScreenH;
    // Measured against the height of the picture, not of the view, so the ring grows along with
    // the picture.
    const double radius = 60.0 / 1080.0 * ScreenH;
    int ring = 0, offRadius = 0;
    for (int y = 0; y < ScreenH; ++y)
        for (int x = 0; x < ScreenW; ++x) {
            const QColor c = picture.pixelColor(x, y);
            // Keeps only pixels within 4 steps of the ring's colour in each channel. Everything
            // else in the picture is left out of both counts.
            if (std::abs(c.red() - 204) > 4 || std::abs(c.green() - 153) > 4 || std::abs(c.blue() - 51) > 4)
                continue;
            ++ring;
            // Adds one for a pixel of this colour more than 2.5 pixels off the circle, a margin
            // that allows for the thickness of the line.
            offRadius += std::abs(std::hypot(x + 0.5 - cx, y + 0.5 - cy) - radius) > 2.5;
        }
    // A full circle is about 6.28 radii long, so asking for more than 2 leaves room for gaps while
    // still ruling out a few stray pixels.
    EXPECT_GT(ring, 2 * radius) << "the ring is drawn over the transparent pane";
    EXPECT_EQ(offRadius, 0) << "ring pixels away from the circle around the mouse";
}

TEST_F(WeightPaintTest, AFrameWithoutHeatMapsDrawsWhatTheFullMainProgramDraws)
{
    // The main program's vertex stage leaves its heat maps out while no weights or extra values show.
    // The same scene is drawn twice through the same steps: once with the full program throughout,
    // once with the heat maps left out whenever they can be, so that the meshes' arrays are set up
    // without them and their uniforms cross relinks. Every picture, skinned or not, in either stage
    // set, with or without a heat map showing, must be the same to the bit.
    {
        std::scoped_lock lock(GlobalSceneMutex);
        for (const std::string& joint : bound)
            graph->ConnectByName(graph->GetRootUUID(), "Self", joint, "Parent", false);
        SGBaseNode* spine = graph->GetSGNode(bound[Spine]);
        spine->SetValueOf("TransX", 0.1 * Unit);
        (void)spine->ValueOf<bool>("ForceUpdate");
    }
    struct Case {
        const char* name;
        bool weights, extra;
        int style;
    };
    const std::vector<Case> cases{
        {"Plain", false, false, 0}, {"PlainWithEdges", false, false, 2}, {"Extra", false, true, 0},
        {"PlainAgain", false, false, 0}, {"Weights", true, false, 0}, {"WeightsWithEdges", true, false, 2},
    };
    renderer->Render(); // the program is built in the first frame
    ProgramStageSwitch& stages = renderer->GetMainStages();
    auto setState = [&](bool weights, bool extra, int style) {
        {
            std::scoped_lock lock(GlobalSceneMutex);
            renderer->SetWeightPaintMode(weights);
        }
        renderer->SetShowExtra(extra);
        renderer->SetWireframeStyle(style);
        // Flags structure and pose before each frame, so that pictures compared later went through
        // the same steps no matter which state came before.
        renderer->FlagStructureChanged();
        renderer->FlagPoseChanged();
        renderer->Render();
    };
    auto run = [&](bool variants) {
        SCOPED_TRACE(variants ? "variants" : "full program");
        // Keeping every path forces the full program; otherwise the heat maps may be left out. It
        // is set before the first frame of the run, so that the meshes are added under the program
        // being tested.
        stages.KeepEveryPath(!variants);
        setState(false, false, 0);
        EXPECT_EQ(stages.Linked().pathsOut != 0, variants) << "nothing shows weights";
        const Influences start{{{Spine, 0.5f}, {Right, 0.5f}, {Extra1, 0}, {Extra2, 0}}};
        // Right holds 0.4 here but 0.5 in the weights, so the two heat maps differ in colour and
        // cannot be mistaken for each other.
        const Influences extra{{{Spine, 0.3f}, {Right, 0.4f}, {Extra1, 0}, {Extra2, 0}}};
        const Grid left = MakeGrid(-0.5, -0.6, 0.45, 6, 0.0), right = MakeGrid(0.05, -0.6, 0.45, 6, 0.0);
        std::vector<SGBaseNode*> meshes{AddMesh("Skinned", left.vertices, left.polygons, start, JointCount, true),
                                        AddMesh("Unskinned", right.vertices, right.polygons, start, JointCount)};
        {
            std::scoped_lock lock(GlobalSceneMutex);
            for (SGBaseNode* mesh : meshes) {
                // Both grids have 6 cells a side, that is 49 vertices each, so the left one's
                // count fits both meshes.
                mesh->SetValueOf("ExtraInfos", Uniform(left.vertices.size(), extra));
                (void)mesh->ValueOf<bool>("ForceUpdate");
            }
        }
        SelectOnly(bound[Right]);
        setState(false, false, 0); // the meshes' arrays are set up here
        std::vector<QImage> pictures;
        for (const Case& c : cases) {
            setState(c.weights, c.extra, c.style);
            // Paths may be missing only in the variants run, and only while neither weights nor
            // extra values show.
            EXPECT_EQ(stages.Linked().pathsOut != 0, variants && !c.weights && !c.extra) << c.name;
            EXPECT_EQ(stages.HasGeometry(), c.style != 0) << c.name;
            pictures.push_back(renderer->GrabOffscreenImage());
        }
        {
            std::scoped_lock lock(GlobalSceneMutex);
            // The meshes are deleted and a frame is drawn after it, so the second run makes new
            // renderables and sets up their arrays under its own program.
            for (SGBaseNode* mesh : meshes)
                graph->DeleteNode(mesh->GetUUID(), false);
        }
        setState(false, false, 0);
        return pictures;
    };
    const std::vector<QImage> full = run(false);
    const std::vector<QImage> variant = run(true);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(variant[i] == full[i]) << cases[i].name << ": the variant's picture is the full program's";
    // The heat maps did show (the extra values differ from the weights), and went again.
    EXPECT_FALSE(variant[2] == variant[0]);
    EXPECT_FALSE(variant[4] == variant[0]);
    EXPECT_FALSE(variant[4] == variant[2]);
    EXPECT_TRUE(variant[3] == variant[0]);
    // The extra values the meshes carried when their renderables were made show at once: 0.4 on the
    // selected joint.
    const QColor want = ExpectedHeat(0.4f, true);
    for (const QImage& picture : {full[2], variant[2]}) {
        // A point on the unskinned right grid. The skinned one is shifted by 0.5 * 0.1 + 0.5 * 0.3
        // = 0.2 units and ends at x = 0.15, so it does not reach this place.
        const QColor got = picture.pixelColor(ScreenPoint(At(0.3, -0.4, 0.0)));
        EXPECT_NEAR(got.red(), want.red(), 6) << got.name().toStdString() << " for " << want.name().toStdString();
        EXPECT_NEAR(got.green(), want.green(), 6) << got.name().toStdString();
        EXPECT_NEAR(got.blue(), want.blue(), 6) << got.name().toStdString();
    }
    stages.KeepEveryPath(false);
    EXPECT_EQ(gl->Error(), 0u);
}

} // namespace
} // namespace TAVO::Renderer

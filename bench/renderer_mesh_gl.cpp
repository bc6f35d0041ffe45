// The frame with a skinned character under an offscreen OpenGL 4.3 core context (Mesa's llvmpipe
// here): 100k vertices bound to two of 150 joints each, posed every frame (the joint matrices go up
// again), beside the test renderer's single triangle and the default scene's frame in the same run.
// Every frame ends with glFinish, so the figures include the drawing itself. Then a joint drag of a
// 65-joint character: its frame beside the same frame with the mouse still and the IK step alone.
// Needs a display: bench/run starts a virtual one for the *_gl benchmarks.
#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"
#include "bench/support/OffscreenRenderer.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/gizmos/GizmoHandler.h"
#include "renderer/gizmos/Translate3DGizmo.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/objects/MeshRenderObject.h"
#include "renderer/renderables/MeshRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "tests/support/SceneFixtures.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>
#include <tuple>

namespace {

using namespace TAVO;

std::unique_ptr<Bench::OffscreenRenderer> GL;

void BM_TestRendererTriangleFrame(benchmark::State& state)
{
    for (auto _ : state) {
        GL->triangle.Render();
        Bench::OffscreenRenderer::Finish();
    }
}

void BM_RendererFrameDefaultScene(benchmark::State& state)
{
    for (auto _ : state) {
        GL->renderer.Render();
        Bench::OffscreenRenderer::Finish();
    }
}

void AddCharacter()
{
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    const Testing::CharacterScene character = Testing::BuildCharacter(150, 100000, 2);
    SilenceStdout silence;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        double progress = 0.0;
        std::string text;
        // A scene node below the root, as an import puts it, so that the renderables' walk finds the
        // character. (A plain node has no "Parent" to hang it from the root by.)
        const std::string scene = graph->CreateNode(ToInt(NodeType::Scene), "Scene", true);
        graph->ConnectByName(graph->GetRootUUID(), "Self", scene, "Parent", false);
        graph->AddSGNodesFromBaseNodes(scene, character.Objects(), &progress, &text);
    }
    GL->renderer.FlagStructureChanged();
    GL->renderer.Render(); // builds the renderables (splits the mesh)
}

void BM_RendererFrameSkinnedMesh100k(benchmark::State& state)
{
    static bool added = false;
    if (!added) {
        AddCharacter();
        added = true;
    }
    SilenceStdout silence;
    for (auto _ : state) {
        GL->renderer.FlagPoseChanged();
        GL->renderer.Render();
        Bench::OffscreenRenderer::Finish();
    }
    int vertices = 0, skinned = 0;
    for (auto* r : GL->renderer.GetRenderables())
        if (auto* mesh = dynamic_cast<Renderer::MeshRenderable*>(r))
            for (auto* part : mesh->GetMeshParts()) {
                vertices += part->GetVertexCount();
                skinned += part->IsSkinning() ? 1 : 0;
            }
    state.counters["mesh_vertices"] = vertices;
    state.counters["skinned_parts"] = skinned;
}

// A 65-joint skinned character held by a gizmo drag of one joint in IK mode: the selected joint's
// translate gizmo pressed on its Y arrow, so the temporary effector exists and every frame below
// is a frame of the same drag.
struct DragScene {
    Testing::CharacterScene character = Testing::BuildCharacter(65, 20000, 1);
    SG::SGBaseNode* joint = nullptr;
    SG::SGBaseNode* effector = nullptr;
    Math::Vec3 start, eye;
    int pressX = 0, pressY = 0;

    SG::SGBaseNode* Node(const std::shared_ptr<Base::BaseNode>& object) const
    {
        return SG::SceneGraph::GetInstance()->GetSGNodeForBaseNode(object);
    }
    std::pair<int, int> Pixel(const Math::Vec3& p) const
    {
        SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
        SG::SGBaseNode* camera = graph->GetSGNode(graph->GetDefaultCamera());
        const Math::Mat4x4 mvp = camera->ValueOf<Math::Mat4x4>("ProjectionMatrixOut", Math::Mat4x4())
                                     .Multiply(camera->ValueOf<Math::Mat4x4>("ModelViewMatrixOut", Math::Mat4x4()));
        const Math::Vec3 ndc = mvp.TransformPointProjective(p);
        return {static_cast<int>((ndc.x + 1) / 2 * 1280), static_cast<int>((1 - ndc.y) / 2 * 720)};
    }

    // False when the press did not take the gizmo.
    bool Start()
    {
        SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
        Renderer::TAVORenderer& renderer = GL->renderer;
        SilenceStdout silence;
        for (std::size_t i = 0; i < character.skeleton.joints.size(); ++i)
            character.skeleton.joints[i]->SetRecruitmentLevel(static_cast<int>(i % 5));
        {
            std::scoped_lock lock(GlobalSceneMutex);
            double progress = 0.0;
            std::string text;
            const std::string scene = graph->CreateNode(ToInt(NodeType::Scene), "DragScene", true);
            graph->ConnectByName(graph->GetRootUUID(), "Self", scene, "Parent", false);
            graph->AddSGNodesFromBaseNodes(scene, character.Objects(), &progress, &text);
            SceneObj::bindMatrices bind;
            for (const auto& j : character.skeleton.joints)
                bind.entries.push_back({Node(j)->GetUUID(), Math::Mat4x4()});
            Node(character.mesh)->SetValueOf("BindMatrices", bind);
            Node(character.mesh)->SetValueOf("IsSkinableIn", true);
            joint = Node(character.skeleton.joints[4]); // the tip of the first limb
            start = joint->ValueOf<Math::Mat4x4>("WorldTransform").GetTranslation();
            eye = start.Add({0, 0, 3});
            SG::SGBaseNode* camera = graph->GetSGNode(graph->GetDefaultCamera());
            camera->SetValueOf("Eye", eye);
            camera->GetAttribute("Eye")->MarkDirty();
            camera->SetValueOf("Center", start);
            camera->GetAttribute("Center")->MarkDirty();
            (void)camera->ValueOf<bool>("ForceUpdate");
            joint->SetValueOf("SelectedIn", true);
            (void)joint->ValueOf<bool>("ForceUpdate");
        }
        renderer.FlagStructureChanged();
        renderer.SetSelectionMode(1);
        renderer.Render();
        renderer.Render();
        auto* gizmo = dynamic_cast<Renderer::Translate3DGizmo*>(
            renderer.GetGizmoHandler().FindGizmo(renderer.GetJointRenderables().at(joint->GetUUID())));
        if (!gizmo)
            return false;
        {
            std::scoped_lock lock(GlobalSceneMutex);
            gizmo->UpdateForCamera(eye, start); // where the frame's drawing places its handles
        }
        const double unit = 0.05 * 3.0 * Renderer::GizmoDisplayScale;
        std::tie(pressX, pressY) = Pixel(start.Add({0, 2.1 * unit, 0}));
        renderer.SetMouse(pressX, pressY);
        {
            std::scoped_lock lock(GlobalSceneMutex);
            renderer.SetMouseLeftPressed(true);
        }
        renderer.Render();
        for (const std::string& id : graph->GetUUIDsOfType(ToInt(NodeType::IKEffector)))
            if (SG::SGBaseNode* node = graph->GetSGNode(id); node && node->GetObject()->GetName() == "TmpEffector")
                effector = node;
        return renderer.GetGizmoHandler().GetActiveTranslate3D() == gizmo && effector;
    }
};

std::unique_ptr<DragScene> Drag;

// One frame of a joint drag (the mouse moves, the gizmo drag writes the goal, IK solves, the skin
// and the picture follow), beside the same frame with the mouse still (no new goal: the IK request
// finds the pose solved) and the IK step alone (a new goal and one solve, no frame).
void BM_DragStep(benchmark::State& state)
{
    if (!Drag) {
        Drag = std::make_unique<DragScene>();
        if (!Drag->Start()) {
            state.SkipWithError("the press did not take the joint's gizmo");
            return;
        }
    }
    Renderer::TAVORenderer& renderer = GL->renderer;
    SilenceStdout silence;
    const int mode = static_cast<int>(state.range(0));
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % 20;
        const int lift = step < 10 ? step : 20 - step; // up and back, a pixel a frame
        if (mode == 0) {
            std::scoped_lock lock(GlobalSceneMutex);
            Drag->effector->SetValueOf("TransGoalY", Drag->start.y + 0.002 * lift);
            renderer.RequestIKRun();
            continue;
        }
        if (mode == 2)
            renderer.SetMouse(Drag->pressX, Drag->pressY - lift);
        renderer.Render();
        Bench::OffscreenRenderer::Finish();
    }
    state.SetLabel(mode == 0 ? "IK step alone" : mode == 1 ? "frame, mouse still" : "drag frame");
    state.counters["joints"] = static_cast<double>(Drag->character.skeleton.joints.size());
}

// The references first, so the figures of a group come from the same stretch of the run.
BENCHMARK(BM_TestRendererTriangleFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RendererFrameDefaultScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RendererFrameSkinnedMesh100k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragStep)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TAVO::Bench::RegisterAllLibraries();
    GL = std::make_unique<TAVO::Bench::OffscreenRenderer>();
    if (!GL->Start(1280, 720))
        return 1;
    const int result = TAVO::Bench::RunBenchmarks(argc, argv);
    Drag.reset();
    GL.reset();
    return result;
}

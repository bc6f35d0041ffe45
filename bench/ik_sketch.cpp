// Sketch posing: SolvePaperMethod on chains of 4 to 64 bones along a 200-point arc, and the
// sketch solver node's whole solve (start joint search over every joint, chain growth, fit,
// write-back) in scenes of 65 and 500 joint nodes. Reports the time per solve.
#include "ik/nodes/SGSketchSolver.h"
#include "ik/sketch/SketchSolver.h"
#include "tests/ik/SketchFixtures.h"
#include "tests/support/SkeletonFixtures.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/sketch/SketchSpline.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGSketchSpline.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <iostream>
#include <sstream>

namespace {

using namespace TAVO;
using Math::Quaternion;
using Math::Vec3;

// The camera, chain, stroke and solver are built once before the loop, so the reported time holds
// only the pose reset and the solve.
void BM_SolvePaperMethod(benchmark::State& state)
{
    const int bones = static_cast<int>(state.range(0));
    auto camera = Testing::MakeSketchCamera();
    // The bone length shrinks as the count grows, so the chain stays 3 units long: 4 bones of 0.75
    // or 64 of about 0.047. The stroke is the same for every count.
    Testing::JointTree arm = Testing::BuildChain(bones + 1, Vec3(0.0, 3.0 / bones, 0.0));
    const auto stroke = Testing::StrokeOver(*camera, Testing::Arc(Vec3(), 1.9, 3.0, 200));
    Sketch::SketchSolver solver("Solver");
    for (auto _ : state) {
        // Each solve starts from identity rotations, whatever the one before left in the joints;
        // without this, later iterations would time a different problem.
        for (const auto& joint : arm.joints)
            joint->SetRotation(Quaternion());
        solver.SolvePaperMethod(camera, stroke, arm.joints);
    }
    state.counters["bones"] = bones;
}
BENCHMARK(BM_SolvePaperMethod)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_SketchNodeSolve(benchmark::State& state)
{
    // The level is global to the process, so it is set back to info at the end.
    spdlog::set_level(spdlog::level::warn);
    std::ostringstream quiet; // the node's "Using ..." lines
    std::streambuf* console = std::cout.rdbuf(quiet.rdbuf());

    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    // The graph is a singleton shared by all runs; clearing it keeps an earlier run's joints out
    // of this one's search.
    graph->ClearScene();
    graph->CreateRootNode();
    auto camera = Testing::MakeSketchCamera();
    Testing::JointTree tree = Testing::BuildBranchingSkeleton(static_cast<int>(state.range(0)));
    for (const auto& joint : tree.joints) {
        const std::string uuid = graph->CreateSGNodeFromBaseNode(ToInt(NodeType::Joint), joint, true);
        // A joint is wired only if its parent already has a scene node, so parents must come
        // before their children in tree.joints. The root finds none and stays unconnected.
        if (SG::SGBaseNode* parent = graph->GetSGNodeForBaseNode(joint->GetParent())) {
            graph->ConnectByName(parent->GetUUID(), "Self", uuid, "Parent", true);
            graph->ConnectByName(parent->GetUUID(), "WorldTransform", uuid, "ParentWorldTransform", true);
        }
    }
    auto* spline = dynamic_cast<SG::SGSketchSpline*>(
        graph->GetSGNode(graph->CreateNode(ToInt(NodeType::SketchSpline), "DefaultSpline", true)));
    spline->GetAttributeAs<bool>("FitSpline")->SetValue(false);
    auto* solver = dynamic_cast<SG::SGSketchSolver*>(
        graph->GetSGNode(graph->CreateNode(ToInt(NodeType::SketchSolver), "DefaultSketchSolver", true)));
    solver->GetAttributeAs<std::string>("Spline")->SetValue(spline->GetUUID());
    // A stroke over the first limb, bent sideways.
    std::vector<Vec3> curve;
    // The sideways shift grows with the square of the index: 0, 0.1, 0.4, 0.9, 1.6 and 2.5 for
    // joints 0 to 5.
    for (int i = 0; i <= 5; ++i)
        curve.push_back(tree.joints[static_cast<size_t>(i)]->GetWorldTransform().GetTranslation().Add(Vec3(0.1 * i * i, 0, 0)));
    spline->GetSketchSpline()->SetPoints(Testing::StrokeOver(*camera, curve));

    size_t moved = 0;
    for (auto _ : state) {
        solver->Solve({spline, camera, 1.0});
        // Overwritten on each pass, so the counter reports the last solve's number.
        moved = solver->GetAttributeAs<std::vector<std::string>>("MovedSGJoints")->GetValueNoUpdate().size();
    }
    state.counters["joints"] = static_cast<double>(state.range(0));
    state.counters["moved"] = static_cast<double>(moved);
    graph->ClearScene();
    graph->CreateRootNode();
    // std::cout must get its own buffer back before quiet is destroyed, or it would write into a
    // dead one.
    std::cout.rdbuf(console);
    spdlog::set_level(spdlog::level::info);
}
BENCHMARK(BM_SketchNodeSolve)->Arg(65)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace

POSEWRIGHT_BENCHMARK_MAIN();

// One playback step on a 65-joint character with every joint keyed (nine curves a joint, keyed
// through the controller's keying): the controller's setCurrentFrame and the evaluation it starts
// (every joint's world matrix read, as a frame reads them), paired in the same benchmark with
// evaluating the same curves directly at that frame (InterpBezierAC::Evaluate, no scene graph).
#include "app/central/KeyCommands.h"
#include "app/central/TAVOCentral.h"
#include "app/startup/Startup.h"
#include "bench/support/BenchMain.h"
#include "core/Globals.h"
#include "core/curves/InterpBezierAC.h"
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGInterpBezierAC.h"
#include "tests/support/SkeletonFixtures.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

namespace {

using namespace TAVO;
using Clock = std::chrono::steady_clock;

constexpr int kJoints = 65;

struct QuietStdout {
    std::ostringstream sink;
    std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
    ~QuietStdout() { std::cout.rdbuf(saved); }
};

struct KeyedCharacter {
    QTemporaryDir folder;
    std::unique_ptr<Central::TAVOCentral> central;
    std::vector<SG::SGBaseNode*> joints;
    std::vector<std::shared_ptr<Animation::InterpBezierAC<double>>> curves;

    KeyedCharacter()
    {
        Central::TAVOCentral::SetConfigFilePath(folder.filePath("PosewrightConfig.txt"));
        central = std::make_unique<Central::TAVOCentral>();
        central->newScene();
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        Testing::JointTree tree = Testing::BuildBranchingSkeleton(kJoints);
        std::vector<std::string> uuids;
        {
            std::scoped_lock lock(GlobalSceneMutex);
            std::set<std::shared_ptr<Base::BaseNode>> objects(tree.joints.begin(), tree.joints.end());
            double progress = 0.0;
            std::string text;
            graph.AddSGNodesFromBaseNodes(graph.GetCurrentScene(), objects, &progress, &text);
            for (const auto& joint : tree.joints) {
                joints.push_back(graph.GetSGNodeForBaseNode(joint));
                uuids.push_back(joints.back()->GetUUID());
            }
        }
        // Keys at 0 and 60, the second pose turned and moved, so that every curve changes between them.
        for (const double frame : {0.0, 60.0}) {
            central->setCurrentFrame(frame);
            std::scoped_lock lock(GlobalSceneMutex);
            if (frame > 0.0)
                for (SG::SGBaseNode* joint : joints) {
                    (void)joint->ValueOf<Math::Quaternion>("Rotation");
                    joint->SetValueOf("Rotation", Math::Quaternion::FromEulerDegrees(10, 20, 30));
                    joint->SetValueOf("TransX", joint->ValueOf<double>("TransX") + 0.1);
                }
            Central::Keying::CreateKeyForLocked(uuids, false);
        }
        std::scoped_lock lock(GlobalSceneMutex);
        for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(NodeType::InterpBezierAC)))
            if (auto* node = dynamic_cast<SG::SGInterpBezierAC<double>*>(graph.GetSGNode(uuid)))
                curves.push_back(node->GetCurve());
    }

    void PlaybackStep(double frame)
    {
        central->setCurrentFrame(frame);
        std::scoped_lock lock(GlobalSceneMutex);
        for (SG::SGBaseNode* joint : joints)
            benchmark::DoNotOptimize(joint->ValueOf<Math::Mat4x4>("WorldTransform"));
    }
    double EvaluateDirectly(double frame) const
    {
        double sum = 0.0;
        for (const auto& curve : curves)
            sum += curve->Evaluate(frame, Math::InterpolationType::Bezier, true);
        return sum;
    }
};

// The step is timed (manual time); the direct evaluation of the same curves at the same frame is
// timed beside it in each iteration and reported as counters, with the step's multiple of it.
void BM_PlaybackStep(benchmark::State& state)
{
    QuietStdout quiet;
    KeyedCharacter character;
    double frame = 0.0;
    double directSeconds = 0.0;
    double stepSeconds = 0.0;
    for (auto _ : state) {
        frame = frame >= 59.0 ? 0.0 : frame + 1.0;
        const auto started = Clock::now();
        character.PlaybackStep(frame);
        const auto stepped = Clock::now();
        benchmark::DoNotOptimize(character.EvaluateDirectly(frame));
        const auto evaluated = Clock::now();
        const double step = std::chrono::duration<double>(stepped - started).count();
        state.SetIterationTime(step);
        stepSeconds += step;
        directSeconds += std::chrono::duration<double>(evaluated - stepped).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["curves"] = static_cast<double>(character.curves.size());
    state.counters["step us"] = 1e6 * stepSeconds / n;
    state.counters["direct curves us"] = 1e6 * directSeconds / n;
    state.counters["step/direct"] = directSeconds > 0.0 ? stepSeconds / directSeconds : 0.0;
}
BENCHMARK(BM_PlaybackStep)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TAVO::Application::RegisterLibraries();
    TAVO::Application::InitResources();
    return TAVO::Bench::RunBenchmarks(argc, argv);
}

// Posture transfer between two humanoids (50 and 51 joints) over a swinging source, one frame per
// iteration, beside its reference: the same source pose written and every source joint's world
// transform read. The longest single transfer (the scene-mutex hold of one job frame) is reported.
#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"
#include "core/Globals.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "core/values/ik/RefPostures.h"
#include "retarget/nodes/SGRetargeter.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "support/SkeletonFixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

namespace {
using namespace TAVO;
using Math::Quaternion;

struct Pair {
    std::vector<SG::SGBaseNode*> sourceJoints;
    std::vector<SG::SGBaseNode*> swinging;
    SG::SGRetargeter* retargeter = nullptr;
};

std::string Import(SG::SceneGraph& graph, const Testing::JointTree& tree)
{
    const std::set<std::shared_ptr<Base::BaseNode>> objects(tree.joints.begin(), tree.joints.end());
    double progress = 0.0;
    std::string text;
    graph.AddSGNodesFromBaseNodes(graph.GetCurrentScene(), objects, &progress, &text);
    return graph.GetSGNodeForBaseNode(tree.joints.front())->ValueOf<std::string>("Skeleton");
}

// A new scene with both humanoids, their rest poses and the automatic map. Holds the scene mutex.
Pair MakePair()
{
    SG::SceneGraph::NewScene();
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    std::scoped_lock lock(GlobalSceneMutex);
    const std::string source = Import(graph, Testing::BuildHumanoid());
    const std::string target = Import(graph, Testing::BuildHumanoid({"T_", true, 1.3, 0.8}));
    IKSolver::RefPostures rest;
    std::map<std::string, IKSolver::NamedPosture> records;
    Pair pair;
    std::vector<std::string> sources;
    std::vector<std::string> targets;
    for (const std::string& joint : graph.GetUUIDsOfType(ToInt(NodeType::Joint))) {
        SG::SGBaseNode* node = graph.GetSGNode(joint);
        const std::string skeleton = node->ValueOf<std::string>("Skeleton");
        IKSolver::NamedPosture& record = records[skeleton];
        record.name = skeleton;
        record.rotations[joint] = node->ValueOf<Quaternion>("Rotation");
        record.translations[joint] = Math::Vec3(node->ValueOf<double>("TransX"), node->ValueOf<double>("TransY"),
                                                node->ValueOf<double>("TransZ"));
        (skeleton == source ? sources : targets).push_back(joint);
        if (skeleton == source) {
            pair.sourceJoints.push_back(node);
            const std::string name = node->GetObject()->GetName();
            if (name.find("Thigh") != std::string::npos || name.find("UpperArm") != std::string::npos
                || name.find("Shin") != std::string::npos || name == "Spine")
                pair.swinging.push_back(node);
        }
    }
    for (auto& [skeleton, record] : records)
        rest.namedPostures.push_back(record);
    graph.GetSGNode(graph.GetDefaultAllSettingsNode())->SetValueOf("RestPostures", rest);
    pair.retargeter = dynamic_cast<SG::SGRetargeter*>(graph.GetSGNode(graph.GetDefaultRetargeter()));
    pair.retargeter->SetValueOf("Sources", sources);
    pair.retargeter->SetValueOf("Targets", targets);
    pair.retargeter->AutoMap();
    return pair;
}

void Swing(const Pair& pair, int frame)
{
    const double angle = 40.0 * std::sin(frame * 0.1);
    for (SG::SGBaseNode* joint : pair.swinging)
        joint->SetValueOf("Rotation", Quaternion::FromEulerDegrees(angle, 0.0, 0.3 * angle));
}

void BM_ReadSourceWorlds(benchmark::State& state)
{
    SilenceStdout quiet;
    Pair pair = MakePair();
    int frame = 0;
    for (auto _ : state) {
        std::scoped_lock lock(GlobalSceneMutex);
        Swing(pair, frame++);
        for (SG::SGBaseNode* joint : pair.sourceJoints)
            benchmark::DoNotOptimize(joint->ValueOf<Math::Mat4x4>("WorldTransform"));
    }
}
BENCHMARK(BM_ReadSourceWorlds)->Unit(benchmark::kMicrosecond);

void BM_TransferPostureFrame(benchmark::State& state)
{
    SilenceStdout quiet;
    Pair pair = MakePair();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        pair.retargeter->TransferPosture(true, true);
    }
    int frame = 0;
    double longest = 0.0;
    for (auto _ : state) {
        std::scoped_lock lock(GlobalSceneMutex);
        const auto start = std::chrono::steady_clock::now();
        Swing(pair, frame++);
        for (SG::SGBaseNode* joint : pair.sourceJoints)
            benchmark::DoNotOptimize(joint->ValueOf<Math::Mat4x4>("WorldTransform"));
        benchmark::DoNotOptimize(pair.retargeter->TransferPosture(false, false));
        longest = std::max(longest, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["longest_hold_us"] = longest;
}
BENCHMARK(BM_TransferPostureFrame)->Unit(benchmark::kMicrosecond);

} // namespace

POSEWRIGHT_BENCHMARK_MAIN();

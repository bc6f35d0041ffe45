// JSON forms of attributes: the full record of a mesh's vertex list (the largest value a scene file
// carries), reading it back, and how long the value mutex is held while a record is written.
#include "scenegraph/attributes/SGAttribute.h"
#include "scenegraph/json/JsonCodec.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>

#include <chrono>
#include <memory>
#include <thread>

namespace {
using namespace TAVO;
using namespace TAVO::SG;

// Positions are multiples of 0.25, which float holds exactly: index 3 gives 0.75 and index 49,999
// gives 12,499.75. A count of 0 gives an empty list, which the read-back benchmark uses for its
// target.
SceneObj::VertexInfo Vertices(int count)
{
    SceneObj::VertexInfo vertices(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        vertices[static_cast<size_t>(i)].position[0] = static_cast<float>(i) * 0.25f;
        vertices[static_cast<size_t>(i)].jointWeights[0] = 1.0f;
    }
    return vertices;
}

std::shared_ptr<SGAttribute<SceneObj::VertexInfo>> MeshAttribute(int count)
{
    return std::make_shared<SGAttribute<SceneObj::VertexInfo>>("VertexInfos", Input, FromInputs, nullptr, false,
                                                               Vertices(count));
}

void BM_VertexInfoToJsonRecord(benchmark::State& state)
{
    auto attribute = MeshAttribute(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(attribute->ToJson());
    // Items are vertices, so the runs with 1,000 and 50,000 can be compared per vertex.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VertexInfoToJsonRecord)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_VertexInfoRecordToText(benchmark::State& state)
{
    auto attribute = MeshAttribute(static_cast<int>(state.range(0)));
    // Times the record's conversion and its printing together; the 50,000 run of the benchmark
    // above gives the conversion's share.
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument(attribute->ToJson()).toJson(QJsonDocument::Compact));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VertexInfoRecordToText)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_VertexInfoReadFromJsonForFile(benchmark::State& state)
{
    auto source = MeshAttribute(static_cast<int>(state.range(0)));
    const QJsonObject record = source->ToJson();
    auto target = MeshAttribute(0);
    for (auto _ : state) {
        // QJsonObject is implicitly shared, so this copy is cheap until something writes to it,
        // and record stays the same for every pass.
        QJsonObject copy = record;
        target->ReadFromJsonForFile(copy);
        state.PauseTiming();
        // Emptied with the timer paused, so each read fills an empty target and dropping the old
        // list is not counted.
        target->SetValue({});
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VertexInfoReadFromJsonForFile)->Arg(50000)->Unit(benchmark::kMillisecond);

// A writer thread sets the value while records are written: the time one SetValue waits is the time
// ToJson holds the mutex (the copy), not the conversion.
void BM_SetValueWhileRecordsAreWritten(benchmark::State& state)
{
    auto attribute = MeshAttribute(50000);
    // Atomic because this thread sets it while the other polls it; with a plain bool the loop
    // might never see the change.
    std::atomic<bool> stop{false};
    // Captures by reference, so the thread must be joined before attribute and stop go out of
    // scope.
    std::thread writer([&] {
        while (!stop)
            benchmark::DoNotOptimize(attribute->ToJson());
    });
    const SceneObj::VertexInfo a = Vertices(50000);
    SceneObj::VertexInfo b = a;
    // One float sets b apart from a, and a equals the attribute's starting value. The loop writes
    // b, a, b and so on, so no write repeats the value already held.
    b[0].position[1] = 1.0f;
    bool flip = false;
    for (auto _ : state) {
        attribute->SetValue((flip = !flip) ? b : a);
    }
    // Must come before the join, which otherwise would never return; the thread still finishes the
    // record it is on.
    stop = true;
    writer.join();
}
// Wall-clock time, because a thread blocked on a mutex uses hardly any CPU time and the wait would
// not show.
BENCHMARK(BM_SetValueWhileRecordsAreWritten)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PosturesRoundTrip(benchmark::State& state)
{
    // Four records of 60 joints with three maps each: 720 entries go to JSON and back per pass.
    Skeleton::Postures postures(4);
    for (Skeleton::PostureRecord& record : postures)
        for (int j = 0; j < 60; ++j) {
            const std::string joint = "JOINT-" + std::to_string(j);
            record.Rotations[joint] = Math::Quaternion();
            record.FirstVectors[joint] = Math::Vec3(1, 2, 3);
            record.Matrices[joint] = Math::Mat4x4();
        }
    for (auto _ : state) {
        Skeleton::Postures back;
        JsonToPostures(PosturesToJson(postures), back);
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_PosturesRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

POSEWRIGHT_BENCHMARK_MAIN();

// The object pool against the general heap: a scene's worth of small objects all freed in a
// scattered order and made again (a new scene after the old one is cleared), and one object made
// and freed over and over beside a live scene (a list that grows and shrinks).
#include "core/utils/ObjectPool.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

namespace {

using TAVO::Common::ObjectPool;

struct Request {
    std::size_t bytes;
    std::size_t alignment;
};

// Sizes and alignments like a scene graph's nodes, attributes and their small lists, in the order
// a scene makes them.
std::vector<Request> SceneRequests(std::size_t count)
{
    const Request kinds[] = {{48, 16}, {64, 16}, {96, 16}, {160, 16}, {224, 16}, {320, 64}, {640, 64}, {1216, 16}};
    std::mt19937 random(3);
    std::vector<Request> requests(count);
    for (Request& request : requests)
        request = kinds[random() % std::size(kinds)];
    return requests;
}

// The order the scene's objects are freed in: scattered, as a hash map of nodes frees them.
std::vector<std::size_t> FreeOrder(std::size_t count)
{
    std::vector<std::size_t> order(count);
    for (std::size_t k = 0; k < count; ++k)
        order[k] = k;
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    return order;
}

struct PoolHeap {
    static void* Make(const Request& r) { return ObjectPool::Allocate(r.bytes, r.alignment); }
    static void Free(void* p, const Request& r) { ObjectPool::Release(p, r.bytes, r.alignment); }
};

struct GeneralHeap {
    static void* Make(const Request& r)
    {
        return r.alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ ? ::operator new(r.bytes)
                                                               : ::operator new(r.bytes, std::align_val_t{r.alignment});
    }
    static void Free(void* p, const Request& r)
    {
        if (r.alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            ::operator delete(p, r.bytes);
        else
            ::operator delete(p, r.bytes, std::align_val_t{r.alignment});
    }
};

template <class Heap>
void RefillAfterMassFree(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::vector<Request> requests = SceneRequests(count);
    const std::vector<std::size_t> order = FreeOrder(count);
    std::vector<void*> live(count);
    for (std::size_t k = 0; k < count; ++k)
        live[k] = Heap::Make(requests[k]);
    for (auto _ : state) {
        for (std::size_t k : order)
            Heap::Free(live[k], requests[k]);
        for (std::size_t k = 0; k < count; ++k)
            live[k] = Heap::Make(requests[k]);
        benchmark::DoNotOptimize(live.data());
    }
    for (std::size_t k = 0; k < count; ++k)
        Heap::Free(live[k], requests[k]);
    state.SetItemsProcessed(static_cast<long long>(state.iterations() * count));
}

template <class Heap>
void MakeAndFreeOneBesideAScene(benchmark::State& state)
{
    const std::vector<Request> requests = SceneRequests(8000);
    std::vector<void*> live;
    for (const Request& r : requests)
        live.push_back(Heap::Make(r));
    const Request one{64, 16};
    for (auto _ : state) {
        void* p = Heap::Make(one);
        benchmark::DoNotOptimize(p);
        Heap::Free(p, one);
    }
    for (std::size_t k = 0; k < live.size(); ++k)
        Heap::Free(live[k], requests[k]);
}

void BM_PoolRefillAfterMassFree(benchmark::State& state)
{
    RefillAfterMassFree<PoolHeap>(state);
}
void BM_GeneralHeapRefillAfterMassFree(benchmark::State& state)
{
    RefillAfterMassFree<GeneralHeap>(state);
}
void BM_PoolMakeAndFreeOneBesideAScene(benchmark::State& state)
{
    MakeAndFreeOneBesideAScene<PoolHeap>(state);
}
void BM_GeneralHeapMakeAndFreeOneBesideAScene(benchmark::State& state)
{
    MakeAndFreeOneBesideAScene<GeneralHeap>(state);
}

} // namespace

BENCHMARK(BM_PoolRefillAfterMassFree)->Arg(8000)->Arg(64000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GeneralHeapRefillAfterMassFree)->Arg(8000)->Arg(64000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoolMakeAndFreeOneBesideAScene);
BENCHMARK(BM_GeneralHeapMakeAndFreeOneBesideAScene);

POSEWRIGHT_BENCHMARK_MAIN();

// Speed and heap traffic of the math types at the IK solver's Jacobian shapes.
#include "core/math/MathTypes.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

// Heap allocations are counted twice over: through a replaced global operator new (our
// own arrays) and, outside sanitizer builds, through malloc itself (Eigen's workspaces
// come from malloc, not from operator new).
namespace {
// Atomic because any thread may allocate, and relaxed because just the totals matter. Constant
// initialisation makes both counters ready before a static constructor can allocate.
std::atomic<long> newCalls{0};
// Stays 0 in sanitizer builds, where the malloc replacements below are left out.
std::atomic<long> mallocCalls{0};
} // namespace

// Where malloc is replaced as well, one call here raises both counters, so the two figures overlap
// and must not be added up.
void* operator new(std::size_t size)
{
    newCalls.fetch_add(1, std::memory_order_relaxed);
    // operator new has to return a non-null pointer even for size 0, while malloc(0) may return
    // null, so one byte is asked for.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    // Forwarding counts an array allocation once; another increment here would count it twice.
    return ::operator new(size);
}
// The deletes have to end in free, since the memory comes from malloc in the operator new above.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
// glibc's own entry points. The replacements forward to these because a call to malloc from inside
// malloc would recurse without end.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
// Nothing in here may allocate, as that would enter this function again. free is not replaced:
// glibc's free takes the blocks that __libc_malloc returns.
void* malloc(std::size_t size)
{
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size)
{
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size)
{
    // Counted even when the block can grow where it is, so the figure is of calls and not of new
    // blocks.
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}
#endif

namespace {

using TAVO::Math::MatMxN;

MatMxN RandomMatrix(uint32_t rows, uint32_t cols)
{
    // Seeded from the shape, so 60 x 12 gets seed 60012 and the same matrix in each run.
    std::mt19937 rng(rows * 1000 + cols);
    std::uniform_real_distribution<float> u(-1, 1);
    MatMxN m(rows, cols);
    for (uint64_t i = 0; i < m.ElementCount(); ++i)
        m.data[i] = u(rng);
    return m;
}

// Counts heap calls made while the timed loop runs, as averages per call.
class AllocationCounter {
public:
    // Create it after the setup and right before the loop: the members below take their starting
    // counts at this moment.
    explicit AllocationCounter(benchmark::State& state) : state_(state) {}
    ~AllocationCounter()
    {
        // Runs when the benchmark function returns, before the matrices declared ahead of it are
        // destroyed. kAvgIterations divides by the iteration count, so "call" means one pass of
        // the loop.
        state_.counters["new/call"] = benchmark::Counter(double(newCalls - new_), benchmark::Counter::kAvgIterations);
        state_.counters["malloc/call"] =
            benchmark::Counter(double(mallocCalls - malloc_), benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& state_;
    long new_ = newCalls;
    long malloc_ = mallocCalls;
};

void ShapeArgs(benchmark::internal::Benchmark* b)
{
    b->Args({60, 12})->Args({150, 24})->Args({450, 60})->Unit(benchmark::kMicrosecond);
}

void MatMxNPseudoInverse(benchmark::State& state)
{
    const MatMxN a = RandomMatrix(uint32_t(state.range(0)), uint32_t(state.range(1)));
    benchmark::DoNotOptimize(a.PseudoInverse()); // first call sizes this thread's workspace
    AllocationCounter count(state);
    for (auto _ : state) {
        // The result is made and destroyed inside the loop, so the heap calls it needs are counted
        // in each pass.
        MatMxN p = a.PseudoInverse();
        benchmark::DoNotOptimize(p.data);
    }
}
BENCHMARK(MatMxNPseudoInverse)->Apply(ShapeArgs);

void MatMxNSVD(benchmark::State& state)
{
    const MatMxN a = RandomMatrix(uint32_t(state.range(0)), uint32_t(state.range(1)));
    // Sized once outside the loop; for 60 x 12, U is 60 x 12 and S and V are 12 x 12.
    MatMxN U(a.rows, a.cols), S(a.cols, a.cols), V(a.cols, a.cols);
    // An untimed first call keeps one-time setup out of the counts.
    a.SVD(U, S, V);
    AllocationCounter count(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(a.SVD(U, S, V));
}
BENCHMARK(MatMxNSVD)->Apply(ShapeArgs);

// Worst case for the kept workspace: every call has another shape than the one before.
void MatMxNPseudoInverseAlternatingShapes(benchmark::State& state)
{
    const MatMxN a = RandomMatrix(uint32_t(state.range(0)), uint32_t(state.range(1)));
    // One more row is enough to change the shape, for example 61 x 12 beside 60 x 12.
    const MatMxN other = RandomMatrix(uint32_t(state.range(0)) + 1, uint32_t(state.range(1)));
    AllocationCounter count(state);
    for (auto _ : state) {
        MatMxN p = a.PseudoInverse();
        MatMxN q = other.PseudoInverse();
        benchmark::DoNotOptimize(p.data);
        benchmark::DoNotOptimize(q.data);
    }
    // Each pass does two inversions, so the item rate is per inversion while the time and the heap
    // counters are per pair.
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(MatMxNPseudoInverseAlternatingShapes)->Apply(ShapeArgs);

void MatMxNMultiplyInPlace(benchmark::State& state)
{
    // Jᵀ × J, the normal-equation product of a Jacobian.
    const MatMxN j = RandomMatrix(uint32_t(state.range(0)), uint32_t(state.range(1)));
    const MatMxN jt = j.Transpose();
    AllocationCounter count(state);
    for (auto _ : state) {
        // MultiplyInPlace overwrites p, so each pass needs a fresh copy of the transpose: 12 x 60
        // times 60 x 12 leaves 12 x 12, which could not be multiplied by j again. The copy is part
        // of the measured cost.
        MatMxN p = jt;
        p.MultiplyInPlace(j);
        benchmark::DoNotOptimize(p.data);
    }
}
BENCHMARK(MatMxNMultiplyInPlace)->Apply(ShapeArgs);

// The per-transform matrix work of an evaluation: local = S × R × T, world = local × parent.
void Mat4x4ComposeAndMultiply(benchmark::State& state)
{
    using namespace TAVO::Math;
    const Mat4x4 parent = Mat4x4::ComposeSRT(Vec3(1, 2, 3), Quaternion::FromEulerDegrees(5, 6, 7).ToMat4x4(), Vec3(1, 1, 1));
    Vec3 scale(1.5, 0.5, 2);
    const Quaternion rotation = Quaternion::FromEulerDegrees(10, 20, 30);
    for (auto _ : state) {
        // Makes the compiler assume that scale may have changed, so it cannot compute the product
        // once and move it out of the loop. For this scale must not be const.
        benchmark::DoNotOptimize(scale);
        const Mat4x4 world = Mat4x4::ComposeSRT(scale, rotation.ToMat4x4(), Vec3(1, 2, 3)).Multiply(parent);
        benchmark::DoNotOptimize(world.m[0]);
    }
}
BENCHMARK(Mat4x4ComposeAndMultiply);

void Mat4x4InverseAndDecomposeRows(benchmark::State& state)
{
    using namespace TAVO::Math;
    Mat4x4 m = Mat4x4::ComposeSRT(Vec3(1.5, 0.5, 2), Quaternion::FromEulerDegrees(10, 20, 30).ToMat4x4(), Vec3(1, 2, 3));
    for (auto _ : state) {
        // The same barrier on the input, without which the inverse of an unchanging matrix could
        // be worked out ahead of the loop.
        benchmark::DoNotOptimize(m.m[0]);
        Quaternion q;
        Vec3 scale, translation;
        m.Inverse().DecomposeRows(q, scale, translation);
        benchmark::DoNotOptimize(q.w);
    }
}
BENCHMARK(Mat4x4InverseAndDecomposeRows);

} // namespace

POSEWRIGHT_BENCHMARK_MAIN();

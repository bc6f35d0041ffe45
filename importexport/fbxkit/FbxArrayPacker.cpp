#include "importexport/fbxkit/FbxArrayPacker.h"

#include "core/tasks/SpinWait.h"
#include "core/tasks/TaskPool.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace TAVO::FbxKit {

namespace {

static_assert(std::endian::native == std::endian::little, "arrays are stored as their values lie in memory");

enum class JobKind { Plain, Whole, Piece };

// Values [first, first + count) of one array, stored plain, compressed whole, or as one piece.
struct Job {
    std::size_t array = 0;
    std::size_t first = 0;
    std::size_t count = 0;
    std::size_t bytes = 0; // plain bytes
    JobKind kind = JobKind::Plain;
    bool last = false; // the array's last piece
};

struct JobResult {
    std::string bytes;
    std::uint32_t adler = 1; // of the plain bytes, pieces only
    bool compressed = false; // whole arrays: false where packing would not have made them smaller
    std::string error;
};

// What one task of the pool packs with; one task uses a lane at a time.
struct Lane {
    Lane() = default;
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;
    ~Lane()
    {
        if (whole)
            libdeflate_free_compressor(whole);
        if (streamReady)
            deflateEnd(&stream);
    }

    libdeflate_compressor* whole = nullptr;
    z_stream stream{}; // raw deflate for pieces; never moved once initialised
    bool streamReady = false;
    std::string buffer; // converted values
    std::string packed; // room for packed bytes; each result takes only what it filled
};

// Lanes outlive the packings that use them: a lane's compressor states alone take about half a
// MiB, and making them anew for every task of every packing (several packings an export, one task
// per pool thread each) cost a first export more than its packing did. At most one lane per thread
// that may pack at once is kept; each stays as large as the largest job it packed (under
// PiecesFrom bytes and its packed bound).
class LaneCache {
public:
    std::unique_ptr<Lane> Take()
    {
        std::lock_guard lock(Mutex);
        if (Free.empty())
            return std::make_unique<Lane>();
        std::unique_ptr<Lane> lane = std::move(Free.back());
        Free.pop_back();
        return lane;
    }

    void Give(std::unique_ptr<Lane> lane)
    {
        std::lock_guard lock(Mutex);
        if (Free.size() < static_cast<std::size_t>(Tasks::TaskPool::Instance().ThreadCount()) + 1)
            Free.push_back(std::move(lane));
    }

private:
    std::mutex Mutex;
    std::vector<std::unique_ptr<Lane>> Free;
};

// A lane of the process's cache for as long as it lives. The cache is never destroyed, so that a
// pool thread still packing while the program ends has somewhere to give its lane back.
struct CachedLane {
    CachedLane() : lane(Cache().Take()) {}
    ~CachedLane() { Cache().Give(std::move(lane)); }
    CachedLane(const CachedLane&) = delete;
    CachedLane& operator=(const CachedLane&) = delete;
    Lane& operator*() const { return *lane; }

    static LaneCache& Cache()
    {
        static LaneCache* const cache = new LaneCache;
        return *cache;
    }

    std::unique_ptr<Lane> lane;
};

std::size_t ValueBytes(char type)
{
    switch (type) {
    case 'b': return 1;
    case 'i':
    case 'f': return 4;
    default: return 8;
    }
}

template <class T, class Source>
const char* Converted(const Source* values, std::size_t first, std::size_t count, const std::string& name,
                      std::string& buffer, std::string& error)
{
    buffer.resize(count * sizeof(T));
    T* out = reinterpret_cast<T*>(buffer.data());
    for (std::size_t i = 0; i < count; ++i) {
        const Source value = values[first + i];
        if constexpr (std::is_integral_v<T>) {
            if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) {
                error = "the value " + std::to_string(value) + " of '" + name + "' does not fit its type";
                return nullptr;
            }
        }
        out[i] = static_cast<T>(value);
    }
    return buffer.data();
}

// The plain bytes of the job's values: the array's own memory where its values are held in their
// stored type, else converted into buffer. Null, with error set, for a value outside the type.
const char* PlainBytes(const ArrayToPack& array, const Job& job, std::string& buffer, std::string& error)
{
    const std::string& name = array.recordName;
    if (job.count == 0)
        return "";
    switch (array.type) {
    case 'b': return Converted<std::uint8_t>(array.integers, job.first, job.count, name, buffer, error);
    case 'i': return Converted<std::int32_t>(array.integers, job.first, job.count, name, buffer, error);
    case 'l': return reinterpret_cast<const char*>(array.integers + job.first);
    case 'f': return Converted<float>(array.numbers, job.first, job.count, name, buffer, error);
    default: return reinterpret_cast<const char*>(array.numbers + job.first);
    }
}

// One piece as raw deflate data; every piece but the last ends on a full flush, byte-aligned and
// without a final block, so that the next piece follows it in the same stream.
bool DeflatePiece(Lane& lane, const char* plain, std::size_t size, bool last, std::string& out)
{
    z_stream& stream = lane.stream;
    if (!lane.streamReady) {
        if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        lane.streamReady = true;
    } else if (deflateReset(&stream) != Z_OK) {
        return false;
    }
    // The bound covers a finished stream; the flush marker fits in the margin.
    std::string& packed = lane.packed;
    packed.resize(std::max(packed.size(), static_cast<std::size_t>(deflateBound(&stream, static_cast<uLong>(size))) + 16));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain));
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    const int result = deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
    const bool done = last ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0;
    out.assign(packed.data(), stream.total_out);
    return done;
}

void RunJob(const ArrayToPack& array, const Job& job, Lane& lane, JobResult& result)
{
    const char* plain = PlainBytes(array, job, lane.buffer, result.error);
    if (!plain)
        return;
    const auto cannot = [&] { return "the array of '" + array.recordName + "' could not be packed"; };
    switch (job.kind) {
    case JobKind::Plain: result.bytes.assign(plain, job.bytes); return;
    case JobKind::Whole: {
        if (!lane.whole && !(lane.whole = libdeflate_alloc_compressor(1))) {
            result.error = cannot();
            return;
        }
        lane.packed.resize(std::max(lane.packed.size(), libdeflate_zlib_compress_bound(lane.whole, job.bytes)));
        const std::size_t packed = libdeflate_zlib_compress(lane.whole, plain, job.bytes, lane.packed.data(), lane.packed.size());
        if (packed == 0) {
            result.error = cannot();
        } else if (packed >= job.bytes) {
            result.bytes.assign(plain, job.bytes);
        } else {
            result.compressed = true;
            result.bytes.assign(lane.packed.data(), packed);
        }
        return;
    }
    case JobKind::Piece:
        result.adler = libdeflate_adler32(1, plain, job.bytes);
        if (!DeflatePiece(lane, plain, job.bytes, job.last, result.bytes))
            result.error = cannot();
        return;
    }
}

} // namespace

ArrayToPack ArrayToPack::Of(const std::string& recordName, const FbxProperty& array)
{
    ArrayToPack view;
    view.recordName = recordName;
    view.type = array.type;
    if (array.type == 'b' || array.type == 'i' || array.type == 'l') {
        view.integers = array.integers.data();
        view.count = array.integers.size();
    } else {
        view.numbers = array.numbers.data();
        view.count = array.numbers.size();
    }
    return view;
}

std::size_t PackedArray::StoredBytes() const
{
    return std::accumulate(parts.begin(), parts.end(), std::size_t(0), [](std::size_t sum, const std::string& part) { return sum + part.size(); });
}

namespace {

// The jobs of a set of arrays and their results. Any number of threads take the jobs, largest
// first, one at a time; whoever comes when none is left takes nothing. Once every job is
// finished, Assemble gives the packed arrays.
//
// A job's result counts once: the first copy of it finished is kept. A thread held off its core in
// the middle of a job (for milliseconds, on a loaded machine) would otherwise hold up whoever waits
// for the plan, so WorkAndWait packs a job that is overdue once more itself rather than wait. The
// values therefore must stay until every thread that took a job is done, not only until
// WorkAndWait returns.
struct PackPlan {
    explicit PackPlan(std::vector<ArrayToPack> toPack);
    ~PackPlan();
    PackPlan(const PackPlan&) = delete;
    PackPlan& operator=(const PackPlan&) = delete;

    // Runs jobs on this thread, with its own lane, until none is left to take.
    void Work();
    bool Finished() const { return finished.load(std::memory_order_acquire) == order.size(); }
    // Takes the jobs still left; then, for jobs other threads took, waits a moment and packs any
    // still unfinished here too, until every job has its result.
    void WorkAndWait();
    // Once every job has its result: the arrays packed, in the order given; rethrows what a job threw.
    std::vector<PackedArray> Assemble();

    std::vector<ArrayToPack> arrays;
    std::vector<PackedArray> packed;
    std::vector<Job> jobs;
    std::vector<std::size_t> firstJob;
    // An array with the same type and values as an earlier one packed whole (every curve of a bake
    // has the same key times) takes that one's packed bytes instead of being packed again.
    std::vector<std::size_t> sameAs;
    std::vector<std::size_t> order; // largest first, so that the last jobs to start are short ones
    // Each job's result, set once by whoever finished the job first; owned by the plan.
    std::unique_ptr<std::atomic<JobResult*>[]> results;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::mutex failedMutex;
    std::exception_ptr failed;

private:
    void TakeJobs(Lane& lane, bool mayStall);
    // Runs job j into a result of its own and keeps it, unless another copy finished first.
    void RunAndKeep(std::size_t j, Lane& lane, bool mayStall);
};

std::atomic<int> StallsForTesting{0};
std::atomic<int> StallMsForTesting{0};

PackPlan::PackPlan(std::vector<ArrayToPack> toPack)
    : arrays(std::move(toPack)), packed(arrays.size()), firstJob(arrays.size() + 1, 0), sameAs(arrays.size(), arrays.size())
{
    std::unordered_multimap<std::size_t, std::size_t> packedWhole;
    const auto valueBytes = [](const ArrayToPack& array) {
        const void* values = array.Values();
        return std::string_view(static_cast<const char*>(values ? values : ""), values ? array.count * 8 : 0);
    };
    // Arrays are told apart by their type, length and a few values spread over them; only those
    // alike in these are compared in full (hashing every value of every array cost more than the
    // packing of the small ones).
    const auto sketch = [](const ArrayToPack& array, std::string_view values) {
        std::size_t key = std::hash<std::size_t>{}(array.count) ^ static_cast<std::size_t>(array.type);
        constexpr std::size_t Samples = 16;
        const std::size_t values8 = values.size() / 8;
        for (std::size_t k = 0; k < Samples && values8 > 0; ++k) {
            std::uint64_t value = 0;
            std::memcpy(&value, values.data() + 8 * (k * (values8 - 1) / (Samples - 1)), 8);
            key = (key ^ std::hash<std::uint64_t>{}(value)) * 0x100000001b3ull;
        }
        return key;
    };
    for (std::size_t a = 0; a < arrays.size(); ++a) {
        firstJob[a] = jobs.size();
        const std::size_t count = arrays[a].count;
        const std::size_t size = ValueBytes(arrays[a].type);
        if (count > std::numeric_limits<std::uint32_t>::max() / size) {
            packed[a].error = "the file would be larger than 4 GiB";
            continue;
        }
        packed[a].count = static_cast<std::uint32_t>(count);
        const std::size_t bytes = count * size;
        if (bytes >= CompressFrom && bytes < PiecesFrom) {
            const std::string_view values = valueBytes(arrays[a]);
            const std::size_t key = sketch(arrays[a], values);
            const auto [from, to] = packedWhole.equal_range(key);
            for (auto it = from; it != to && sameAs[a] == arrays.size(); ++it) {
                const ArrayToPack& earlier = arrays[it->second];
                if (earlier.type == arrays[a].type && earlier.count == count && valueBytes(earlier) == values)
                    sameAs[a] = it->second;
            }
            if (sameAs[a] != arrays.size())
                continue;
            packedWhole.emplace(key, a);
        }
        if (bytes < PiecesFrom) {
            jobs.push_back({a, 0, count, bytes, bytes < CompressFrom ? JobKind::Plain : JobKind::Whole, true});
            continue;
        }
        const std::size_t perPiece = PieceBytes / size;
        for (std::size_t first = 0; first < count; first += perPiece) {
            const std::size_t n = std::min(perPiece, count - first);
            jobs.push_back({a, first, n, n * size, JobKind::Piece, first + n == count});
        }
    }
    firstJob[arrays.size()] = jobs.size();

    order.resize(jobs.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return jobs[x].bytes > jobs[y].bytes; });
    results = std::make_unique<std::atomic<JobResult*>[]>(jobs.size());
    for (std::size_t j = 0; j < jobs.size(); ++j)
        results[j].store(nullptr, std::memory_order_relaxed);
}

PackPlan::~PackPlan()
{
    for (std::size_t j = 0; j < jobs.size(); ++j)
        delete results[j].load(std::memory_order_acquire);
}

void PackPlan::RunAndKeep(std::size_t j, Lane& lane, bool mayStall)
{
    if (mayStall && StallsForTesting.load() > 0 && StallsForTesting.fetch_sub(1) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(StallMsForTesting.load()));
    auto result = std::make_unique<JobResult>();
    try {
        RunJob(arrays[jobs[j].array], jobs[j], lane, *result);
    } catch (...) {
        std::lock_guard lock(failedMutex);
        if (!failed)
            failed = std::current_exception();
    }
    JobResult* none = nullptr;
    if (!results[j].compare_exchange_strong(none, result.get(), std::memory_order_acq_rel))
        return; // another copy finished first
    result.release();
    finished.fetch_add(1, std::memory_order_acq_rel);
}

void PackPlan::Work()
{
    const CachedLane lane;
    TakeJobs(*lane, true);
}

void PackPlan::TakeJobs(Lane& lane, bool mayStall)
{
    for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < order.size(); i = next.fetch_add(1, std::memory_order_relaxed))
        RunAndKeep(order[i], lane, mayStall);
}

void PackPlan::WorkAndWait()
{
    const CachedLane cached;
    Lane& lane = *cached;
    TakeJobs(lane, false);
    // The jobs other threads still run are the last taken, and short: most finish within a spin.
    if (Tasks::detail::SpinUntil([this] { return Finished(); }))
        return;
    // One overdue job at a time, the earliest taken first: while this thread packs one, the
    // threads that are running go on finishing theirs.
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (!results[order[i]].load(std::memory_order_acquire))
            RunAndKeep(order[i], lane, false);
    }
}

std::vector<PackedArray> PackPlan::Assemble()
{
    {
        std::lock_guard lock(failedMutex);
        if (failed)
            std::rethrow_exception(failed);
    }
    for (std::size_t a = 0; a < arrays.size(); ++a) {
        PackedArray& out = packed[a];
        const std::size_t begin = firstJob[a];
        const std::size_t end = firstJob[a + 1];
        if (begin == end)
            continue;
        for (std::size_t j = begin; j < end && out.error.empty(); ++j)
            out.error = std::move(results[j].load(std::memory_order_acquire)->error);
        if (!out.error.empty())
            continue;
        if (jobs[begin].kind != JobKind::Piece) {
            JobResult& result = *results[begin].load(std::memory_order_acquire);
            out.compressed = result.compressed;
            out.parts.push_back(std::move(result.bytes));
            continue;
        }
        out.compressed = true;
        out.parts.reserve(end - begin + 2);
        out.parts.emplace_back("\x78\x01", 2); // deflate, 32 KiB window, fastest level
        uLong adler = 1;
        for (std::size_t j = begin; j < end; ++j) {
            JobResult& result = *results[j].load(std::memory_order_acquire);
            adler = adler32_combine(adler, result.adler, static_cast<z_off_t>(jobs[j].bytes));
            out.parts.push_back(std::move(result.bytes));
        }
        std::string checksum(4, '\0');
        for (int k = 0; k < 4; ++k)
            checksum[static_cast<std::size_t>(k)] = static_cast<char>((adler >> (24 - 8 * k)) & 0xff);
        out.parts.push_back(std::move(checksum));
    }
    for (std::size_t a = 0; a < arrays.size(); ++a) {
        const std::size_t earlier = sameAs[a];
        if (earlier == arrays.size())
            continue;
        if (packed[earlier].error.empty()) {
            packed[a] = packed[earlier];
            continue;
        }
        // The earlier one failed: this one is packed on its own, so that its error names it.
        const std::size_t bytes = arrays[a].count * ValueBytes(arrays[a].type);
        JobResult result;
        Lane lane;
        RunJob(arrays[a], {a, 0, arrays[a].count, bytes, JobKind::Whole, true}, lane, result);
        packed[a].error = std::move(result.error);
        if (packed[a].error.empty()) {
            packed[a].compressed = result.compressed;
            packed[a].parts.push_back(std::move(result.bytes));
        }
    }
    return std::move(packed);
}

} // namespace

std::vector<PackedArray> PackArrays(const std::vector<ArrayToPack>& arrays)
{
    PackPlan plan(arrays);
    Tasks::TaskPool& pool = Tasks::TaskPool::Instance();
    pool.ForEachIndex(std::min(pool.ThreadCount(), static_cast<int>(plan.order.size())), [&](int, int) { plan.Work(); });
    return plan.Assemble();
}

struct ArraysPackedAhead::Run {
    std::shared_ptr<PackPlan> plan;
    std::vector<PackedArray> packed;
    std::vector<Tasks::TaskHandle<void>> tasks; // pool threads taking the plan's jobs
    bool joined = false;
    std::shared_ptr<const void> owner; // of values the plan reads; released only after its tasks
};

ArraysPackedAhead::ArraysPackedAhead() = default;

ArraysPackedAhead::~ArraysPackedAhead()
{
    Wait();
}

void ArraysPackedAhead::Wait() noexcept
{
    std::lock_guard lock(Mutex);
    for (const auto& run : Runs) {
        for (auto& task : run->tasks) {
            try {
                if (task.valid())
                    task.get();
            } catch (...) {
            }
        }
    }
}

void ArraysPackedAhead::Start(std::vector<ArrayToPack> arrays, std::shared_ptr<const void> owner)
{
    if (arrays.empty())
        return;
    auto run = std::make_unique<Run>();
    run->owner = std::move(owner);
    run->plan = std::make_shared<PackPlan>(std::move(arrays));
    // Pool threads take the jobs as they come free; Join takes whatever is left, so the writer
    // never waits for a pool thread that has not started yet. Queued tasks rather than a batch: a
    // thread that waits for something else (the export for its conversions) helps with batches,
    // and in this one it would pack until no job is left instead of going on.
    Tasks::TaskPool& pool = Tasks::TaskPool::Instance();
    const int workers = std::min(pool.ThreadCount(), static_cast<int>(run->plan->order.size()));
    for (int w = 0; w < workers; ++w)
        run->tasks.push_back(pool.Submit([plan = run->plan] { plan->Work(); }));
    std::lock_guard lock(Mutex);
    for (std::size_t a = 0; a < run->plan->arrays.size(); ++a) {
        if (const void* values = run->plan->arrays[a].Values())
            ByValues.emplace(values, std::pair{run.get(), a});
    }
    Runs.push_back(std::move(run));
}

void ArraysPackedAhead::StallPackingThreadsForTesting(int jobs, int eachMs)
{
    StallMsForTesting.store(eachMs);
    StallsForTesting.store(jobs);
}

bool ArraysPackedAhead::Has(const ArrayToPack& array) const
{
    std::lock_guard lock(Mutex);
    return HasLocked(array);
}

bool ArraysPackedAhead::HasLocked(const ArrayToPack& array) const
{
    const auto found = array.Values() ? ByValues.find(array.Values()) : ByValues.end();
    if (found == ByValues.end())
        return false;
    const ArrayToPack& ahead = found->second.first->plan->arrays[found->second.second];
    return ahead.type == array.type && ahead.count == array.count;
}

void ArraysPackedAhead::Join()
{
    std::lock_guard lock(Mutex);
    std::exception_ptr failed;
    for (const auto& run : Runs) {
        if (!run->plan)
            continue;
        try {
            run->plan->WorkAndWait();
            run->packed = run->plan->Assemble();
        } catch (...) {
            if (!failed)
                failed = std::current_exception();
            run->packed.clear();
        }
        run->joined = true;
    }
    if (failed)
        std::rethrow_exception(failed);
}

bool ArraysPackedAhead::Take(const ArrayToPack& array, PackedArray& packed)
{
    std::lock_guard lock(Mutex);
    if (!HasLocked(array))
        return false;
    const auto found = ByValues.find(array.Values());
    Run& run = *found->second.first;
    const std::size_t at = found->second.second;
    ByValues.erase(found);
    if (!run.joined || at >= run.packed.size())
        return false;
    packed = std::move(run.packed[at]);
    return true;
}

} // namespace TAVO::FbxKit

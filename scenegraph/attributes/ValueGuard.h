#pragma once
// ValueGuard: the lock of one attribute's value, which is also a sequence count, so that a reader
// of a small value can copy it without writing anything (a sequence lock).
//
// The count is odd while the guard is held and grows by two with every hold. A writer holds the
// guard and stores the value with Publish; a reader copies the value with TryRead and keeps the
// copy only when the count was even and unchanged around it. Both copy word by word with atomic
// accesses, so a torn copy is never used and a race detector sees no data race.
//
// Evaluation reads attributes on every step, and a mutex costs two atomic read-modify-writes per
// read even when nobody else wants it; a clean read through TryRead costs plain loads.
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace TAVO::SG {

// Values a reader may copy without the guard: anything trivially copyable whose size is a whole
// number of its alignment's words (every small value type of the attributes).
template <class T>
inline constexpr bool IsSequenceReadable =
    std::is_trivially_copyable_v<T> && sizeof(T) % (alignof(T) < 8 ? alignof(T) : 8) == 0;

namespace detail {
template <std::size_t Bytes>
struct GuardWord;
// The words may alias the value's own type.
template <>
struct GuardWord<1> {
    using type [[gnu::may_alias]] = std::uint8_t;
};
template <>
struct GuardWord<2> {
    using type [[gnu::may_alias]] = std::uint16_t;
};
template <>
struct GuardWord<4> {
    using type [[gnu::may_alias]] = std::uint32_t;
};
template <>
struct GuardWord<8> {
    using type [[gnu::may_alias]] = std::uint64_t;
};
template <class T>
using GuardWordOf = typename GuardWord<(alignof(T) < 8 ? alignof(T) : 8)>::type;
} // namespace detail

class ValueGuard {
public:
    // BasicLockable, for std::unique_lock and std::lock_guard. The guard is held only for a copy or
    // an evaluation, so a waiter spins briefly and then yields its time slice.
    void lock() noexcept
    {
        for (unsigned attempt = 0;; ++attempt) {
            std::uint32_t count = Sequence.load(std::memory_order_relaxed);
            if ((count & 1u) == 0 &&
                Sequence.compare_exchange_weak(count, count + 1, std::memory_order_acquire, std::memory_order_relaxed))
                return;
            if (attempt < 64)
                Pause();
            else
                std::this_thread::yield();
        }
    }
    bool try_lock() noexcept
    {
        std::uint32_t count = Sequence.load(std::memory_order_relaxed);
        return (count & 1u) == 0 &&
               Sequence.compare_exchange_strong(count, count + 1, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void unlock() noexcept { Sequence.store(Sequence.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    // A copy of `source` made while no writer held the guard, or nothing when one did (the caller
    // then takes the guard). The loads acquire, so the second look at the count comes after them.
    template <class T>
        requires IsSequenceReadable<T>
    std::optional<T> TryRead(const T& source) const noexcept
    {
        using Word = detail::GuardWordOf<T>;
        constexpr std::size_t Words = sizeof(T) / sizeof(Word);
        const std::uint32_t before = Sequence.load(std::memory_order_acquire);
        if ((before & 1u) != 0)
            return std::nullopt;
        struct alignas(T) WordCopy {
            Word w[Words];
        } copy;
        const Word* from = reinterpret_cast<const Word*>(&source);
        // Unrolled: the compiler keeps a loop of atomic loads as it is written.
#pragma GCC unroll 16
        for (std::size_t i = 0; i < Words; ++i)
            copy.w[i] = __atomic_load_n(from + i, __ATOMIC_ACQUIRE);
        if (Sequence.load(std::memory_order_relaxed) != before)
            return std::nullopt;
        // Made from the words directly: a default-constructed value would be filled first.
        return std::optional<T>(std::in_place, std::bit_cast<T>(copy));
    }

    // The same copy made into `target` itself, without an intermediate: true when it holds a value
    // no writer overlapped. On false `target` holds a torn copy, which the caller must overwrite
    // (it then takes the guard and copies again); `target` must not be read by anyone meanwhile.
    template <class T>
        requires IsSequenceReadable<T>
    bool TryReadInto(const T& source, T& target) const noexcept
    {
        using Word = detail::GuardWordOf<T>;
        constexpr std::size_t Words = sizeof(T) / sizeof(Word);
        const std::uint32_t before = Sequence.load(std::memory_order_acquire);
        if ((before & 1u) != 0)
            return false;
        const Word* from = reinterpret_cast<const Word*>(&source);
        Word* to = reinterpret_cast<Word*>(&target);
#pragma GCC unroll 16
        for (std::size_t i = 0; i < Words; ++i)
            to[i] = __atomic_load_n(from + i, __ATOMIC_ACQUIRE);
        return Sequence.load(std::memory_order_relaxed) == before;
    }

    // Whether `test` (which reads only atomically: flags, versions) answered true while no writer
    // held the guard around it, so that what it read belongs to one state between two holds. A
    // check that a lock would give, without the two read-modify-writes of taking and leaving it.
    template <class Test>
    bool TestUnheld(Test&& test) const noexcept
    {
        const std::uint32_t before = Sequence.load(std::memory_order_acquire);
        if ((before & 1u) != 0 || !test())
            return false;
        // The test's loads come before the second look at the count.
        std::atomic_thread_fence(std::memory_order_acquire);
        return Sequence.load(std::memory_order_relaxed) == before;
    }

    // Stores `value` into `target`; the caller holds the guard. Release stores, so that a reader
    // whose load sees one of them also sees the count this hold made odd.
    template <class T>
        requires IsSequenceReadable<T>
    static void Publish(T& target, const T& value) noexcept
    {
        using Word = detail::GuardWordOf<T>;
        constexpr std::size_t Words = sizeof(T) / sizeof(Word);
        alignas(T) Word copy[Words];
        __builtin_memcpy(copy, static_cast<const void*>(&value), sizeof(T));
        Word* to = reinterpret_cast<Word*>(&target);
#pragma GCC unroll 16
        for (std::size_t i = 0; i < Words; ++i)
            __atomic_store_n(to + i, copy[i], __ATOMIC_RELEASE);
    }

private:
    static void Pause() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    std::atomic<std::uint32_t> Sequence{0};
};

} // namespace TAVO::SG

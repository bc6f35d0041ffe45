#pragma once
// Rounds of independent items, run as this lockstep loop runs them but without its waits:
//     for k = 1 … maxRounds: every item takes round k; stop after the first round that left every
//     item settled.
// An item goes on to round k + 1 as soon as it is known that the loop does not stop after k: it, or
// another item, was unsettled by round k. An item settled by round k while that is not known yet is
// set aside, and its thread takes another item; it is taken up again once some item reports round k
// unsettled, and it never runs past the round the loop stops after. So every item takes exactly the
// rounds the loop gives it, in the same order, while a thread waits only when no item is left that
// it may run (at the end, for the last items' rounds).
//
// The caller runs Work(lane, round, finish) on up to lanes threads at once (each lane on one
// thread at a time; a lane may run Work again after it returned), then reads Rounds().
// round(item, k, lane) runs round k (from 1) of item and answers whether the item is settled by
// it; items must not read what another item's round writes. A thread takes items never taken
// first, then set-aside ones, its own before others' (their data is still in its caches), the
// least advanced first. Once the loop is over, finish(item, lane) runs once for every item, on
// the threads still in Work (each first finishes the items it ran last). When a round or a
// finish throws, no item starts another round or finish and RethrowFirstError rethrows it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace TAVO::IKSolver {

class IndependentRounds {
public:
    IndependentRounds(int count, int maxRounds);

    template <class Round, class Finish>
    void Work(int lane, Round&& round, Finish&& finish)
    {
        int item = 0;
        int done = 0; // rounds item has taken
        while (Next(lane, item, done)) {
            try {
                lastLane_[static_cast<size_t>(item)] = lane;
                for (;;) {
                    if (Over() || done == maxRounds_ || (done > 0 && !GoesOnAfter(done) && SetAside(lane, item, done)))
                        break;
                    const bool settled = round(item, done + 1, lane);
                    Finished(++done, settled);
                }
            } catch (...) {
                Fail(std::current_exception());
                return;
            }
        }
        try {
            for (const bool own : {true, false})
                for (int i = 0; i < count_ && !failed_.load(std::memory_order_acquire); ++i)
                    if ((!own || lastLane_[static_cast<size_t>(i)] == lane) && ClaimFinish(i))
                        finish(i, lane);
        } catch (...) {
            Fail(std::current_exception());
        }
    }
    template <class Round>
    void Work(int lane, Round&& round)
    {
        Work(lane, std::forward<Round>(round), [](int, int) {});
    }

    // The number of rounds the loop took, once every Work has returned.
    int Rounds() const { return last_.load(std::memory_order_acquire); }
    void RethrowFirstError();

private:
    struct AsideItem {
        int item;
        int done;
        int lane;
    };
    bool Over() const { return last_.load(std::memory_order_acquire) >= 0 || failed_.load(std::memory_order_acquire); }
    // Whether some item was unsettled by round k (so the loop takes round k + 1).
    bool GoesOnAfter(int k) const { return unsettled_[static_cast<size_t>(k)].load(std::memory_order_acquire) != 0; }
    // Sets item aside after round done, unless the loop is known to go on after all (false).
    bool SetAside(int lane, int item, int done);
    // Counts round done of an item and whether it left the item settled.
    void Finished(int done, bool settled);
    // The next item for lane and the rounds it has taken; false once the loop is over.
    bool Next(int lane, int& item, int& done);
    bool TakeAside(int lane, int& item, int& done);
    bool ClaimFinish(int item)
    {
        std::atomic<char>& claimed = finishClaimed_[static_cast<size_t>(item)];
        return claimed.load(std::memory_order_relaxed) == 0 && claimed.exchange(1, std::memory_order_acq_rel) == 0;
    }
    void Fail(std::exception_ptr error);
    // Wakes the threads waiting in Next.
    void Signal();

    const int count_;
    const int maxRounds_;
    std::atomic<int> nextFresh_{0};
    // Per round k (index k, from 1): whether an item was unsettled by it, and how many items took it.
    std::unique_ptr<std::atomic<char>[]> unsettled_;
    std::unique_ptr<std::atomic<int>[]> finished_;
    // Per item: the lane that took it up last (written before its rounds, read once the loop is
    // over), and whether a thread has claimed its finish.
    std::unique_ptr<int[]> lastLane_;
    std::unique_ptr<std::atomic<char>[]> finishClaimed_;
    std::atomic<int> last_{-1}; // the round the loop stopped after, once known
    std::atomic<bool> failed_{false};
    std::exception_ptr error_;
    std::mutex mutex_; // guards aside_, error_ and sleepers_; signals_ changes under it
    std::vector<AsideItem> aside_;
    std::atomic<std::uint32_t> signals_{0};
    int sleepers_ = 0;
    std::condition_variable awake_;
};

} // namespace TAVO::IKSolver

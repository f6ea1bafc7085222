/*
 * Counts arrivals under mutex_; the last one of a round resets the count and raises round_, which
 * frees sleepers and spinners alike.
 */
#include "support/thread_barrier.h"

namespace win32_reg::test {

bool ThreadBarrier::Arrive(uint64_t& round) {
    round = round_.load();
    if (++arrived_ != count_) {
        return false;
    }
    arrived_ = 0;
    round_.store(round + 1);
    released_.notify_all();
    return true;
}

void ThreadBarrier::ArriveAndWait() {
    std::unique_lock lock(mutex_);
    uint64_t round = 0;
    if (!Arrive(round)) {
        // Comparing round numbers lets a late waker leave even when the next round is already
        // counting.
        released_.wait(lock, [&] { return round_.load() != round; });
    }
}

void ThreadBarrier::ArriveAndSpin() {
    uint64_t round = 0;
    {
        const std::lock_guard lock(mutex_);
        if (Arrive(round)) {
            return;
        }
    }
    while (round_.load(std::memory_order_acquire) == round) {
        __builtin_ia32_pause();
    }
}

}  // namespace win32_reg::test

// A barrier for test threads: each arrival returns once `count` threads have arrived in the
// same round; it can be used round after round. (std::barrier of the toolchain's library
// loses a wake-up now and then under Wine and leaves a thread waiting for good.)
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace win32_reg::test {

class ThreadBarrier {
  public:
    explicit ThreadBarrier(int count) : count_(count) {}
    ThreadBarrier(const ThreadBarrier&) = delete;
    ThreadBarrier& operator=(const ThreadBarrier&) = delete;

    // The waiters sleep until the last one arrives.
    void ArriveAndWait();
    // The waiters spin instead, so that all of them leave within moments of the last one's
    // arrival: for threads that are to make their next call at the same time.
    void ArriveAndSpin();

  private:
    // Counts the arrival; true for the last one of the round, which starts the next round.
    bool Arrive(uint64_t& round);

    std::mutex mutex_;
    std::condition_variable released_;
    const int count_;
    int arrived_ = 0;
    std::atomic<uint64_t> round_{0};
};

}  // namespace win32_reg::test

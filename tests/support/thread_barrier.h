// A barrier for test threads: each ArriveAndWait returns once `count` threads have arrived in
// the same round; it can be used round after round. (std::barrier of the toolchain's library
// loses a wake-up now and then under Wine and leaves a thread waiting for good.)
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace win32_reg::test {

class ThreadBarrier {
  public:
    explicit ThreadBarrier(int count) : count_(count) {}
    ThreadBarrier(const ThreadBarrier&) = delete;
    ThreadBarrier& operator=(const ThreadBarrier&) = delete;

    void ArriveAndWait();

  private:
    std::mutex mutex_;
    std::condition_variable released_;
    const int count_;
    int arrived_ = 0;
    uint64_t round_ = 0;
};

}  // namespace win32_reg::test

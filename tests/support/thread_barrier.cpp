#include "support/thread_barrier.h"

namespace win32_reg::test {

void ThreadBarrier::ArriveAndWait() {
    std::unique_lock lock(mutex_);
    const uint64_t round = round_;
    if (++arrived_ == count_) {
        arrived_ = 0;
        ++round_;
        released_.notify_all();
        return;
    }
    released_.wait(lock, [&] { return round_ != round; });
}

}  // namespace win32_reg::test

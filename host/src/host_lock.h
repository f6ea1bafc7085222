// The lock of every host of the process. The object table is process-wide and the table
// functions receive nothing but pointers, so one lock serves all hosts: every table function
// and every Host operation holds it while it works. Module functions that a host operation
// runs (entry point, lifecycle, property accessors) run under it too and may call back in:
// the lock is recursive. Method calls (Host::Call) do not take it.
#pragma once

#include <mutex>

namespace tessel {

std::recursive_mutex& HostMutex();

class HostLock {
  public:
    HostLock() : guard_(HostMutex()) {}
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;

  private:
    std::lock_guard<std::recursive_mutex> guard_;
};

}  // namespace tessel

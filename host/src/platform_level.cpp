// GetPlatformLevel, imported by plug-ins from the system exporter.
#include <atomic>

#include "table_functions.h"
#include "host_lock.h"

namespace tessel {
namespace {

std::atomic<uint32_t>& ProcessPlatformLevel() {
    static std::atomic<uint32_t> level{4};
    return level;
}

}  // namespace

uint32_t GetPlatformLevel() noexcept {
    const HostLock lock;
    return ProcessPlatformLevel().load();
}

void SetProcessPlatformLevel(uint32_t level) {
    const HostLock lock;
    ProcessPlatformLevel().store(level);
}

}  // namespace tessel

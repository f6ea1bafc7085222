// GetPlatformLevel, imported by plug-ins from the system exporter.
#include <atomic>

#include "table_functions.h"

namespace tessel {
namespace {

std::atomic<uint32_t>& ProcessPlatformLevel() {
    static std::atomic<uint32_t> level{4};
    return level;
}

}  // namespace

uint32_t GetPlatformLevel() noexcept {
    return ProcessPlatformLevel().load();
}

void SetProcessPlatformLevel(uint32_t level) {
    ProcessPlatformLevel().store(level);
}

}  // namespace tessel

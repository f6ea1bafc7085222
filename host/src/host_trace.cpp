// The trace function that ResolveFunction hands out.
#include <cstdio>

#include "host_state.h"
#include "object_table.h"
#include "table_functions.h"
#include "tessel/trace_format.h"
#include "host_lock.h"

namespace tessel {

// The line goes to the host of the object traced for; for an object no host knows, to the
// most recently created host, and with no host at all, to stderr.
Status HostTraceV(Object object, uint32_t level, const char* format, va_list args) noexcept {
    const HostLock lock;
    ObjectRecord* record = FindSelf(object);
    HostState* host = record != nullptr ? record->host : LatestHost();
    if (host != nullptr) {
        return host->trace.TraceV(object, level, format, args);
    }
    std::fprintf(stderr, "trace %u: %s\n", level, FormatTrace(format, args).c_str());
    return 0;
}

}  // namespace tessel

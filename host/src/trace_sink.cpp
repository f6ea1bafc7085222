#include "tessel/trace_sink.h"

#include <cstdio>

#include "frame/status.h"
#include "tessel/host_observer.h"
#include "tessel/trace_format.h"

namespace tessel {

Status TraceSink::TraceV(Object object, uint32_t level, const char* format, va_list args) {
    if (format == nullptr) {
        return win32_reg::ERR_BAD_PARAMETER;
    }
    TraceLine line{level, object, FormatTrace(format, args)};
    if (printLevel_ && level <= *printLevel_) {
        std::fprintf(stderr, "trace %u: %s\n", level, line.text.c_str());
    }
    if (observer_ != nullptr) {
        observer_->Traced(line);
    }
    return 0;
}

Status TraceSink::Trace(Object object, uint32_t level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Status status = TraceV(object, level, format, args);
    va_end(args);
    return status;
}

}  // namespace tessel

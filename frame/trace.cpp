#include "frame/trace.h"

#include <cstdarg>

#include "frame/module_state.h"

namespace win32_reg {

Status Trace(tessel::Object object, uint32_t level, const char* format, ...) {
    if (rootObject == nullptr) {
        return ERR_UNEXPECTED;
    }
    if (traceFunction == nullptr) {
        // A failed lookup is tried again on the next call.
        void* function = nullptr;
        tessel::RootResolveFunction(rootObject, &function, tessel::TRACE_FUNCTION_ID);
        traceFunction = reinterpret_cast<tessel::TraceVFn>(function);
        if (traceFunction == nullptr) {
            return ERR_UNEXPECTED;
        }
    }
    va_list args;
    va_start(args, format);
    Status status = traceFunction(object, level, format, args);
    va_end(args);
    return status;
}

}  // namespace win32_reg

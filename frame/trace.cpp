/*
 * Forwards a message to the host's trace function, which is looked up through rootObject on first
 * use and then kept in traceFunction.
 */
#include "frame/trace.h"

#include <cstdarg>

#include "frame/module_state.h"

namespace win32_reg {

Status Trace(tessel::Object object, uint32_t level, const char* format, ...) {
    if (rootObject == nullptr) {
        return ERR_UNEXPECTED;
    }
    void* resolved = traceFunction.load(std::memory_order_acquire);
    if (resolved == nullptr) {
        // A failed lookup is tried again on the next call.
        tessel::RootResolveFunction(rootObject, &resolved, tessel::TRACE_FUNCTION_ID);
        if (resolved == nullptr) {
            return ERR_UNEXPECTED;
        }
        // Pairs with the acquire load above; threads racing here store the same pointer, so no
        // lock is needed.
        traceFunction.store(resolved, std::memory_order_release);
    }
    auto function = reinterpret_cast<tessel::TraceVFn>(resolved);
    va_list args;
    va_start(args, format);
    Status status = function(object, level, format, args);
    va_end(args);
    return status;
}

}  // namespace win32_reg

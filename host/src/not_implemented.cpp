#include "frame/status.h"
#include "host_state.h"
#include "table_functions.h"

namespace tessel {

// Callers pass arguments that this function ignores; under the x64 calling convention the
// caller owns the stack, so any argument list is safe.
Status NotImplemented() noexcept {
    return win32_reg::ERR_NOT_IMPLEMENTED;
}

std::array<AnyFn, HOST_TABLE_SIZE> StubTable() {
    std::array<AnyFn, HOST_TABLE_SIZE> table;
    table.fill(ToAnyFn(&NotImplemented));
    return table;
}

}  // namespace tessel

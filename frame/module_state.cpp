/*
 * Zero or null here means not yet filled, which Trace and GetOsFamily test for.
 */
#include "frame/module_state.h"

namespace win32_reg {

tessel::Object rootObject = nullptr;
std::atomic<void*> traceFunction{nullptr};
QueryKeyFn queryKeyFunction = nullptr;
BOOL isWow64Process = 0;
int32_t viewFlagsUsable = 0;
std::atomic<int32_t> osFamily{0};

}  // namespace win32_reg

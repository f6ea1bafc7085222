// The handles this process holds, as the system's handle list counts them: every kernel
// object and registry key handle but the events, mutants and semaphores that the runtime
// makes lazily, the first time two threads meet at one of its locks, and keeps for good.
#pragma once

namespace win32_reg::test {

// The process's entries in the system's handle list (GetProcessHandleCount keeps no count
// under Wine: it answers 0). -1 when the list cannot be read.
long OwnHandles();

}  // namespace win32_reg::test

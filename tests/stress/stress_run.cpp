/*
 * Builds the threads' key paths below the top key; the outboxes form a ring, so with eight threads
 * thread 7 copies into "t0\inbox\from7".
 */
#include "stress/stress_run.h"

namespace win32_reg::test::stress {

std::string WorkArea(int thread) {
    return "t" + std::to_string(thread) + "\\work";
}

std::string CopiesArea(int thread) {
    return "t" + std::to_string(thread) + "\\copies";
}

std::string InboxArea(int thread) {
    return "t" + std::to_string(thread) + "\\inbox";
}

std::string OutboxArea(int from) {
    return InboxArea((from + 1) % THREADS) + "\\from" + std::to_string(from);
}

}  // namespace win32_reg::test::stress

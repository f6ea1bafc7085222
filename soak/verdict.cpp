/*
 * Compares two samples and a set of leftover counts, and turns them into one line of text with a
 * pass flag. Deviations are gathered as phrases in a list, so a failing run names all of them and
 * not just the first. An empty list is what makes the run pass, so a new check has only to add its
 * phrase.
 */
#include "soak/verdict.h"

#include <algorithm>
#include <vector>

namespace win32_reg::soak {

namespace {

std::string Compared(const char* what, uint64_t first, uint64_t last) {
    return std::string(what) + " " + std::to_string(last) + " (" + std::to_string(first) +
           " at the start)";
}

}  // namespace

Verdict Judge(const Sample& first, const Sample& last, const Margin& margin,
              const Leftovers& leftovers) {
    // The room is the larger of a fixed amount and a share of the first sample. With the default
    // margin, 100 MiB at the start gives 5 MiB, while 10 MiB would give 0.5 MiB and so gets the
    // fixed 1 MiB.
    const auto share =
        static_cast<uint64_t>(margin.privateShare * static_cast<double>(first.privateBytes));
    const uint64_t privateRoom = std::max(margin.privateBytes, share);
    std::vector<std::string> growth;
    if (last.keyHandles != first.keyHandles) {
        growth.push_back(Compared("key handles", first.keyHandles, last.keyHandles));
    }
    if (last.heapBlocks != first.heapBlocks) {
        growth.push_back(Compared("heap blocks", first.heapBlocks, last.heapBlocks));
    }
    if (last.heapBytes != first.heapBytes) {
        growth.push_back(Compared("heap bytes", first.heapBytes, last.heapBytes));
    }
    // Only growth counts here; a drop passes, unlike the equality checks above.
    if (last.privateBytes > first.privateBytes + privateRoom) {
        growth.push_back(Compared("private bytes", first.privateBytes, last.privateBytes) +
                         ", more than " + std::to_string(privateRoom) + " above");
    }
    if (last.processHandles > first.processHandles + margin.processHandles) {
        growth.push_back(Compared("process handles", static_cast<uint64_t>(first.processHandles),
                                  static_cast<uint64_t>(last.processHandles)));
    }
    const std::pair<const char*, size_t> left[] = {
        {"keys left open", leftovers.keys},    {"key handle errors", leftovers.handleErrors},
        {"objects left", leftovers.objects},   {"heap blocks left", leftovers.blocks},
        {"heap errors", leftovers.heapErrors},
    };
    for (const auto& [what, count] : left) {
        if (count != 0) {
            growth.push_back(std::to_string(count) + " " + what);
        }
    }

    Verdict verdict;
    verdict.passed = growth.empty();
    // Signed, because private bytes may have fallen and an unsigned difference would wrap to a
    // huge number.
    const long long privateChange =
        static_cast<long long>(last.privateBytes) - static_cast<long long>(first.privateBytes);
    if (verdict.passed) {
        verdict.line = "soak: PASS: after " + std::to_string(last.calls) + " calls key handles " +
                       std::to_string(last.keyHandles) + ", heap blocks " +
                       std::to_string(last.heapBlocks) + " and heap bytes " +
                       std::to_string(last.heapBytes) + " as at the start, private bytes " +
                       (privateChange >= 0 ? "+" : "") + std::to_string(privateChange) +
                       " (margin " + std::to_string(privateRoom) + "), process handles " +
                       std::to_string(last.processHandles - first.processHandles) + " (margin " +
                       std::to_string(margin.processHandles) + "); nothing left after closing";
        return verdict;
    }
    verdict.line = "soak: FAIL:";
    // Two entries give "soak: FAIL: a; b".
    for (size_t i = 0; i < growth.size(); ++i) {
        verdict.line += (i == 0 ? " " : "; ") + growth[i];
    }
    return verdict;
}

}  // namespace win32_reg::soak

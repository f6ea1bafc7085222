/*
 * Gathers one set of resource figures and formats a series of them as a table or as CSV. The key
 * handles come from the interposer and the heap figures from the host, while private bytes and
 * process handles are asked of the system, each with a second source for when the first gives
 * zero. Both writers print the fields in the same order, so a new field has to go into header and
 * row alike.
 */
#include "soak/samples.h"

#include <windows.h>
#include <psapi.h>

#include <fstream>

#include "support/process_handles.h"

namespace win32_reg::soak {

Sample TakeSample(const test::Interposer& interposer, tessel::Host& host, uint64_t calls,
                  double seconds) {
    Sample sample;
    sample.calls = calls;
    sample.keyHandles = interposer.OpenKeys().size();
    sample.heapBlocks = host.heap().LiveBlocks();
    sample.heapBytes = host.heap().LiveBytes();
    sample.privateBytes = PrivateBytes();
    sample.processHandles = ProcessHandles();
    sample.seconds = seconds;
    return sample;
}

uint64_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    // The size tells the system that the extended structure is passed behind the base type's
    // pointer; PrivateUsage exists only in the extended one.
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(),
                              reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof counters)) {
        // A failed query shows up as 0 in the sample, not as an error.
        return 0;
    }
    return counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
}

long ProcessHandles() {
    DWORD count = 0;
    // A failed call and a count of zero both lead to the fallback.
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0) {
        return static_cast<long>(count);
    }
    return test::OwnHandles();
}

void PrintTable(std::FILE* out, const std::vector<Sample>& samples) {
    std::fprintf(out,
                 "| %9s | %11s | %11s | %10s | %13s | %15s | %7s |\n"
                 "| --------: | ----------: | ----------: | ---------: | ------------: | "
                 "--------------: | ------: |\n",
                 "calls", "key handles", "heap blocks", "heap bytes", "private bytes",
                 "process handles", "seconds");
    for (const Sample& s : samples) {
        std::fprintf(out, "| %9llu | %11zu | %11zu | %10zu | %13llu | %15ld | %7.1f |\n",
                     static_cast<unsigned long long>(s.calls), s.keyHandles, s.heapBlocks,
                     s.heapBytes, static_cast<unsigned long long>(s.privateBytes), s.processHandles,
                     s.seconds);
    }
}

bool WriteCsv(const std::string& path, const std::vector<Sample>& samples) {
    std::ofstream out(path, std::ios::trunc);
    out << "calls,key_handles,heap_blocks,heap_bytes,private_bytes,process_handles,seconds\n";
    for (const Sample& s : samples) {
        char seconds[32];
        // Fixes two decimals whatever the stream's own formatting: 3.14159 is written as 3.14.
        std::snprintf(seconds, sizeof seconds, "%.2f", s.seconds);
        out << s.calls << ',' << s.keyHandles << ',' << s.heapBlocks << ',' << s.heapBytes << ','
            << s.privateBytes << ',' << s.processHandles << ',' << seconds << '\n';
    }
    // Closing flushes the buffered rows, so a late write error is known before fail() is read. A
    // failed open is caught here as well, because the stream stays failed through the writes.
    out.close();
    return !out.fail();
}

}  // namespace win32_reg::soak

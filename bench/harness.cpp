/*
 * Runs a case's callbacks and turns performance counter ticks into microseconds per operation.
 * TimedSample reads the clock directly around RunOperations, so prepare and finish stay out of the
 * figure. A failed step travels up as a negative number, on which TimeCase stops and returns a
 * Timing whose ok is still false.
 */
#include "bench/harness.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace win32_reg::bench {
namespace {

// The frequency is in ticks per second: 10,000,000 gives 10 ticks per microsecond.
double TicksPerMicrosecond() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart) / 1e6;
}

long long Ticks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// One sample: prepare, the timed operations, finish. Microseconds per operation, or a
// negative number when a step failed.
double TimedSample(const Case& c, Side side) {
    if (c.prepare && !c.prepare(side)) {
        std::fprintf(stderr, "bench: %s %s: preparing the %s form failed\n", c.operation.c_str(),
                     c.size.c_str(), SideName(side));
        return -1;
    }
    // Queried once, and before the first clock read so that the query is not timed.
    static const double ticksPerMicrosecond = TicksPerMicrosecond();
    const long long start = Ticks();
    // The result is only looked at after the second clock read, which keeps the check out of the
    // time.
    const bool ran = RunOperations(c, side);
    const long long end = Ticks();
    if (!ran) {
        std::fprintf(stderr, "bench: %s %s: the %s form failed\n", c.operation.c_str(),
                     c.size.c_str(), SideName(side));
        return -1;
    }
    if (c.finish && !c.finish(side)) {
        std::fprintf(stderr, "bench: %s %s: the %s form left the registry wrong\n",
                     c.operation.c_str(), c.size.c_str(), SideName(side));
        return -1;
    }
    // 50,000 ticks at 10 per microsecond over 100 repetitions give 50 microseconds per operation.
    return static_cast<double>(end - start) / ticksPerMicrosecond / c.repetitions;
}

}  // namespace

const char* SideName(Side side) {
    return side == Side::Module ? "module" : "direct";
}

bool RunOperations(const Case& c, Side side) {
    for (int i = 0; i < c.repetitions; ++i) {
        if (!c.run(side)) {
            return false;
        }
    }
    return true;
}

Timing TimeCase(const Case& c) {
    Timing timing;
    for (int i = 0; i < c.warmups; ++i) {
        if (TimedSample(c, Side::Module) < 0 || TimedSample(c, Side::Direct) < 0) {
            return timing;
        }
    }
    std::vector<double> module;
    std::vector<double> direct;
    for (int round = 0; round < c.rounds; ++round) {
        const double moduleMicros = TimedSample(c, Side::Module);
        // After a failed module sample the direct one is skipped.
        const double directMicros = moduleMicros < 0 ? -1 : TimedSample(c, Side::Direct);
        if (directMicros < 0) {
            return timing;
        }
        module.push_back(moduleMicros);
        direct.push_back(directMicros);
    }
    timing.moduleMicros = Median(std::move(module));
    timing.directMicros = Median(std::move(direct));
    timing.ok = true;
    return timing;
}

// Takes its own copy, because it has to sort the values.
double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // 15 values give index 7; 4 values give the mean of indexes 1 and 2.
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace win32_reg::bench

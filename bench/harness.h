// The timing harness: each case is timed in its two forms, the module's and the direct one,
// in alternation within one process (module, direct, module, direct ...), for a number of
// rounds after untimed warm-up samples; the result of each form is its median.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace win32_reg::bench {

enum class Side { Module, Direct };

const char* SideName(Side side);

// One benchmarked operation in its two forms. Every callback returns false when a call
// failed; the case is then reported as failed and its figures are not used.
struct Case {
    std::string operation;  // what is timed, e.g. "GetValue DWORD raw"
    std::string size;       // how much, e.g. "1000 keys x 4"
    int repetitions = 1;    // operations in one timed sample
    int warmups = 1;        // untimed samples of each form before the rounds
    int rounds = 21;        // timed samples of each form

    // Once before the first sample and once after the last one (both optional).
    std::function<bool()> setup;
    std::function<void()> teardown;
    // Untimed, before and after each sample of one form (optional): building a tree that
    // the operation removes, opening the handles that it closes, checking what it left.
    std::function<bool(Side)> prepare;
    std::function<bool(Side)> finish;
    // One operation of one form; a sample calls it `repetitions` times.
    std::function<bool(Side)> run;
};

// The operations of one sample, without prepare and finish: `repetitions` calls of run.
bool RunOperations(const Case& c, Side side);

struct Timing {
    double moduleMicros = 0;  // median microseconds per operation
    double directMicros = 0;
    bool ok = false;
};

// Warm-up samples, then `rounds` timed samples of each form in alternation. Expects the
// case's setup to have run.
Timing TimeCase(const Case& c);

// The median; the mean of the two middle values for an even count, 0 for none.
double Median(std::vector<double> values);

}  // namespace win32_reg::bench

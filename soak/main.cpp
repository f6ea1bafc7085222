// soak.exe: loads the module through the host, with the tests' interposer on its imports, and
// makes a long run of mixed calls on a few Registry objects (soak/workload.h). After a warm-up
// and then at ten evenly spaced points it samples the key handles the module holds, the host
// heap's live blocks and bytes, the process's private bytes and its handles; it prints the
// samples, writes them as CSV and ends with a verdict: the last sample within the margin of
// the first (soak/verdict.h), and nothing left once every object is closed. Not a test:
// scripts/soak builds and runs it.
//
//   soak.exe [--calls N] [--warmup N] [--seed N] [--csv PATH]
//
// Exit codes: 0 the verdict passed, 1 it failed, 2 a usage error, 3 the run could not start.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/host/root.h"
#include "soak/samples.h"
#include "soak/verdict.h"
#include "soak/workload.h"
#include "support/interposer.h"
#include "tessel/host.h"

namespace {

using namespace win32_reg::soak;

struct Options {
    uint64_t calls = 1000000;
    uint64_t warmup = 100000;
    uint32_t seed = 1;
    std::string csv;
};

constexpr int SAMPLE_POINTS = 10;

// A decimal number that is the whole of the text.
bool Number(const char* text, uint64_t& value) {
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return end != text && *end == '\0';
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        uint64_t value = 0;
        const bool number = i + 1 < argc && Number(argv[i + 1], value);
        if (argument == "--calls" && number && value >= SAMPLE_POINTS) {
            options.calls = value;
        } else if (argument == "--warmup" && number) {
            options.warmup = value;
        } else if (argument == "--seed" && number && value <= UINT32_MAX) {
            options.seed = static_cast<uint32_t>(value);
        } else if (argument == "--csv" && i + 1 < argc) {
            options.csv = argv[i + 1];
        } else {
            std::fprintf(stderr,
                         "usage: soak.exe [--calls N (at least 10)] [--warmup N] [--seed N] "
                         "[--csv PATH]\n");
            return false;
        }
        ++i;
    }
    return true;
}

double Seconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Steps the workload until `calls` reaches `until`.
void RunUntil(Workload& workload, uint64_t& calls, uint64_t until) {
    while (calls < until) {
        calls += workload.Step();
    }
}

void PrintTallies(const std::vector<CallTally>& tallies) {
    std::fprintf(stderr, "soak: %-28s %10s %10s\n", "calls by kind", "calls", "failed");
    for (const CallTally& tally : tallies) {
        std::fprintf(stderr, "soak: %-28s %10llu %10llu\n", tally.name,
                     static_cast<unsigned long long>(tally.calls),
                     static_cast<unsigned long long>(tally.failures));
    }
}

int Run(const Options& options) {
    std::vector<Sample> samples;
    Leftovers leftovers;
    {
        tessel::Host host;
        const auto path = tessel::Host::ModuleDirectory() / "WIN32_REG.dll";
        HMODULE module = host.LoadImage(path);
        if (module == nullptr) {
            std::fprintf(stderr, "soak: cannot load %s\n", path.string().c_str());
            return 3;
        }
        auto interposer = std::make_unique<win32_reg::test::Interposer>(module);
        // The interposer counts the keys; its call log would grow with the run.
        interposer->KeepLog(false);
        tessel::Status status = win32_reg::ERR_UNEXPECTED;
        if (!host.CallEntry(module, tessel::REASON_PLUGIN_LOAD, &status) || status < 0) {
            std::fprintf(stderr, "soak: the module did not load (status 0x%08x)\n",
                         static_cast<unsigned>(status));
            return 3;
        }
        {
            Workload workload(host, options.seed);
            if (std::optional<std::string> failure = workload.Start()) {
                std::fprintf(stderr, "soak: %s\n", failure->c_str());
                return 3;
            }
            std::fprintf(stderr, "soak: seed %u, ANSI code page %u, %llu calls after %llu\n",
                         options.seed, GetACP(), static_cast<unsigned long long>(options.calls),
                         static_cast<unsigned long long>(options.warmup));

            // The warm-up: one-time allocations come before the first sample: the C runtime's
            // and Wine's (its registry caches), and the host's records that fill up to a bound,
            // the last 4096 closed objects and the heap's quarantine of the last 1024 freed
            // blocks (about 70000 calls fill both). Nothing is emptied afterwards: with no probe
            // attached the host keeps no record of its calls.
            uint64_t warmupCalls = 0;
            RunUntil(workload, warmupCalls, options.warmup);
            workload.Settle();
            uint64_t calls = 0;
            const double start = Seconds();
            samples.push_back(TakeSample(*interposer, host, 0, 0));
            for (int point = 1; point <= SAMPLE_POINTS; ++point) {
                RunUntil(workload, calls, options.calls * point / SAMPLE_POINTS);
                calls += workload.Settle();
                samples.push_back(TakeSample(*interposer, host, calls, Seconds() - start));
                std::fprintf(stderr, "soak: %llu calls, %.1f s\n",
                             static_cast<unsigned long long>(calls), Seconds() - start);
            }
            workload.Stop();
            PrintTallies(workload.Tallies());
        }
        leftovers.keys = interposer->OpenKeys().size();
        leftovers.handleErrors = interposer->HandleErrors().size();
        leftovers.objects = host.LiveObjects() - 1;
        interposer.reset();
        host.Unload(module);
        leftovers.blocks = host.heap().LiveBlocks();
        leftovers.heapErrors = host.heap().Errors().size();
        for (const std::string& error : host.heap().Errors()) {
            std::fprintf(stderr, "soak: host heap: %s\n", error.c_str());
        }
        std::fprintf(stderr, "soak: %llu host heap allocations in all\n",
                     static_cast<unsigned long long>(host.heap().Allocations()));
    }

    PrintTable(stdout, samples);
    int result = 0;
    if (!options.csv.empty() && !WriteCsv(options.csv, samples)) {
        std::fprintf(stderr, "soak: cannot write %s\n", options.csv.c_str());
        result = 1;
    }
    const Verdict verdict = Judge(samples.front(), samples.back(), Margin{}, leftovers);
    std::printf("%s\n", verdict.line.c_str());
    return verdict.passed ? result : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        return 2;
    }
    if (!RemoveSoakTree()) {
        std::fprintf(stderr, "soak: cannot remove the soak's keys below HKEY_CURRENT_USER\n");
        return 3;
    }
    const int result = Run(options);
    RemoveSoakTree();
    return result;
}

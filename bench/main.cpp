// bench.exe: times each operation of the module, called through its method table, against
// the same work done directly with the Win32 registry API, and counts the registry calls of
// both forms. The table goes to stdout, its rows to the CSV file that --csv names.
//
//   bench.exe [--csv PATH] [--only TEXT] [--full | --growth]
//
// --only runs the cases whose operation contains TEXT; --full copies trees of 1000 keys
// instead of 100 (one module copy of 64 values a key then takes minutes); --growth runs the
// growth series (a flat key of 100 to 1600 entries) instead of the cases.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/call_counter.h"
#include "bench/cases.h"
#include "bench/growth_cases.h"
#include "bench/harness.h"
#include "bench/keys.h"
#include "bench/report.h"
#include "frame/host/root.h"
#include "tessel/host.h"

namespace {

using namespace win32_reg::bench;

struct Options {
    std::string csv;
    std::string only;
    bool growth = false;
    CaseOptions cases;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--csv" && i + 1 < argc) {
            options.csv = argv[++i];
        } else if (argument == "--only" && i + 1 < argc) {
            options.only = argv[++i];
        } else if (argument == "--full") {
            options.cases.copyDepth = 3;
        } else if (argument == "--growth") {
            options.growth = true;
        } else {
            std::fprintf(stderr,
                         "usage: bench.exe [--csv PATH] [--only TEXT] [--full | --growth]\n");
            return false;
        }
    }
    return true;
}

double Seconds() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

Row RunCase(const Case& c, HMODULE module) {
    Row row;
    row.operation = c.operation;
    row.size = c.size;
    if (c.setup && !c.setup()) {
        std::fprintf(stderr, "bench: %s %s: setting up failed\n", c.operation.c_str(),
                     c.size.c_str());
    } else {
        const CallCounts counts = CountCalls(c, module);
        const Timing timing = counts.ok ? TimeCase(c) : Timing{};
        row.ok = counts.ok && timing.ok;
        row.moduleCalls = counts.module;
        row.directCalls = counts.direct;
        row.moduleMicros = timing.moduleMicros;
        row.directMicros = timing.directMicros;
    }
    if (c.teardown) {
        c.teardown();
    }
    return row;
}

int Run(const Options& options) {
    tessel::Host host;
    const auto path = tessel::Host::ModuleDirectory() / "WIN32_REG.dll";
    HMODULE module = host.LoadImage(path);
    tessel::Status status = win32_reg::ERR_UNEXPECTED;
    if (module == nullptr || !host.CallEntry(module, tessel::REASON_PLUGIN_LOAD, &status) ||
        status < 0) {
        std::fprintf(stderr, "bench: cannot load %s\n", path.string().c_str());
        return 1;
    }

    std::vector<Row> rows;
    {
        const std::vector<Case> cases =
            options.growth ? MakeGrowthCases(host) : MakeCases(host, options.cases);
        const double start = Seconds();
        for (const Case& c : cases) {
            if (c.operation.find(options.only) == std::string::npos) {
                continue;
            }
            const double caseStart = Seconds();
            rows.push_back(RunCase(c, module));
            std::fprintf(stderr, "bench: %-30s %-16s %2d round%s %6.1f s\n", c.operation.c_str(),
                         c.size.c_str(), c.rounds, c.rounds == 1 ? " " : "s",
                         Seconds() - caseStart);
        }
        std::fprintf(stderr, "bench: %.0f s in all\n", Seconds() - start);
    }

    PrintTable(stdout, rows);
    std::fflush(stdout);
    int result = 0;
    for (const Row& row : rows) {
        if (!row.ok) {
            result = 1;
        }
    }
    if (!options.csv.empty() && !WriteCsv(options.csv, rows)) {
        std::fprintf(stderr, "bench: cannot write %s\n", options.csv.c_str());
        result = 1;
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        return 2;
    }
    if (!RemoveBenchRoot()) {
        std::fprintf(stderr, "bench: cannot remove HKCU\\%s\n", BENCH_ROOT);
        return 1;
    }
    const int result = Run(options);
    RemoveBenchRoot();
    return result;
}

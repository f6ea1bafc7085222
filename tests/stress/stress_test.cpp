// Eight threads on one loaded module at once. The module is loaded through the host with the
// interposer on its imports, and the threads make their first calls together, so that the
// module's first-use caches fill under contention. Each thread then runs a random mix of every
// method over trees of its own, which it checks exactly, and over one tree they all share,
// which it checks for what a race allows. At the end every thread's trees are read back with
// the wide registry functions and compared with its model, the shared tree must hold only
// whole contents that some thread wrote, and no key handle, host block or heap guard may be
// left over or damaged.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frame/host/root.h"
#include "stress/stress_config.h"
#include "stress/stress_figures.h"
#include "stress/stress_shared_check.h"
#include "stress/stress_worker.h"
#include "support/module_fixture.h"
#include "support/registry_tree.h"
#include "support/scratch_key.h"
#include "support/wide_names.h"

namespace win32_reg::test::stress {
namespace {

size_t TraceResolutions(const tessel::testing::HostProbe& probe) {
    size_t count = 0;
    for (const tessel::testing::HostProbe::FunctionRequest& request : probe.FunctionRequests()) {
        count += request.functionId == tessel::TRACE_FUNCTION_ID ? 1 : 0;
    }
    return count;
}

size_t TraceLinesWith(const tessel::testing::HostProbe& probe, std::string_view text) {
    size_t count = 0;
    for (const tessel::TraceLine& line : probe.TraceLines()) {
        count += line.text.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

std::string FailureText(const Failure& failure, uint64_t seed) {
    std::string text = "thread " + std::to_string(failure.thread) + ", operation " +
                       std::to_string(failure.operation) + ", seed " + std::to_string(seed) + ": " +
                       failure.what + "\n  after:";
    for (const std::string& operation : failure.recent) {
        text += "\n    " + operation;
    }
    return text;
}

class StressTest : public LoadedModuleTest {};

TEST_F(StressTest, EightThreadsOnOwnAndSharedTrees) {
    ASSERT_EQ(GetACP(), TEST_CODE_PAGE) << "the names are those of code page 1252";
    const uint64_t seed = RunSeed();
    ScratchKey scratch;
    // A run makes millions of calls: the interposer counts them and keeps account of the keys,
    // but keeps no log.
    interposer_->KeepLog(false);
    // The load neither traces nor asks for the OS family: both caches are empty.
    ASSERT_EQ(TraceResolutions(probe_), 0u);
    ASSERT_EQ(interposer_->Calls("GetVersion"), 0u);

    stress::Run run(host_, *interposer_, scratch.key(), scratch.path(), seed);
    std::vector<Report> reports(THREADS);
    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < THREADS; ++t) {
        workers.push_back(std::make_unique<Worker>(run, t, reports[static_cast<size_t>(t)]));
    }
    ASSERT_FALSE(HasFailure()) << "setting up the trees";
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&workers, t] { workers[static_cast<size_t>(t)]->Work(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    workers.clear();

    // Every status and result as the model or a race allows.
    uint64_t failures = 0;
    for (const Report& report : reports) {
        failures += report.failures;
        for (const Failure& failure : report.firstFailures) {
            ADD_FAILURE() << FailureText(failure, seed);
        }
    }
    EXPECT_EQ(failures, 0u) << "unexpected outcomes; replay with " << SEED_VARIABLE << "=" << seed;

    // Each thread's areas hold exactly what its model says.
    for (int t = 0; t < THREADS; ++t) {
        const Report& report = reports[static_cast<size_t>(t)];
        for (const std::string& area : report.areas) {
            SCOPED_TRACE("thread " + std::to_string(t) + ", " + area);
            RegKey key = OpenKey(scratch.key(), area);
            ASSERT_TRUE(key);
            EXPECT_TRUE(SameTree(report.model.Part(area), Snapshot(key.get())))
                << "replay with " << SEED_VARIABLE << "=" << seed;
        }
    }
    // The shared tree holds whole contents that were written to it.
    size_t sharedValues = 0;
    {
        RegKey shared = OpenKey(scratch.key(), SHARED_AREA);
        ASSERT_TRUE(shared);
        EXPECT_TRUE(SharedTreeIsWhole(Snapshot(shared.get()), reports, &sharedValues))
            << "replay with " << SEED_VARIABLE << "=" << seed;
    }

    // Every call that traces left its line.
    uint64_t setRootStr = 0;
    uint64_t setRootPoint = 0;
    for (const Report& report : reports) {
        setRootStr += report.setRootStrCalls;
        setRootPoint += report.setRootPointCalls;
    }
    EXPECT_EQ(TraceLinesWith(probe_, "Registry_PROP_set_root_str"), setRootStr);
    EXPECT_EQ(TraceLinesWith(probe_, "Registry_PROP_set_root_point"), setRootPoint);
    // The caches were filled, and stay filled: the trace function is resolved and the OS
    // family asked for only by threads that found them empty, at most one each.
    const size_t resolutions = TraceResolutions(probe_);
    const uint32_t versionCalls = run.versionCallsAtStart;
    EXPECT_GE(resolutions, 1u);
    EXPECT_LE(resolutions, static_cast<size_t>(THREADS));
    EXPECT_GE(versionCalls, 1u);
    EXPECT_LE(versionCalls, static_cast<uint32_t>(THREADS));
    // Every thread took the NT family's way on its first read.
    EXPECT_EQ(run.ansiReadsAtStart, 0u);
    EXPECT_EQ(run.wideReadsAtStart, static_cast<uint32_t>(THREADS));

    // Every object is closed: no key handle, no host block, no damaged guard.
    EXPECT_TRUE(interposer_->OpenKeys().empty());
    EXPECT_TRUE(interposer_->HandleErrors().empty());
    EXPECT_EQ(host_.heap().LiveBlocks(), 0u);
    EXPECT_EQ(host_.heap().CheckGuards(), 0u);

    // Figures.
    Report all;
    double seconds = 0;
    for (const Report& report : reports) {
        all.operations += report.operations;
        all.keysCreated += report.keysCreated;
        all.valuesWritten += report.valuesWritten;
        all.copies += report.copies;
        all.rootChanges += report.rootChanges;
        all.sharedWrites += report.sharedWrites;
        all.sharedRefusals += report.sharedRefusals;
        seconds = std::max(seconds, report.seconds);
        for (const auto& [kind, count] : report.byKind) {
            all.byKind[kind] += count;
        }
    }
    std::string kinds;
    for (const auto& [kind, count] : all.byKind) {
        kinds += (kinds.empty() ? "" : ", ") + kind + " " + std::to_string(count);
    }
    std::printf("stress: operations by kind: %s\n", kinds.c_str());
    std::string hashes;
    for (const Report& report : reports) {
        char hash[24];
        std::snprintf(hash, sizeof hash, " %016llx",
                      static_cast<unsigned long long>(report.sequenceHash));
        hashes += hash;
    }
    std::printf("stress: each thread's first %u operations hash to%s\n", HASHED_OPERATIONS,
                hashes.c_str());
    char line[512];
    std::snprintf(line, sizeof line,
                  "stress: seed %llu, %d threads, %llu operations, %llu values written, %llu keys "
                  "created, %llu copies, %llu root changes, %llu shared writes (%zu values left), "
                  "%llu refusals a race allows, trace function resolved %zu times and OS family "
                  "asked %u times at the start, %.1f s",
                  static_cast<unsigned long long>(seed), THREADS,
                  static_cast<unsigned long long>(all.operations),
                  static_cast<unsigned long long>(all.valuesWritten),
                  static_cast<unsigned long long>(all.keysCreated),
                  static_cast<unsigned long long>(all.copies),
                  static_cast<unsigned long long>(all.rootChanges),
                  static_cast<unsigned long long>(all.sharedWrites), sharedValues,
                  static_cast<unsigned long long>(all.sharedRefusals), resolutions, versionCalls,
                  seconds);
    SetFigures(line);
}

}  // namespace
}  // namespace win32_reg::test::stress

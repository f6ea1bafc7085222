// Fault sweeps over the calls of fault_sweep_entries: every registry call the module makes,
// failed in turn with each of seven Windows codes; every native key query, failed with three
// NTSTATUS values; every host heap allocation, failed in turn. ZwQueryKey does not count among
// the registry calls: it is ntdll's and answers an NTSTATUS, so it has a sweep of its own.
#include <gtest/gtest.h>

#include <cstdio>

#include "fault_sweep_entries.h"
#include "support/fault_sweep.h"
#include "support/module_fixture.h"
#include "support/scratch_key.h"
#include "support/value_fixture.h"

namespace win32_reg::test {
namespace {

class FaultSweeps : public ModuleTest {
  protected:
    void StartOn(Platform platform) {
        if (platform.nineX) {
            interposer_->SetVersion(NINE_X_VERSION);
        }
        if (platform.wow64) {
            probe_.SetPlatformLevel(4);
            interposer_->SetWow64(true);
        }
        ASSERT_EQ(Start(), 0);
        ASSERT_TRUE(entryResult_);
    }

    void SweepOn(Platform platform, FaultKind kind) {
        StartOn(platform);
        if (HasFatalFailure()) {
            return;
        }
        FaultSweep sweep(host_, probe_, *interposer_, scratch_);
        const std::vector<SweepEntry> entries = platform.nineX   ? NineXEntries()
                                                : platform.wow64 ? Wow64Entries()
                                                                 : NtEntries(host_);
        sweep.Sweep(entries, kind);
    }

    ScratchKey scratch_;
};

TEST_F(FaultSweeps, RegistryCallsOnNt) {
    SweepOn(NT, FaultKind::Registry);
}

TEST_F(FaultSweeps, RegistryCallsOn9x) {
    SweepOn(NINE_X, FaultKind::Registry);
}

TEST_F(FaultSweeps, RegistryCallsOnWow64) {
    SweepOn(WOW64, FaultKind::Registry);
}

TEST_F(FaultSweeps, NativeKeyQueriesOnNt) {
    SweepOn(NT, FaultKind::NativeQuery);
}

TEST_F(FaultSweeps, AllocationsOnNt) {
    SweepOn(NT, FaultKind::Allocation);
}

TEST_F(FaultSweeps, AllocationsOn9x) {
    SweepOn(NINE_X, FaultKind::Allocation);
}

TEST_F(FaultSweeps, AllocationsOnWow64) {
    SweepOn(WOW64, FaultKind::Allocation);
}

// After the last test: one line with the figures of the sweeps that ran.
class SweepSummary : public testing::Environment {
  public:
    void TearDown() override {
        const SweepFigures& registry = Figures(FaultKind::Registry);
        const SweepFigures& native = Figures(FaultKind::NativeQuery);
        const SweepFigures& allocation = Figures(FaultKind::Allocation);
        if (registry.entries + native.entries + allocation.entries == 0) {
            return;
        }
        auto count = [](uint64_t value) { return static_cast<unsigned long long>(value); };
        std::printf(
            "fault sweeps: registry faults: %llu entries, %llu calls reached, %zu codes, %llu "
            "runs; native key query faults: %llu entries, %llu queries reached, %zu codes, %llu "
            "runs; allocation faults: %llu entries, %llu allocations reached, %llu runs; in all "
            "%llu fault points, %zu codes, %llu runs\n",
            count(registry.entries), count(registry.faultPoints), registry.codes.size(),
            count(registry.runs), count(native.entries), count(native.faultPoints),
            native.codes.size(), count(native.runs), count(allocation.entries),
            count(allocation.faultPoints), count(allocation.runs),
            count(registry.faultPoints + native.faultPoints + allocation.faultPoints),
            registry.codes.size() + native.codes.size(),
            count(registry.runs + native.runs + allocation.runs));
    }
};

[[maybe_unused]] testing::Environment* const summary =
    testing::AddGlobalTestEnvironment(new SweepSummary);

}  // namespace
}  // namespace win32_reg::test

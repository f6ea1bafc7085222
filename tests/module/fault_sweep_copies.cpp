// The sweep entries of copies: CopyKey and CopyKeyByName.
#include "fault_sweep_shared.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "frame/host/system.h"
#include "support/wide_names.h"
#include "frame/status.h"
#include "registry/interface.h"
#include "support/machine_key.h"
#include "support/read_values.h"
#include "support/registry_tree.h"
#include "support/scratch_key.h"
#include "support/value_bytes.h"
#include "support/value_fixture.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {

namespace {

using tessel::BufferObject;
using tessel::RegistryObject;
using tessel::Status;
using Answer = Exception::Answer;

// "src": three levels, with a value name of 259 characters and 300 bytes of data on the first
// and the last (a heap block for each of the copy's buffers at both); "dst" with a value and a
// sub-key of its own already;
// "small": a key and one sub-key, for CopyKeyByName.
Tree CopyLayout() {
    return {
        {"src",
         {{"dword", DwordValue(1)},
          {COPY_NAME, WideValue(u"long")},
          {"bytes", BinaryValue(Pattern(300))}}},
        {"src\\A", {{"text", WideValue(u"in A")}}},
        {"src\\A\\A1",
         {{"deep", DwordValue(2)},
          {COPY_NAME, DwordValue(3)},
          {"bytes", BinaryValue(Pattern(400))}}},
        {"src\\B", {}},
        {"dst", {{"old", DwordValue(9)}}},
        {"dst\\A", {{"kept", DwordValue(8)}}},
        {"small", {{"s", DwordValue(3)}}},
        {"small\\S", {{"t", WideValue(u"t")}}},
    };
}

}  // namespace

// What "dst" holds after a whole copy of the key at `from`.
std::function<void(SweepRun&)> CopiedFrom(const Tree& layout, const std::string& from) {
    const Tree expected = Merged(Subtree(layout, "dst"), ExpectedCopy(Subtree(layout, from)));
    return [expected](SweepRun& run) { EXPECT_TRUE(SameTree(expected, Snapshot(run.Key("dst")))); };
}

void AddCopies(std::vector<SweepEntry>& entries) {
    const Tree layout = CopyLayout();
    const std::vector<Exception> exceptions = {
        WalkStepsOver(), ExactTextRereads(),
        CloseIgnored("the copy does not take its closes' results")};
    entries.push_back({
        .name = "CopyKey of a tree three levels deep",
        .layout = layout,
        .setup =
            [](SweepRun& run) {
                run.Bind("src");
                run.Bind("dst", Writable());
            },
        .call =
            [](SweepRun& run) {
                return run.Faulted(
                    [&] { return run.object(0).CopyKey(nullptr, run.object(1).get(), nullptr); });
            },
        .effect = CopiedFrom(layout, "src"),
        .changes = {"dst\\*"},
        .lastErrorRule = LastErrorRule::PerSide,
        .registry = exceptions,
    });
    entries.push_back({
        .name = "CopyKeyByName",
        .layout = layout,
        .setup =
            [](SweepRun& run) {
                run.Bind("");
                run.Bind("dst", Writable());
            },
        .call =
            [](SweepRun& run) {
                return run.Faulted(
                    [&] { return run.object(0).CopyKeyByName("small", run.object(1).get()); });
            },
        .effect = CopiedFrom(layout, "small"),
        .changes = {"dst\\*"},
        .lastErrorRule = LastErrorRule::PerSide,
        .registry = exceptions,
    });
}

}  // namespace win32_reg::test

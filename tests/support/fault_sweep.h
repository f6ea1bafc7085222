// Fault sweeps: a table of calls of the module's methods, each run again and again with one
// fault injected at a different point: the k-th registry call failing with a Windows code,
// the k-th native key query failing with an NTSTATUS, or the k-th host heap allocation
// failing. Every run checks the answer against the table, that no key handle and no host
// block is left behind or released twice, and for the calls that change the registry that
// nothing outside the keys they work on changed. With WIN32_REG_SWEEP_VERBOSE set in the
// environment, the fault points of each entry are printed.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "registry/interface.h"
#include "support/interposer.h"
#include "support/registry_tree.h"
#include "support/scratch_key.h"
#include "support/value_bytes.h"
#include "tessel/client/buffer_object.h"
#include "tessel/client/registry_object.h"
#include "tessel/host.h"
#include "tessel/testing/host_probe.h"

namespace win32_reg::test {

// How an object of a run is made.
struct Binding {
    bool writable = false;
    bool root = true;   // given its root path; without one it is not made ready either
    bool ready = true;  // made ready before the call; otherwise the call does it
    uint32_t clean = 0;
    REGSAM view = 0;  // KEY_WOW64_32KEY, KEY_WOW64_64KEY: the two properties
    bool emptyNameAnyType = false;
    bool strictOpen = false;  // the host boolean that makes SetRootStr fail on a failed open
};

// What one run of an entry works with: objects bound to keys below the scratch key, the
// test's own handles, host objects and blocks handed to the module. All of it is made before
// the fault is armed and released after the checks.
class SweepRun {
  public:
    SweepRun(tessel::Host& host, Interposer& rig, const ScratchKey& scratch);
    ~SweepRun();
    SweepRun(const SweepRun&) = delete;
    SweepRun& operator=(const SweepRun&) = delete;

    tessel::Host& host() const { return host_; }
    Interposer& rig() const { return rig_; }

    // The root path text of the key at `path` below the scratch key.
    std::string RootText(std::string_view path) const;
    // An object bound to the key at `path` below the scratch key; a failure on the way is a
    // test failure.
    tessel::RegistryObject& Bind(std::string_view path, const Binding& binding = {});
    tessel::RegistryObject& object(size_t index = 0);
    size_t objects() const { return objects_.size(); }

    // The test's own handle (full access, not seen by the interposer) to the key at `path`
    // below the scratch key, "" for the scratch key itself; closed when the run ends.
    HKEY Key(std::string_view path = {});
    // A key that the module opened and that may still be open after the call (one it hands
    // out, or one handed to it to close); the run closes what is left of them.
    void MayStayOpen(HKEY key);
    // A TextRecord whose block of `capacity` bytes lives on the root object's heap (no block
    // for 0); the run frees the block the record holds at its end.
    TextRecord& Record(uint32_t capacity);
    tessel::Object String(std::u16string_view text);
    tessel::Object Sample(const Bytes& payload);
    tessel::BufferObject& Buffer(tessel::BufferObject::Kind kind);

    // PROP_LAST_WIN_ERROR of an object; UNTOUCHED when it cannot be read.
    uint32_t LastError(size_t index = 0);

    // Makes `call`, the call under test, with the fault of this run armed around it. An
    // entry's call makes exactly one.
    tessel::Status Faulted(const std::function<tessel::Status()>& call);
    uint32_t faultedCalls() const { return faultedCalls_; }
    // What Faulted does around the call; set by the sweep.
    void SetFault(std::function<void()> arm, std::function<void()> disarm) {
        arm_ = std::move(arm);
        disarm_ = std::move(disarm);
    }

    // Closes the objects, the test's handles, the host objects and blocks; then closes the
    // keys that MayStayOpen allowed, and those whose RegCloseKey the sweep failed, where they
    // are still open.
    void Finish(const std::set<HKEY>& failedCloses);

  private:
    tessel::Host& host_;
    Interposer& rig_;
    const ScratchKey& scratch_;
    std::deque<tessel::RegistryObject> objects_;
    std::vector<std::pair<std::string, HKEY>> keys_;
    std::set<HKEY> mayStayOpen_;
    std::deque<TextRecord> records_;
    std::vector<tessel::Object> hostObjects_;
    std::deque<tessel::BufferObject> buffers_;
    bool finished_ = false;
    std::function<void()> arm_;
    std::function<void()> disarm_;
    uint32_t faultedCalls_ = 0;
};

// The failed call of a registry fault, as the exceptions of an entry match it.
enum class Step {
    Any,
    // An enumeration below the index asked for: the next registry call is the same
    // enumeration of the same key at the next index, through the same function or, for the
    // index asked for, its wide form.
    Walk,
};

// An answer the table gives for some faults, with its reason.
struct Exception {
    enum class Answer {
        AsWithout,  // the call ends as it does without the fault: status and last error
        Gives,      // `status`, and `lastError` (nullopt: the injected code)
    };
    // Registry and native-query faults: the failed call's function (empty: any), the codes
    // (empty: any), its place among the calls of its function and the step. Allocation
    // faults: the allocations from..to of the call, counted from 1.
    std::vector<std::string_view> functions;
    std::vector<LONG> codes;
    uint32_t from = 1;
    uint32_t to = UINT32_MAX;
    Step step = Step::Any;
    // The failed call's key: any, object 0's root key, or another key.
    enum class OnKey { Any, Root, NotRoot } key = OnKey::Any;
    Answer answer = Answer::AsWithout;
    tessel::Status status = 0;
    std::optional<int32_t> lastError;
    std::string_view why;
};

// Common exceptions.
// A failed RegCloseKey whose result the call does not take.
Exception CloseIgnored(std::string_view why);
// An enumeration's walk steps over a name too long for its buffer (ERROR_MORE_DATA).
Exception WalkStepsOver();

// How an entry's PROP_LAST_WIN_ERROR is checked.
enum class LastErrorRule {
    Object,  // object 0's, against the table
    // A copy: each of objects 0 and 1 holds the result of the last registry call made on a
    // key of its side, as the log shows it (a side's keys are its root key and the keys
    // opened below them); after a failed copy the source's leaves out the closes that follow
    // the failure.
    PerSide,
    None,  // the call closes the object
};

struct SweepEntry {
    std::string name;
    // Keys and values below the scratch key; the sweep adds a tree of its own beside them.
    Tree layout;
    // Makes the run's objects; the call may make more.
    std::function<void(SweepRun&)> setup;
    // Prepares its arguments, makes the call under the fault through SweepRun::Faulted, then
    // checks the out-parameters and caller buffers it passed against the status it got, and
    // returns that status.
    std::function<tessel::Status(SweepRun&)> call;
    // The answer without a fault.
    tessel::Status status = 0;
    int32_t lastError = 0;
    // After a call that succeeded: what the registry holds now.
    std::function<void(SweepRun&)> effect;
    // What the call may change below the scratch key: "path" for the key and all below it,
    // "path\*" for everything below the key but not the key, "path:name" for a value. With
    // none the call changes nothing and the registry is not compared.
    std::vector<std::string> changes;
    LastErrorRule lastErrorRule = LastErrorRule::Object;
    // Exceptions to "MapWinError of the code, and the code in PROP_LAST_WIN_ERROR"
    // (native queries: ERR_UNEXPECTED and 0); the first that matches counts.
    std::vector<Exception> registry;
    // Exceptions to noMemoryStatus and noMemoryLastError for a failed allocation.
    tessel::Status noMemoryStatus = ERR_NO_MEMORY;
    int32_t noMemoryLastError = 0;
    std::vector<Exception> allocation;
};

enum class FaultKind { Registry, NativeQuery, Allocation };

// The Windows codes of the registry sweep, and the NTSTATUS failures of the native query's.
std::span<const LONG> RegistryCodes();
std::span<const LONG> NativeQueryCodes();

// Figures of all the sweeps of a test program.
struct SweepFigures {
    uint64_t entries = 0;      // entries swept, one count per entry and kind
    uint64_t faultPoints = 0;  // registry calls, native queries and allocations reached
    uint64_t runs = 0;         // calls made, the runs without a fault included
    std::set<LONG> codes;      // Windows codes or NTSTATUS values tried
};
SweepFigures& Figures(FaultKind kind);

class FaultSweep {
  public:
    FaultSweep(tessel::Host& host, tessel::testing::HostProbe& probe, Interposer& rig,
               const ScratchKey& scratch);

    // Every fault point of the entry, with every code of the kind.
    void Sweep(const SweepEntry& entry, FaultKind kind);
    void Sweep(std::span<const SweepEntry> entries, FaultKind kind);

  private:
    struct Outcome {
        tessel::Status status = 0;
        std::vector<CallRecord> log;
        uint32_t points = 0;  // registry calls, native queries or allocations the call made
        std::optional<CallRecord> failed;
        bool faulted = false;
        HKEY root = nullptr;  // object 0's root key after the call
    };
    struct Expected {
        tessel::Status status;
        int32_t lastError;
        std::string why;
    };

    void Build(const SweepEntry& entry);
    // One call of the entry; with `nth` 0 no fault is armed.
    Outcome Run(const SweepEntry& entry, FaultKind kind, uint32_t nth, LONG code,
                const Outcome* rehearsal);
    Expected Expect(const SweepEntry& entry, FaultKind kind, uint32_t nth, LONG code,
                    const Outcome& outcome, const Outcome& rehearsal) const;
    void CheckLastError(const SweepEntry& entry, SweepRun& run, const Outcome& outcome,
                        const Expected& expected, const std::string& failedCall) const;
    void CheckRegistry(const SweepEntry& entry);
    // Brings the registry back to the layout, from what it holds now.
    void Restore(const SweepEntry& entry, const Tree& now);

    tessel::Host& host_;
    tessel::testing::HostProbe& probe_;
    Interposer& rig_;
    const ScratchKey& scratch_;
    Tree pristine_;
    const SweepEntry* built_ = nullptr;
};

}  // namespace win32_reg::test

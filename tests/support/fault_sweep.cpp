#include "support/fault_sweep.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <utility>

#include "frame/host/system.h"
#include "frame/status.h"
#include "support/module_fixture.h"
#include "tessel/status_name.h"

namespace win32_reg::test {
namespace {

using tessel::Status;

// The tree the sweep keeps beside every layout, and a value of the scratch key itself.
const Tree& Beside() {
    // These entries cover a value of the scratch key itself, a neighbouring key and a key one
    // level further down, so a call that strays from its own keys shows up in the comparison.
    static const Tree tree = {
        {"", {{"beside", DwordValue(0x5eed)}}},
        {"beside", {{"number", DwordValue(7)}, {"text", WideValue(u"kept")}}},
        {"beside\\inner", {{"bytes", BinaryValue(Pattern(12))}}},
    };
    return tree;
}

// Starts from the tree beside and lays the layout over it, so the layout wins where both name the
// same value. A path without values still needs its own entry, or the key would be missing from
// the tree.
Tree WithBeside(const Tree& layout) {
    Tree tree = Beside();
    for (const auto& [path, values] : layout) {
        for (const auto& [name, value] : values) {
            tree[path][name] = value;
        }
        tree.try_emplace(path);
        // Every key above it has an entry too.
        for (size_t at = path.rfind('\\'); at != std::string::npos && at > 0;
             at = path.rfind('\\', at - 1)) {
            // For "a\b\c" this adds "a\b" and then "a". Building the deeper key creates its
            // parents too, and Build compares this tree with a snapshot of the result.
            tree.try_emplace(path.substr(0, at));
        }
    }
    return tree;
}

// The tree without what the call may change.
Tree Outside(Tree tree, const std::vector<std::string>& changes) {
    // A change has one of three forms: "a:x" drops value x of key a, "a\*" drops the values of a
    // and what lies below it, and "a" drops the key as a whole. The colon is looked for first, so
    // a change that contains one is read as a value.
    for (const std::string& change : changes) {
        if (const size_t colon = change.find(':'); colon != std::string::npos) {
            auto key = tree.find(change.substr(0, colon));
            if (key != tree.end()) {
                key->second.erase(change.substr(colon + 1));
            }
        } else if (change.ends_with("\\*")) {
            const std::string path = change.substr(0, change.size() - 2);
            // The key is put back, empty, only if it was there. That way "a\*" still lets the
            // comparison notice when the call deleted a itself; adding it unconditionally would
            // hide the loss.
            const bool had = tree.contains(path);
            tree = WithoutSubtree(tree, path);
            if (had) {
                tree[path];
            }
        } else {
            tree = WithoutSubtree(tree, change);
        }
    }
    return tree;
}

// The hexadecimal value is part of both forms, so two texts are equal only for equal statuses. Run
// compares these texts to get readable failure messages.
std::string StatusText(Status status) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(status));
    std::string_view name = tessel::StatusName(status);
    return name.empty() ? std::string(hex) : std::string(name) + " (" + hex + ")";
}

std::string CodeText(FaultKind kind, LONG code) {
    char text[32];
    if (kind == FaultKind::NativeQuery) {
        // These codes are negative as LONG, so they are shown as unsigned hexadecimal.
        std::snprintf(text, sizeof text, "NTSTATUS 0x%08lx", static_cast<unsigned long>(code));
    } else {
        std::snprintf(text, sizeof text, "code %ld", static_cast<long>(code));
    }
    return text;
}

// MapWinError as the status table states it.
Status Mapped(LONG code) {
    switch (code) {
        case ERROR_SUCCESS:
            return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_BAD_PATHNAME:
        case ERROR_NO_MORE_ITEMS:
            return ERR_KEY_NOT_FOUND;
        case ERROR_ACCESS_DENIED:
            return ERR_ACCESS_DENIED;
        case ERROR_NOT_ENOUGH_MEMORY:
            return ERR_NO_MEMORY;
        case ERROR_INVALID_PARAMETER:
            return ERR_BAD_PARAMETER;
        case ERROR_MORE_DATA:
            return ERR_BUFFER_TOO_SMALL;
        // ERROR_INVALID_HANDLE from RegistryCodes has no case of its own and ends here.
        default:
            return ERR_UNEXPECTED;
    }
}

std::span<const std::string_view> FunctionsOf(FaultKind kind) {
    // Static, because the returned span points into the array. Allocation faults do not come this
    // way: Run and Expect branch off before they ask for functions.
    static constexpr std::string_view nativeQuery[] = {"ZwQueryKey"};
    if (kind == FaultKind::NativeQuery) {
        return nativeQuery;
    }
    return Interposer::RegistryFunctions();
}

const char* KindName(FaultKind kind, bool plural = false) {
    switch (kind) {
        case FaultKind::Registry:
            return plural ? "registry calls" : "registry call";
        case FaultKind::NativeQuery:
            return plural ? "native key queries" : "native key query";
        case FaultKind::Allocation:
            return plural ? "allocations" : "allocation";
    }
    return "";
}

// The failures of this test so far.
int FailuresSoFar() {
    // Needs a running test, since current_test_info() is null outside one. Callers compare the
    // count before and after a run; a plain "has failed" flag would stay set after the first
    // failure and say nothing about later runs.
    const testing::TestResult* result =
        testing::UnitTest::GetInstance()->current_test_info()->result();
    int failures = 0;
    for (int i = 0; i < result->total_part_count(); ++i) {
        failures += result->GetTestPartResult(i).failed() ? 1 : 0;
    }
    return failures;
}

// After this many failing runs an entry's sweep ends: the first messages tell.
constexpr int MAX_FAILING_RUNS = 3;

}  // namespace

// No codes are listed, which Expect reads as no limit on the code. AsWithout makes it expect the
// status and last error of the fault-free call.
Exception CloseIgnored(std::string_view why) {
    return {.functions = {"RegCloseKey"}, .answer = Exception::Answer::AsWithout, .why = why};
}

// Limited to one code and to walk steps. The same code at the index that was asked for does not
// match here, and unless another exception takes it, Mapped turns it into ERR_BUFFER_TOO_SMALL.
Exception WalkStepsOver() {
    return {.functions = {"RegEnumKeyExA", "RegEnumValueA"},
            .codes = {ERROR_MORE_DATA},
            .step = Step::Walk,
            .answer = Exception::Answer::AsWithout,
            .why = "the walk below the index steps over a name too long for its buffer"};
}

std::span<const LONG> RegistryCodes() {
    static constexpr LONG codes[] = {
        ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_PARAMETER,
        ERROR_MORE_DATA,      ERROR_NO_MORE_ITEMS, ERROR_INVALID_HANDLE,
    };
    return codes;
}

// The top bit is set in these values, so they are negative as LONG and fail the usual NT_SUCCESS
// test. That includes STATUS_BUFFER_OVERFLOW, which is a warning and not an error.
std::span<const LONG> NativeQueryCodes() {
    static const LONG codes[] = {
        static_cast<LONG>(0xC0000008u),  // STATUS_INVALID_HANDLE
        static_cast<LONG>(0xC0000022u),  // STATUS_ACCESS_DENIED
        static_cast<LONG>(0x80000005u),  // STATUS_BUFFER_OVERFLOW
    };
    return codes;
}

// The figures last for the whole process and start out empty on first use. A std::map keeps
// references valid when other kinds are added, so Sweep can hold one while Run asks for it again.
SweepFigures& Figures(FaultKind kind) {
    static std::map<FaultKind, SweepFigures> figures;
    return figures[kind];
}

// SweepRun ---------------------------------------------------------------------------------

SweepRun::SweepRun(tessel::Host& host, Interposer& rig, const ScratchKey& scratch)
    : host_(host), rig_(rig), scratch_(scratch) {}

// Covers a run that is left early; after an explicit Finish this does nothing.
SweepRun::~SweepRun() {
    Finish({});
}

std::string SweepRun::RootText(std::string_view path) const {
    return path.empty() ? scratch_.RootText() : scratch_.RootText() + "\\" + std::string(path);
}

// The order of the Bind calls gives the objects their index, and the per-side check of last errors
// takes object 0 as the source and object 1 as the destination. Properties and the root point are
// set before Ready. A binding without a root is not made ready, whatever its ready flag says.
tessel::RegistryObject& SweepRun::Bind(std::string_view path, const Binding& binding) {
    auto [status, registry] = tessel::RegistryObject::Create(host_);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(registry.SetReadOnly(!binding.writable), 0);
    EXPECT_EQ(registry.SetClean(binding.clean), 0);
    EXPECT_EQ(registry.SetWow64Key32((binding.view & KEY_WOW64_32KEY) != 0), 0);
    EXPECT_EQ(registry.SetWow64Key64((binding.view & KEY_WOW64_64KEY) != 0), 0);
    EXPECT_EQ(registry.SetEmptyNameAnyType(binding.emptyNameAnyType), 0);
    if (binding.strictOpen) {
        host_.SetHostBool(registry.get(), tessel::PROP_HOST_STRICT_OPEN, true);
    }
    if (binding.root) {
        EXPECT_EQ(registry.SetRootPoint(RootText(path)), 0);
    }
    if (binding.root && binding.ready) {
        EXPECT_EQ(registry.Ready(), 0) << "binding " << path;
        EXPECT_NE(registry.RootHandle().value, nullptr) << "binding " << path;
    }
    objects_.push_back(std::move(registry));
    return objects_.back();
}

tessel::RegistryObject& SweepRun::object(size_t index) {
    EXPECT_LT(index, objects_.size()) << "the run has no object " << index;
    // at() throws for a bad index, so the run stops there instead of using an object that does not
    // exist.
    return objects_.at(index);
}

// Gives the same handle for the same path and keeps it until Finish, so callers must not close it.
// Paths are compared as written: another spelling in upper or lower case opens a second handle.
HKEY SweepRun::Key(std::string_view path) {
    for (const auto& [name, key] : keys_) {
        if (name == path) {
            return key;
        }
    }
    HKEY key = nullptr;
    const std::string full =
        path.empty() ? scratch_.path() : scratch_.path() + "\\" + std::string(path);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, full.c_str(), 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS)
        << "cannot open " << full;
    keys_.emplace_back(std::string(path), key);
    return key;
}

void SweepRun::MayStayOpen(HKEY key) {
    if (key != nullptr) {
        mayStayOpen_.insert(key);
    }
}

// A capacity of 0 gives a record with a null block. Otherwise the block comes from the host's
// heap, as the call may free or replace it.
TextRecord& SweepRun::Record(uint32_t capacity) {
    void* block = nullptr;
    if (capacity != 0) {
        EXPECT_EQ(tessel::SysMemAlloc(host_.root(), &block, capacity), 0);
    }
    records_.push_back({block, UNTOUCHED, capacity});
    return records_.back();
}

// The run keeps the object and closes it in Finish, so the caller must not. Allocations made here,
// outside Faulted, are not among the fault points.
tessel::Object SweepRun::String(std::u16string_view text) {
    tessel::Object string = host_.CreateString(text);
    EXPECT_NE(string, nullptr);
    hostObjects_.push_back(string);
    return string;
}

tessel::Object SweepRun::Sample(const Bytes& payload) {
    tessel::Object sample = host_.CreateSample(HostBytes(payload));
    EXPECT_NE(sample, nullptr);
    hostObjects_.push_back(sample);
    return sample;
}

tessel::BufferObject& SweepRun::Buffer(tessel::BufferObject::Kind kind) {
    buffers_.emplace_back(host_.root(), kind);
    return buffers_.back();
}

// The fault is armed directly before the call and disarmed directly after it, so preparation and
// checks neither fail nor count. Arming resets the counters and disarming writes the outcome, so a
// second call would overwrite the first; Run checks that there was exactly one.
tessel::Status SweepRun::Faulted(const std::function<tessel::Status()>& call) {
    ++faultedCalls_;
    if (arm_) {
        arm_();
    }
    tessel::Status status = call();
    if (disarm_) {
        disarm_();
    }
    return status;
}

uint32_t SweepRun::LastError(size_t index) {
    tessel::Result<uint32_t> last = object(index).LastWinError();
    return last.status == 0 ? last.value : UNTOUCHED;
}

// Closes the objects, newest first, and then frees what the calls worked on. Run calls this before
// it compares handles and blocks, and a second call returns at once.
void SweepRun::Finish(const std::set<HKEY>& failedCloses) {
    if (finished_) {
        return;
    }
    finished_ = true;
    while (!objects_.empty()) {
        objects_.back().Close();
        objects_.pop_back();
    }
    for (const auto& [name, key] : keys_) {
        RegCloseKey(key);
    }
    keys_.clear();
    for (TextRecord& record : records_) {
        // The call under test may have freed or replaced the block, so the heap is asked whether
        // the pointer is still one of its own.
        if (record.text != nullptr && host_.heap().Owns(record.text)) {
            tessel::SysMemFree(host_.root(), record.text);
        }
    }
    records_.clear();
    for (tessel::Object object : hostObjects_) {
        host_.CloseObject(object);
    }
    hostObjects_.clear();
    buffers_.clear();

    // A RegCloseKey that was made to fail leaves its key open through no fault of the module. Such
    // keys and those passed to MayStayOpen are closed here; other leftovers stay in the
    // interposer's list and fail the comparison in Run.
    std::set<HKEY> allowed = mayStayOpen_;
    allowed.insert(failedCloses.begin(), failedCloses.end());
    for (HKEY key : rig_.OpenKeys()) {
        if (allowed.contains(key)) {
            // Both steps are needed: Release for the interposer's list, RegCloseKey for the handle
            // itself.
            rig_.Release(key);
            RegCloseKey(key);
        }
    }
}

// FaultSweep -------------------------------------------------------------------------------

FaultSweep::FaultSweep(tessel::Host& host, tessel::testing::HostProbe& probe, Interposer& rig,
                       const ScratchKey& scratch)
    : host_(host), probe_(probe), rig_(rig), scratch_(scratch) {}

void FaultSweep::Build(const SweepEntry& entry) {
    // Entries in a row often share their layout: the registry holds it already.
    if (built_ == nullptr || built_->layout != entry.layout) {
        // With a null sub-key this empties the scratch key, its values included, but keeps the key
        // itself, whose handle stays in use.
        ASSERT_EQ(RegDeleteTreeA(scratch_.key(), nullptr), ERROR_SUCCESS);
        const Tree tree = WithBeside(entry.layout);
        BuildTree(scratch_.key(), tree);
        // The tree is read back after building, so later comparisons set one snapshot against
        // another.
        pristine_ = Snapshot(scratch_.key());
        EXPECT_TRUE(SameTree(tree, pristine_)) << "the layout of " << entry.name;
    }
    built_ = &entry;
}

void FaultSweep::Restore(const SweepEntry& entry, const Tree& now) {
    if (!now.contains("") || !pristine_.contains("") || now.at("") != pristine_.at("")) {
        built_ = nullptr;
        Build(entry);
        return;
    }
    // Each key below the scratch key that differs is built again, with all below it.
    std::set<TreeName> tops;
    for (const Tree* tree : std::initializer_list<const Tree*>{&pristine_, &now}) {
        for (const auto& [path, values] : *tree) {
            if (!path.empty()) {
                tops.insert(TreeName(path.substr(0, path.find(u'\\'))));
            }
        }
    }
    for (const TreeName& top : tops) {
        const Tree part = Subtree(pristine_, top);
        if (part == Subtree(now, top)) {
            continue;
        }
        const LONG deleted = RegDeleteTreeW(scratch_.key(), top.wide());
        EXPECT_TRUE(deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND) << top;
        if (!part.empty()) {
            RegKey key = CreateKey(scratch_.key(), top);
            BuildTree(key.get(), part);
        }
    }
    EXPECT_TRUE(SameTree(pristine_, Snapshot(scratch_.key()))) << "the layout restored";
}

void FaultSweep::CheckRegistry(const SweepEntry& entry) {
    // An entry whose call writes must list its changes. With an empty list there is neither a
    // comparison nor a restore, and the next run would start from what this one left.
    if (entry.changes.empty()) {
        return;
    }
    const Tree now = Snapshot(scratch_.key());
    EXPECT_TRUE(SameTree(Outside(pristine_, entry.changes), Outside(now, entry.changes)))
        << "the call changed the registry outside what it works on";
    // The full trees are compared here, so changes that the entry allows are undone too before the
    // next run.
    if (now != pristine_) {
        Restore(entry, now);
    }
}

FaultSweep::Outcome FaultSweep::Run(const SweepEntry& entry, FaultKind kind, uint32_t nth,
                                    LONG code, const Outcome* rehearsal) {
    if (built_ != &entry) {
        Build(entry);
    }
    ++Figures(kind).runs;
    const std::vector<HKEY> openBefore = rig_.OpenKeys();
    const size_t handleErrorsBefore = rig_.HandleErrors().size();
    const size_t blocksBefore = host_.heap().LiveBlocks();
    const size_t heapErrorsBefore = host_.heap().Errors().size();
    const size_t objectsBefore = host_.LiveObjects();

    Outcome outcome;
    SweepRun run(host_, rig_, scratch_);
    if (entry.setup) {
        entry.setup(run);
    }
    uint64_t allocationsBefore = 0;
    run.SetFault(
        [&] {
            rig_.ResetCounts();
            allocationsBefore = host_.heap().Allocations();
            // Without a fault the calls are counted only: no call reaches the last number.
            if (kind == FaultKind::Allocation) {
                probe_.FailAllocationAfter(nth);
            } else {
                rig_.FailNthAmong(FunctionsOf(kind), nth != 0 ? nth : UINT32_MAX, code);
            }
        },
        [&] {
            if (kind == FaultKind::Allocation) {
                probe_.FailAllocationAfter(0);
                outcome.points =
                    static_cast<uint32_t>(host_.heap().Allocations() - allocationsBefore);
                outcome.faulted = nth != 0 && outcome.points >= nth;
            } else {
                rig_.StopFailingAmong();
                outcome.points = rig_.CallsAmong();
                outcome.failed = rig_.FailedAmong();
                outcome.faulted = outcome.failed.has_value();
            }
            outcome.log = rig_.Log();
            if (run.objects() > 0 && entry.lastErrorRule != LastErrorRule::None) {
                outcome.root = run.object(0).RootHandle().value;
            }
        });
    outcome.status = entry.call(run);
    EXPECT_EQ(run.faultedCalls(), 1u) << "an entry's call makes one call under the fault";

    if (nth != 0) {
        EXPECT_TRUE(outcome.faulted)
            << "the " << KindName(kind) << " " << nth << " was not reached this time ("
            << outcome.points << " made)\n"
            << rig_.LogText();
    }
    const Expected expected = rehearsal != nullptr
                                  ? Expect(entry, kind, nth, code, outcome, *rehearsal)
                                  : Expected{entry.status, entry.lastError, "no fault"};
    const std::string failedCall =
        outcome.failed.has_value() ? "\nthe failed call: " + Describe(*outcome.failed) : "";
    EXPECT_EQ(StatusText(outcome.status), StatusText(expected.status))
        << "status (" << expected.why << ")" << failedCall << "\nthe calls:\n"
        << rig_.LogText();
    CheckLastError(entry, run, outcome, expected, failedCall);
    if (!Failed(outcome.status) && entry.effect) {
        entry.effect(run);
    }
    // Whatever the call answered, an object's root key still serves the next call.
    for (size_t i = 0; i < run.objects(); ++i) {
        const tessel::Result<HKEY> root = run.object(i).RootHandle();
        if (root.status == 0 && root.value != nullptr) {
            uint32_t count = UNTOUCHED;
            EXPECT_EQ(run.object(i).GetKeyCount(&count, nullptr), 0)
                << "object " << i << "'s root key after the call" << failedCall;
        }
    }

    std::set<HKEY> failedCloses;
    if (outcome.failed.has_value() && outcome.failed->function == "RegCloseKey") {
        failedCloses.insert(outcome.failed->key);
    }
    run.Finish(failedCloses);
    EXPECT_EQ(rig_.OpenKeys(), openBefore) << "key handles left open\n" << rig_.LogText();
    EXPECT_EQ(rig_.HandleErrors().size(), handleErrorsBefore)
        << "closes of keys that were not open:\n"
        << testing::PrintToString(rig_.HandleErrors());
    EXPECT_EQ(host_.heap().LiveBlocks(), blocksBefore) << "host blocks left allocated";
    const std::vector<std::string> heapErrors = host_.heap().Errors();
    for (size_t i = heapErrorsBefore; i < heapErrors.size(); ++i) {
        ADD_FAILURE() << "host heap: " << heapErrors[i];
    }
    EXPECT_EQ(host_.LiveObjects(), objectsBefore) << "host objects left open";
    CheckRegistry(entry);
    return outcome;
}

FaultSweep::Expected FaultSweep::Expect(const SweepEntry& entry, FaultKind kind, uint32_t nth,
                                        LONG code, const Outcome& outcome,
                                        const Outcome& rehearsal) const {
    auto answer = [&](const Exception& exception) -> Expected {
        if (exception.answer == Exception::Answer::AsWithout) {
            return {entry.status, entry.lastError, std::string(exception.why)};
        }
        // An exception that names no last error of its own expects the injected code.
        return {exception.status, exception.lastError.value_or(code), std::string(exception.why)};
    };
    if (kind == FaultKind::Allocation) {
        // The first match decides, here and in the registry list below, so a narrow exception must
        // stand before a wider one. The bounds from and to are both included.
        for (const Exception& exception : entry.allocation) {
            if (nth >= exception.from && nth <= exception.to) {
                return answer(exception);
            }
        }
        return {entry.noMemoryStatus, entry.noMemoryLastError, "a failed allocation"};
    }

    // Where the failed call stands in the log, and among the calls of its function. Only the
    // swept functions fail: an injected answer of another (the 9x family's GetVersion) is none.
    const std::span<const std::string_view> swept = FunctionsOf(kind);
    size_t position = outcome.log.size();
    uint32_t ofFunction = 0;
    for (size_t i = 0; i < outcome.log.size(); ++i) {
        if (outcome.failed.has_value() && outcome.log[i].function == outcome.failed->function) {
            // Counted before the test for the injected call, so the failed call counts itself. If
            // the second RegEnumKeyExA fails, this is 2, and an exception from 2 to 2 matches it.
            ++ofFunction;
        }
        if (outcome.log[i].injected &&
            std::find(swept.begin(), swept.end(), outcome.log[i].function) != swept.end()) {
            position = i;
            break;
        }
    }
    if (position < outcome.log.size()) {
        const CallRecord& failed = outcome.log[position];
        // A walk step is followed by the next index of the same enumeration: through the same
        // function while the walk goes on, through its wide form where that index is the one
        // asked for and its name is read in UTF-16. Both calls are read from the rehearsal, the
        // nth among the swept functions and the one after it: other calls (the platform's
        // version) and key handle values may differ from run to run.
        bool walk = false;
        std::vector<const CallRecord*> around;
        uint32_t among = 0;
        for (const CallRecord& call : rehearsal.log) {
            if (std::find(swept.begin(), swept.end(), call.function) == swept.end()) {
                continue;
            }
            ++among;
            if (among == nth || among == nth + 1) {
                around.push_back(&call);
            }
        }
        // The last swept call of the rehearsal has no successor, so it cannot be a walk step.
        if (around.size() == 2) {
            const CallRecord& step = *around[0];
            const CallRecord& next = *around[1];
            // Index 3 followed by index 4 on the same key is a walk step. The handles can be
            // compared because both calls come from the rehearsal; against the failed call only
            // function and index are compared, which also shows that the two runs are in step.
            walk = step.function == failed.function && step.detail == failed.detail &&
                   (next.function == step.function || next.function == WideFormOf(step.function)) &&
                   next.key == step.key && next.detail == step.detail + 1;
        }
        for (const Exception& exception : entry.registry) {
            const bool function = exception.functions.empty() ||
                                  std::find(exception.functions.begin(), exception.functions.end(),
                                            failed.function) != exception.functions.end();
            const bool matchesCode =
                exception.codes.empty() || std::find(exception.codes.begin(), exception.codes.end(),
                                                     code) != exception.codes.end();
            const bool place = ofFunction >= exception.from && ofFunction <= exception.to;
            const bool step = exception.step == Step::Any || walk;
            // An exception for the root key wants the failed call's key to be the root, and one
            // for other keys wants it to differ.
            const bool key =
                exception.key == Exception::OnKey::Any ||
                (exception.key == Exception::OnKey::Root) == (failed.key == outcome.root);
            if (function && matchesCode && place && step && key) {
                return answer(exception);
            }
        }
    }
    if (kind == FaultKind::NativeQuery) {
        // The status does not depend on which NTSTATUS was injected, and the last Windows error is
        // expected to be 0.
        return {ERR_UNEXPECTED, 0, "a failed native key query"};
    }
    return {Mapped(code), code, "the code's status"};
}

void FaultSweep::CheckLastError(const SweepEntry& entry, SweepRun& run, const Outcome& outcome,
                                const Expected& expected, const std::string& failedCall) const {
    switch (entry.lastErrorRule) {
        case LastErrorRule::None:
            return;
        case LastErrorRule::Object:
            EXPECT_EQ(static_cast<int32_t>(run.LastError()), expected.lastError)
                << "PROP_LAST_WIN_ERROR (" << expected.why << ")" << failedCall;
            return;
        case LastErrorRule::PerSide:
            break;
    }
    // Each side's keys: its root key and every key opened below one of them.
    std::map<HKEY, size_t> sideOf;
    // The handles of the root keys start the map, and the loop over the log below adds the keys
    // opened from them.
    for (size_t side = 0; side < 2 && side < run.objects(); ++side) {
        sideOf[run.object(side).RootHandle().value] = side;
    }
    // A copy that fails closes the keys it opened on its way back; each side's last error
    // keeps what it was when the copy failed.
    size_t unwind = outcome.log.size();
    // With the log open, set (failed), close, close, unwind ends at 2: the set is the last result
    // that counts. Calls outside the registry functions are stepped over on the way back.
    if (Failed(outcome.status)) {
        while (unwind > 0 && (outcome.log[unwind - 1].function == "RegCloseKey" ||
                              !outcome.log[unwind - 1].function.starts_with("Reg"))) {
            --unwind;
        }
    }
    std::array<int64_t, 2> last = {0, 0};
    for (size_t i = 0; i < outcome.log.size(); ++i) {
        const CallRecord& call = outcome.log[i];
        auto found = sideOf.find(call.key);
        if (found == sideOf.end()) {
            continue;
        }
        const size_t side = found->second;
        if (i < unwind) {
            last[side] = call.result;
        }
        if (call.opened != nullptr) {
            // A key opened below a side's key belongs to that side. This assigns rather than
            // inserts because Windows may reuse the value of a closed handle for a key of the
            // other side.
            sideOf[call.opened] = side;
        }
    }
    for (size_t side = 0; side < 2 && side < run.objects(); ++side) {
        EXPECT_EQ(static_cast<int64_t>(static_cast<int32_t>(run.LastError(side))), last[side])
            << "PROP_LAST_WIN_ERROR of the " << (side == 0 ? "source" : "destination")
            << ": the last registry result on its side"
            << (unwind < outcome.log.size() ? " before the closes of the failure" : "")
            << failedCall;
    }
}

// The rehearsal's count sets the range of the loop, so the sweep ends early if that run already
// fails. Faulted runs may make fewer calls than the rehearsal, but its numbering still holds up to
// the failed one.
void FaultSweep::Sweep(const SweepEntry& entry, FaultKind kind) {
    SweepFigures& figures = Figures(kind);
    ++figures.entries;
    SCOPED_TRACE(testing::Message() << "entry \"" << entry.name << "\", " << KindName(kind, true));
    const int failuresBefore = FailuresSoFar();
    const Outcome rehearsal = [&] {
        SCOPED_TRACE("without a fault");
        return Run(entry, kind, 0, 0, nullptr);
    }();
    if (FailuresSoFar() != failuresBefore) {
        return;
    }
    figures.faultPoints += rehearsal.points;
    if (std::getenv("WIN32_REG_SWEEP_VERBOSE") != nullptr) {
        std::printf("  %-72s %4u %s\n", entry.name.c_str(), rehearsal.points, KindName(kind, true));
    }
    const std::span<const LONG> codes = kind == FaultKind::Registry      ? RegistryCodes()
                                        : kind == FaultKind::NativeQuery ? NativeQueryCodes()
                                                                         : std::span<const LONG>();
    // Allocation faults carry no code, so this single placeholder gives them one pass through the
    // loop; Run does not use it for them.
    const LONG noCode[] = {0};
    int failingRuns = 0;
    for (LONG code : codes.empty() ? std::span<const LONG>(noCode) : codes) {
        if (kind != FaultKind::Allocation && rehearsal.points > 0) {
            figures.codes.insert(code);
        }
        for (uint32_t nth = 1; nth <= rehearsal.points; ++nth) {
            const int before = FailuresSoFar();
            {
                SCOPED_TRACE(testing::Message()
                             << KindName(kind) << " " << nth << " of " << rehearsal.points
                             << (kind != FaultKind::Allocation ? ", " + CodeText(kind, code) : ""));
                Run(entry, kind, nth, code, &rehearsal);
            }
            // The counter goes up only for a run that added failures, and it runs on across the
            // codes of the entry.
            if (FailuresSoFar() != before && ++failingRuns >= MAX_FAILING_RUNS) {
                ADD_FAILURE() << "the sweep of this entry ends after " << failingRuns
                              << " failing runs";
                return;
            }
        }
    }
}

void FaultSweep::Sweep(std::span<const SweepEntry> entries, FaultKind kind) {
    for (const SweepEntry& entry : entries) {
        Sweep(entry, kind);
    }
    // built_ points into the caller's entries, which may be gone by the next sweep. A new entry at
    // the same address would otherwise pass for the one already built.
    built_ = nullptr;
}

}  // namespace win32_reg::test

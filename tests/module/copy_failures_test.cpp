// Failures in the middle of a copy over a small tree of three levels: registry calls of the
// source or the destination that fail, values that change between their size query and their
// read, enumerations and counts that fail, host allocations that fail and a value type that
// cannot be written. Each ends the walk with the first failure, unchanged: what was copied
// before it stays in the destination, nothing after it is read or written, every key the walk
// opened is closed again, no host block is left, the source is untouched and the destination's
// root key still takes values.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/status.h"
#include "registry/interface.h"
#include "support/module_fixture.h"
#include "support/registry_tree.h"
#include "support/read_values.h"
#include "support/reg_tool.h"
#include "support/scratch_key.h"
#include "support/value_bytes.h"
#include "support/value_change.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;
using tessel::Status;

// The lines of a tree: "key A\A1" for a sub-key, "value A\A1\x1 = <stored value>" for a value.
// A value's `path` is that of its key below the copied one, with a trailing backslash ("" for
// the copied key itself, "A\A1\" below); a key's path has none.
std::string KeyLine(const std::string& path) {
    return "key " + path;
}
std::string ValueLine(const std::string& path, const std::string& name) {
    return "value " + path + name + " = ";
}
std::string ValueLine(const std::string& path, const std::string& name, const StoredValue& value) {
    return ValueLine(path, name) + Describe(value);
}

void WalkKey(HKEY key, const std::string& path, std::vector<std::string>& lines) {
    for (const std::string& name : ValueNames(key)) {
        lines.push_back(ValueLine(path, name) + Describe(ReadStored(key, name)));
    }
    for (const std::string& name : SubKeyNames(key)) {
        lines.push_back(KeyLine(path + name));
        HKEY subKey = nullptr;
        ASSERT_EQ(RegOpenKeyExA(key, name.c_str(), 0, KEY_READ, &subKey), ERROR_SUCCESS) << name;
        WalkKey(subKey, path + name + "\\", lines);
        RegCloseKey(subKey);
    }
}

// The tree below `key` in the order a copy walks it, read directly: a key's values in index
// order, then each sub-key followed by its own lines. Each line is one step of the copy.
std::vector<std::string> Walk(HKEY key) {
    std::vector<std::string> lines;
    WalkKey(key, "", lines);
    return lines;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The tree below `key`, in an order that does not depend on the registry's.
std::vector<std::string> Contents(HKEY key) {
    return Sorted(Walk(key));
}

// What a copy that stopped at the step whose line starts with `stop` has written: the steps
// of `walk` before it.
std::vector<std::string> WrittenBefore(const std::vector<std::string>& walk,
                                       const std::string& stop) {
    auto found = std::find_if(walk.begin(), walk.end(),
                              [&stop](const std::string& line) { return line.starts_with(stop); });
    EXPECT_NE(found, walk.end()) << "no step " << stop;
    return Sorted(std::vector<std::string>(walk.begin(), found));
}

// `lines` with the line that starts with `start` replaced.
std::vector<std::string> Replaced(std::vector<std::string> lines, const std::string& start,
                                  const std::string& line) {
    auto found = std::find_if(lines.begin(), lines.end(), [&start](const std::string& each) {
        return each.starts_with(start);
    });
    EXPECT_NE(found, lines.end()) << "no line " << start;
    if (found != lines.end()) {
        *found = line;
    }
    return Sorted(std::move(lines));
}

// The calls of one function in a log, in order; FailCall counts them from 1.
std::vector<CallRecord> Calls(const std::vector<CallRecord>& log, std::string_view function) {
    std::vector<CallRecord> calls;
    for (const CallRecord& call : log) {
        if (call.function == function) {
            calls.push_back(call);
        }
    }
    return calls;
}

// The position among the calls of `function`, counted from 1, of the first one named `name`.
uint32_t PositionOf(const std::vector<CallRecord>& log, std::string_view function,
                    const std::string& name) {
    const std::vector<CallRecord> calls = Calls(log, function);
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].name == name) {
            return static_cast<uint32_t>(i + 1);
        }
    }
    ADD_FAILURE() << "no call " << function << " of " << name;
    return 0;
}

// The key that the first successful RegOpenKeyExA of `name` in the log handed out.
HKEY OpenedIn(const std::vector<CallRecord>& log, const std::string& name) {
    for (const CallRecord& call : log) {
        if (call.function == "RegOpenKeyExA" && call.name == name && call.opened != nullptr) {
            return call.opened;
        }
    }
    ADD_FAILURE() << "no key " << name << " opened";
    return nullptr;
}

// The index in the log of the one call the interposer answered with a failure.
size_t InjectedIndex(const std::vector<CallRecord>& log) {
    size_t index = log.size();
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].injected) {
            EXPECT_EQ(index, log.size()) << "a second injected call: " << Describe(log[i]);
            index = i;
        }
    }
    EXPECT_LT(index, log.size()) << "no call failed";
    return index;
}

// After the call at `index` the walk only closes what it opened.
void ExpectOnlyClosesAfter(const std::vector<CallRecord>& log, size_t index) {
    for (size_t i = index + 1; i < log.size(); ++i) {
        EXPECT_EQ(log[i].function, "RegCloseKey") << "after the failure: " << Describe(log[i]);
    }
}

struct Destination {
    RegistryObject object;
    RegKey key;  // the test's own handle to the destination's root key
};

// What one copy gave, read before the destination's root key is tried.
struct Outcome {
    Status status = static_cast<Status>(UNTOUCHED);
    std::vector<CallRecord> log;        // the module's registry calls during the copy
    std::vector<std::string> contents;  // the destination's tree afterwards
    uint32_t sourceError = UNTOUCHED;   // PROP_LAST_WIN_ERROR of each side
    uint32_t destinationError = UNTOUCHED;
    uint64_t allocations = 0;  // host heap requests during the copy
};

struct RunOptions {
    const char* byName = nullptr;  // CopyKeyByName of this name instead of CopyKey
    uint64_t failAllocation = 0;   // FailAllocationAfter for the copy; 0: none
    // The source's tree after the copy, when the test changes it on the way.
    std::optional<std::vector<std::string>> sourceAfter;
};

// The source tree below the scratch key's sub-key "src", three levels with values at each:
//   s1 "top", s2 7, s3 {0 1 2}
//   A: a1 "alpha", a2 2
//     A1: x1 {0 1 2 3 4}, x2 "deep"
//   B: b1 3, b2 "beta"
//     B1: y1 "leaf"
// Names are created in their sorted order, so the registry's index order is the same whether
// it keeps insertion order or sorts. Texts are written as ANSI REG_SZ.
class CopyFailuresTest : public LoadedModuleTest {
  protected:
    void SetUp() override {
        LoadedModuleTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        Add("");
        PutAnsiText(Key(""), "s1", "top");
        PutDword(Key(""), "s2", 7);
        PutBytes(Key(""), "s3", Pattern(3));
        Add("A\\");
        PutAnsiText(Key("A\\"), "a1", "alpha");
        PutDword(Key("A\\"), "a2", 2);
        Add("A\\A1\\");
        PutBytes(Key("A\\A1\\"), "x1", Pattern(5));
        PutAnsiText(Key("A\\A1\\"), "x2", "deep");
        Add("B\\");
        PutDword(Key("B\\"), "b1", 3);
        PutAnsiText(Key("B\\"), "b2", "beta");
        Add("B\\B1\\");
        PutAnsiText(Key("B\\B1\\"), "y1", "leaf");
    }

    // The test's own handle to a key of the source tree ("" for its top, "A\A1\" below).
    HKEY Key(const std::string& path) const {
        for (const auto& [each, key] : sourceKeys_) {
            if (each == path) {
                return key.get();
            }
        }
        ADD_FAILURE() << "no source key " << path;
        return nullptr;
    }

    // A fresh read-only object on the source tree.
    RegistryObject Source() { return ReadyObject(host_, scratch_.RootText() + "\\src"); }

    // A fresh writable object on the scratch key's empty sub-key `name`.
    Destination MakeDestination(const std::string& name) {
        Destination destination;
        destination.key = CreateKey(scratch_.key(), name);
        destination.object = ReadyObject(host_, scratch_.RootText() + "\\" + name, true);
        return destination;
    }

    // The module's registry calls of a copy that succeeds, made with fresh objects as every
    // run of a test is, so that a run can pick the call to fail by its position.
    std::vector<CallRecord> Rehearse() {
        RegistryObject source = Source();
        Destination destination = MakeDestination("rehearsal");
        interposer_->ResetCounts();
        EXPECT_EQ(source.CopyKey(nullptr, destination.object.get(), nullptr), 0);
        std::vector<CallRecord> log = interposer_->Log();
        source.Close();
        destination.object.Close();
        interposer_->ResetCounts();
        return log;
    }

    // One copy from `source` into `destination`'s root key. Checks what every copy, failed or
    // not, must leave: each key the copy opened closed again, no host block, the source as it
    // was (or as options.sourceAfter says) and the destination's root key open for a value.
    Outcome Run(const RegistryObject& source, const Destination& destination,
                RunOptions options = {}) {
        const std::vector<std::string> sourceBefore = Contents(Key(""));
        const std::vector<HKEY> keysBefore = interposer_->OpenKeys();
        const size_t blocksBefore = host_.heap().LiveBlocks();
        const uint64_t allocationsBefore = host_.heap().Allocations();
        interposer_->ResetCounts();

        Outcome outcome;
        probe_.FailAllocationAfter(options.failAllocation);
        outcome.status = options.byName != nullptr
                             ? source.CopyKeyByName(options.byName, destination.object.get())
                             : source.CopyKey(nullptr, destination.object.get(), nullptr);
        probe_.FailAllocationAfter(0);
        outcome.allocations = host_.heap().Allocations() - allocationsBefore;
        outcome.log = interposer_->Log();

        EXPECT_EQ(interposer_->OpenKeys(), keysBefore) << "keys the copy left open or closed\n"
                                                       << interposer_->LogText();
        EXPECT_EQ(host_.heap().LiveBlocks(), blocksBefore) << "host blocks left by the copy";
        EXPECT_EQ(Contents(Key("")), options.sourceAfter.value_or(sourceBefore))
            << "the copy changed its source";
        outcome.sourceError = LastWinError(source);
        outcome.destinationError = LastWinError(destination.object);
        outcome.contents = Contents(destination.key.get());

        EXPECT_EQ(destination.object.SetValue(nullptr, "after", value_type::AnsiText, "ok", 3), 0);
        EXPECT_EQ(ReadStored(destination.key.get(), "after"), WideValue(u"ok"));
        return outcome;
    }

    ScratchKey scratch_;

  private:
    void Add(const std::string& path) {
        const std::string below = "src\\" + path;
        sourceKeys_.emplace_back(path,
                                 CreateKey(scratch_.key(), below.substr(0, below.size() - 1)));
    }

    std::vector<std::pair<std::string, RegKey>> sourceKeys_;
};

// A read-only source opens sub-keys with KEY_READ only, so one failed RegOpenKeyExA is the
// whole open. Failed: the open of B below the source's root key (the second level of the
// tree), after A's subtree was copied, and the open of A1 below A (the third level), after
// A's values were copied. The failure at A1 is followed by the closes of A on both sides;
// the source's last error keeps the failure's code through them.
TEST_F(CopyFailuresTest, AnAccessDeniedSourceSubKeyEndsTheCopyWithoutCreatingIt) {
    struct Case {
        const char* name;
        const char* parent;  // "" for the source's root key
        const char* stop;    // the step that was not taken
        uint32_t sourceError;
    };
    const Case cases[] = {
        {"B", "", "B", ERROR_ACCESS_DENIED},
        {"A1", "A", "A\\A1", ERROR_ACCESS_DENIED},
    };
    const std::vector<CallRecord> rehearsal = Rehearse();
    const std::vector<std::string> walk = Walk(Key(""));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryObject source = Source();
        Destination destination = MakeDestination(std::string("dst_") + c.name);
        interposer_->FailCall("RegOpenKeyExA", PositionOf(rehearsal, "RegOpenKeyExA", c.name),
                              ERROR_ACCESS_DENIED);
        const Outcome outcome = Run(source, destination);

        EXPECT_EQ(outcome.status, ERR_ACCESS_DENIED);
        const size_t failed = InjectedIndex(outcome.log);
        ASSERT_LT(failed, outcome.log.size());
        const CallRecord& open = outcome.log[failed];
        EXPECT_EQ(open.function, "RegOpenKeyExA");
        EXPECT_EQ(open.name, c.name);
        EXPECT_EQ(open.detail, static_cast<uint64_t>(KEY_READ));
        EXPECT_EQ(open.key, c.parent[0] == '\0' ? source.RootHandle().value
                                                : OpenedIn(outcome.log, c.parent));
        ExpectOnlyClosesAfter(outcome.log, failed);
        for (const CallRecord& create : Calls(outcome.log, "RegCreateKeyExA")) {
            EXPECT_NE(create.name, c.name) << Describe(create);
        }
        EXPECT_EQ(outcome.contents, WrittenBefore(walk, KeyLine(c.stop)));
        EXPECT_EQ(outcome.sourceError, c.sourceError);
        EXPECT_EQ(outcome.destinationError, 0u);
    }
}

// The destination's create of a sub-key fails: the source sub-key opened for it is closed
// again at once and nothing below it is read; the destination keeps the failure's code through
// the closes that follow it.
TEST_F(CopyFailuresTest, AFailedDestinationCreateEndsTheCopyAndClosesTheSourceSubKey) {
    struct Case {
        const char* name;
        const char* stop;
        LONG error;
        Status status;
    };
    // B is made on the destination's root key, A1 below A, whose closes follow the failure.
    const Case cases[] = {
        {"B", "B", ERROR_ACCESS_DENIED, ERR_ACCESS_DENIED},
        {"B", "B", ERROR_NOT_ENOUGH_MEMORY, ERR_NO_MEMORY},
        {"A1", "A\\A1", ERROR_ACCESS_DENIED, ERR_ACCESS_DENIED},
        {"A1", "A\\A1", ERROR_NOT_ENOUGH_MEMORY, ERR_NO_MEMORY},
    };
    const std::vector<CallRecord> rehearsal = Rehearse();
    const std::vector<std::string> walk = Walk(Key(""));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", error " + std::to_string(c.error));
        RegistryObject source = Source();
        Destination destination =
            MakeDestination(std::string("dst_") + c.name + "_" + std::to_string(c.error));
        interposer_->FailCall("RegCreateKeyExA", PositionOf(rehearsal, "RegCreateKeyExA", c.name),
                              c.error);
        const Outcome outcome = Run(source, destination);

        EXPECT_EQ(outcome.status, c.status);
        const size_t failed = InjectedIndex(outcome.log);
        ASSERT_LT(failed, outcome.log.size());
        EXPECT_EQ(outcome.log[failed].function, "RegCreateKeyExA");
        EXPECT_EQ(outcome.log[failed].name, c.name);
        // The source's open of the same name came just before, and its key is the first one
        // closed after the failure.
        ASSERT_GT(failed, 0u);
        const CallRecord& open = outcome.log[failed - 1];
        EXPECT_EQ(open.function, "RegOpenKeyExA");
        EXPECT_EQ(open.name, c.name);
        ASSERT_NE(open.opened, nullptr);
        ASSERT_LT(failed + 1, outcome.log.size());
        EXPECT_EQ(outcome.log[failed + 1].function, "RegCloseKey");
        EXPECT_EQ(outcome.log[failed + 1].key, open.opened);
        ExpectOnlyClosesAfter(outcome.log, failed);
        EXPECT_EQ(outcome.contents, WrittenBefore(walk, KeyLine(c.stop)));
        EXPECT_EQ(outcome.sourceError, 0u);
        EXPECT_EQ(outcome.destinationError, static_cast<uint32_t>(c.error));
    }
}

// A value that grows between its size query and its read (rewritten by the test right before
// the module's second query of it): the read does not fit, and nothing of the value is
// written. At the top level the failing read is the source's last registry call; in A1 the
// closes of A1 and A follow it.
TEST_F(CopyFailuresTest, AValueThatGrowsBeforeItsReadEndsTheCopyUnwritten) {
    struct Case {
        const char* path;
        const char* name;
        bool added;  // not in the tree set up
        DWORD type;
        Bytes before;
        Bytes after;
        StoredValue grown;  // the value after the change, read back with the wide function
        uint32_t sourceError;
    };
    const Case cases[] = {
        {"", "s2g", true, REG_SZ, AnsiBytes("short"), AnsiBytes(Letters(100)),
         WideValue(Wide(Letters(100))), ERROR_MORE_DATA},
        // Below the top level too the source keeps the read's code through the closes.
        {"A\\A1\\", "x1", false, REG_BINARY, Pattern(5), Pattern(40), BinaryValue(Pattern(40)),
         ERROR_MORE_DATA},
        // One byte more is already too many: the read has room for the size queried only.
        {"A\\A1\\", "x3", true, REG_BINARY, Pattern(5), Pattern(6), BinaryValue(Pattern(6)),
         ERROR_MORE_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutValue(Key(c.path), c.name, c.type, c.before.data(), c.before.size());
        const std::vector<std::string> walk = Walk(Key(""));
        const std::vector<std::string> sourceAfter =
            Replaced(walk, ValueLine(c.path, c.name), ValueLine(c.path, c.name, c.grown));
        RegistryObject source = Source();
        Destination destination = MakeDestination(std::string("dst_") + c.name);
        {
            ValueChange change(module_, Key(c.path), c.name, 2, c.type, c.after);
            const Outcome outcome = Run(source, destination, {.sourceAfter = sourceAfter});

            EXPECT_TRUE(change.changed());
            EXPECT_EQ(change.queries(), 2u) << "the size query and the read, and no retry";
            EXPECT_EQ(outcome.status, ERR_BUFFER_TOO_SMALL);
            size_t failed = outcome.log.size();
            for (size_t i = 0; i < outcome.log.size(); ++i) {
                if (outcome.log[i].function == "RegQueryValueExA") {
                    failed = i;
                }
            }
            ASSERT_LT(failed, outcome.log.size());
            EXPECT_EQ(outcome.log[failed].name, c.name);
            EXPECT_EQ(outcome.log[failed].result, ERROR_MORE_DATA);
            ExpectOnlyClosesAfter(outcome.log, failed);
            for (const CallRecord& set : Calls(outcome.log, "RegSetValueExA")) {
                EXPECT_NE(set.name, c.name) << Describe(set);
            }
            EXPECT_EQ(outcome.contents, WrittenBefore(walk, ValueLine(c.path, c.name)));
            EXPECT_EQ(outcome.sourceError, c.sourceError);
            EXPECT_EQ(outcome.destinationError, 0u);
        }
        // The next row starts from the tree set up.
        if (c.added) {
            EXPECT_EQ(RegDeleteValueA(Key(c.path), c.name), ERROR_SUCCESS);
        } else {
            PutValue(Key(c.path), c.name, c.type, c.before.data(), c.before.size());
        }
    }
}

// A value that shrinks between its size query and its read, after a longer value before it
// in the same key filled the data buffer (a heap block of 300 bytes, or 200 bytes of the
// buffer's inline storage): the destination holds exactly the bytes that the read delivered,
// without the longer value's tail, with the type kept, and the copy goes on to the end.
TEST_F(CopyFailuresTest, AValueThatShrinksBeforeItsReadIsWrittenAsItNowIs) {
    struct Case {
        const char* label;
        DWORD type;
        Bytes longer;
        Bytes before;
        Bytes after;
        StoredValue expected;  // read back with the wide function
    };
    const Case cases[] = {
        {"binary", REG_BINARY, Pattern(300), Pattern(100), Bytes{9, 8, 7}, BinaryValue({9, 8, 7})},
        {"text", REG_SZ, AnsiBytes(Letters(200)), AnsiBytes(Letters(100)), AnsiBytes("abc"),
         WideValue(u"abc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HKEY a = Key("A\\");
        PutValue(a, "a3long", c.type, c.longer.data(), c.longer.size());
        PutValue(a, "a4shrink", c.type, c.before.data(), c.before.size());
        const std::vector<std::string> names = ValueNames(a);
        ASSERT_EQ(names, (std::vector<std::string>{"a1", "a2", "a3long", "a4shrink"}));
        const std::vector<std::string> sourceAfter = Replaced(
            Walk(Key("")), ValueLine("A\\", "a4shrink"), ValueLine("A\\", "a4shrink", c.expected));

        RegistryObject source = Source();
        Destination destination = MakeDestination(std::string("dst_") + c.label);
        {
            ValueChange change(module_, a, "a4shrink", 2, c.type, c.after);
            const Outcome outcome = Run(source, destination, {.sourceAfter = sourceAfter});

            EXPECT_TRUE(change.changed());
            EXPECT_EQ(change.queries(), 2u);
            EXPECT_EQ(outcome.status, 0);
            EXPECT_EQ(outcome.contents, sourceAfter);
            RegKey copied = CreateKey(destination.key.get(), "A");
            EXPECT_EQ(ReadStored(copied.get(), "a4shrink"), c.expected);
            EXPECT_EQ(ReadStored(copied.get(), "a4shrink", QueryWith::Ansi),
                      (StoredValue{c.type, c.after}));
        }
        EXPECT_EQ(RegDeleteValueA(a, "a3long"), ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteValueA(a, "a4shrink"), ERROR_SUCCESS);
    }
}

// The walk's shrunk value as Wine's own reg tool sees it: three bytes, nothing of the
// longer value before it.
TEST_F(CopyFailuresTest, RegToolSeesOnlyTheShrunkBytes) {
    HKEY a = Key("A\\");
    PutBytes(a, "a3long", Bytes(300, 0xEE));
    PutBytes(a, "a4shrink", Bytes(100, 0xEE));
    RegistryObject source = Source();
    Destination destination = MakeDestination("dst");
    {
        ValueChange change(module_, a, "a4shrink", 2, REG_BINARY, Bytes{0xAB, 0xCD, 0xEF});
        const std::vector<std::string> sourceAfter =
            Replaced(Walk(Key("")), ValueLine("A\\", "a4shrink"),
                     ValueLine("A\\", "a4shrink", BinaryValue({0xAB, 0xCD, 0xEF})));
        EXPECT_EQ(Run(source, destination, {.sourceAfter = sourceAfter}).status, 0);
    }
    const RegToolResult query =
        RunRegTool("query \"HKCU\\" + scratch_.path() + "\\dst\\A\" /v a4shrink");
    ASSERT_EQ(query.exitCode, 0) << query.output;
    EXPECT_NE(query.output.find("a4shrink    REG_BINARY    ABCDEF\r\n"), std::string::npos)
        << query.output;
    EXPECT_EQ(query.output.find("ABCDEFEE"), std::string::npos) << query.output;
}

// Enumerations that fail: the value name of the second value of the source's root key (s2),
// and the sub-key name of its second sub-key (B, after A's subtree). Each name is asked for
// twice, its size and then the name itself, and each time the entry at index 0 is stepped
// over first with the ANSI function, before the wide one reads index 1; failed at the first
// wide call that reads that index (the size query), at the walk step just before it, or at the
// second wide call that reads it (the name read). A walk step that reports a name too long for
// the walk's buffer does not stop the walk.
TEST_F(CopyFailuresTest, AFailedEnumerationEndsTheCopyWithItsStatus) {
    enum Step { SizeQuery, WalkStep, NameRead };
    const char* const stepNames[] = {"size query", "walk step", "name read"};
    struct Case {
        std::string_view walk;  // the enumeration's ANSI function, which walks
        std::string function;   // the function failed: the walk's, or its wide form
        Step step;
        LONG error;
        Status status;  // 0: the copy goes on to the end
    };
    std::vector<Case> cases;
    for (std::string_view walk : {"RegEnumValueA", "RegEnumKeyExA"}) {
        for (Step step : {SizeQuery, WalkStep, NameRead}) {
            const bool walkStep = step == WalkStep;
            const std::string function = walkStep ? std::string(walk) : WideFormOf(walk);
            cases.push_back({walk, function, step, ERROR_INVALID_HANDLE, ERR_UNEXPECTED});
            cases.push_back({walk, function, step, ERROR_NOT_ENOUGH_MEMORY, ERR_NO_MEMORY});
            cases.push_back({walk, function, step, ERROR_MORE_DATA,
                             walkStep ? static_cast<Status>(0) : ERR_BUFFER_TOO_SMALL});
            cases.push_back({walk, function, step, ERROR_NO_MORE_ITEMS, ERR_KEY_NOT_FOUND});
        }
    }
    const std::vector<CallRecord> rehearsal = Rehearse();
    const std::vector<std::string> walk = Walk(Key(""));
    // The rehearsal's root key: the one its first count was asked on.
    const std::vector<CallRecord> counts = Calls(rehearsal, "RegQueryInfoKeyA");
    ASSERT_FALSE(counts.empty());
    const HKEY rehearsalRoot = counts.front().key;

    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function + ", " + stepNames[c.step] + ", error " + std::to_string(c.error));
        const uint64_t index = c.step == WalkStep ? 0 : 1;
        // The places in the rehearsal's log of the wide calls on the root key that read index 1:
        // the size query and the name read first, then, for a value, the reads of its data.
        const std::string wide = WideFormOf(c.walk);
        std::vector<size_t> reads;
        for (size_t i = 0; i < rehearsal.size(); ++i) {
            if (rehearsal[i].function == wide && rehearsal[i].key == rehearsalRoot &&
                rehearsal[i].detail == 1) {
                reads.push_back(i);
            }
        }
        ASSERT_GE(reads.size(), 2u) << "the size query and the name read";
        // The walk step of the size query: the ANSI enumeration of index 0 just before it.
        size_t step = reads[0];
        while (step > 0 && rehearsal[step].function != c.walk) {
            --step;
        }
        ASSERT_EQ(rehearsal[step].function, c.walk);
        const size_t at = c.step == SizeQuery ? reads[0] : c.step == WalkStep ? step : reads[1];
        ASSERT_EQ(rehearsal[at].key, rehearsalRoot);
        ASSERT_EQ(rehearsal[at].detail, index);
        // Its position among the calls of its function, counted from 1 as FailCall counts.
        uint32_t position = 0;
        for (size_t i = 0; i <= at; ++i) {
            position += rehearsal[i].function == c.function ? 1 : 0;
        }

        RegistryObject source = Source();
        Destination destination = MakeDestination("dst" + std::to_string(++run));
        interposer_->FailCall(c.function, position, c.error);
        const Outcome outcome = Run(source, destination);

        EXPECT_EQ(outcome.status, c.status);
        const size_t failed = InjectedIndex(outcome.log);
        ASSERT_LT(failed, outcome.log.size());
        EXPECT_EQ(outcome.log[failed].function, c.function);
        EXPECT_EQ(outcome.log[failed].key, source.RootHandle().value);
        EXPECT_EQ(outcome.log[failed].detail, index);
        if (c.status == 0) {
            EXPECT_EQ(outcome.contents, Sorted(walk));
            EXPECT_EQ(outcome.sourceError, 0u);
        } else {
            ExpectOnlyClosesAfter(outcome.log, failed);
            const std::string stop = c.walk == "RegEnumValueA" ? ValueLine("", "s2") : KeyLine("B");
            EXPECT_EQ(outcome.contents, WrittenBefore(walk, stop));
            EXPECT_EQ(outcome.sourceError, static_cast<uint32_t>(c.error));
        }
        EXPECT_EQ(outcome.destinationError, 0u);
    }
}

// The source's queries of the second value of its root key (s2) that fail: the size query or
// the read. The first value is copied, nothing of s2 or after it.
TEST_F(CopyFailuresTest, AFailedValueQueryEndsTheCopyWithItsStatus) {
    struct Case {
        const char* name;
        uint32_t query;  // of s2, counted from 1
        LONG error;
        Status status;
    };
    const Case cases[] = {
        {"size query", 1, ERROR_INVALID_HANDLE, ERR_UNEXPECTED},
        {"size query", 1, ERROR_ACCESS_DENIED, ERR_ACCESS_DENIED},
        {"read", 2, ERROR_INVALID_HANDLE, ERR_UNEXPECTED},
    };
    const std::vector<CallRecord> rehearsal = Rehearse();
    const std::vector<std::string> walk = Walk(Key(""));
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", error " + std::to_string(c.error));
        const uint32_t position = PositionOf(rehearsal, "RegQueryValueExA", "s2") + c.query - 1;
        ASSERT_EQ(Calls(rehearsal, "RegQueryValueExA").at(position - 1).name, "s2");
        RegistryObject source = Source();
        Destination destination = MakeDestination("dst" + std::to_string(++run));
        interposer_->FailCall("RegQueryValueExA", position, c.error);
        const Outcome outcome = Run(source, destination);

        EXPECT_EQ(outcome.status, c.status);
        const size_t failed = InjectedIndex(outcome.log);
        ASSERT_LT(failed, outcome.log.size());
        EXPECT_EQ(outcome.log[failed].function, "RegQueryValueExA");
        EXPECT_EQ(outcome.log[failed].name, "s2");
        ExpectOnlyClosesAfter(outcome.log, failed);
        EXPECT_EQ(outcome.contents, WrittenBefore(walk, ValueLine("", "s2")));
        EXPECT_EQ(outcome.sourceError, static_cast<uint32_t>(c.error));
        EXPECT_EQ(outcome.destinationError, 0u);
    }
}

// The counts come from RegQueryInfoKeyA: the values and then the sub-keys of the source's root
// key, then those of A. A failed count ends the copy before the loop it was asked for.
TEST_F(CopyFailuresTest, AFailedCountEndsTheCopyWithItsStatus) {
    struct Case {
        uint32_t position;
        const char* key;   // "" for the source's root key
        const char* stop;  // the first step not taken
        LONG error;
        Status status;
        uint32_t sourceError;
    };
    const std::string firstStep = ValueLine("", "s1");
    const std::string rootKeys = KeyLine("A");
    const std::string aValues = ValueLine("A\\", "a1");
    const std::string aKeys = KeyLine("A\\A1");
    const Case cases[] = {
        {1, "", firstStep.c_str(), ERROR_INVALID_HANDLE, ERR_UNEXPECTED, ERROR_INVALID_HANDLE},
        {2, "", rootKeys.c_str(), ERROR_INVALID_HANDLE, ERR_UNEXPECTED, ERROR_INVALID_HANDLE},
        {2, "", rootKeys.c_str(), ERROR_ACCESS_DENIED, ERR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        // Below the top level the source keeps the count's code through the closes of A.
        {3, "A", aValues.c_str(), ERROR_INVALID_HANDLE, ERR_UNEXPECTED, ERROR_INVALID_HANDLE},
        {4, "A", aKeys.c_str(), ERROR_NOT_ENOUGH_MEMORY, ERR_NO_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
    };
    const std::vector<std::string> walk = Walk(Key(""));
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.position) + ", error " + std::to_string(c.error));
        RegistryObject source = Source();
        Destination destination = MakeDestination("dst" + std::to_string(++run));
        interposer_->FailCall("RegQueryInfoKeyA", c.position, c.error);
        const Outcome outcome = Run(source, destination);

        EXPECT_EQ(outcome.status, c.status);
        const size_t failed = InjectedIndex(outcome.log);
        ASSERT_LT(failed, outcome.log.size());
        EXPECT_EQ(outcome.log[failed].function, "RegQueryInfoKeyA");
        EXPECT_EQ(outcome.log[failed].key,
                  c.key[0] == '\0' ? source.RootHandle().value : OpenedIn(outcome.log, c.key));
        ExpectOnlyClosesAfter(outcome.log, failed);
        EXPECT_EQ(outcome.contents, WrittenBefore(walk, c.stop));
        EXPECT_EQ(outcome.sourceError, c.sourceError);
        EXPECT_EQ(outcome.destinationError, 0u);
    }
}

// Every host allocation that a copy makes fails in turn. The tree holds a value name of 259
// characters at the top and in A1, and values of 300 bytes in A and A1, so the name and the
// data buffers grow at more than one level.
TEST_F(CopyFailuresTest, EachFailedAllocationEndsTheCopyWithAPrefixWritten) {
    PutAnsiText(Key(""), Letters(259), "long name");
    PutBytes(Key("A\\"), "a3", Pattern(300));
    PutBytes(Key("A\\A1\\"), "x" + Letters(258), Pattern(300));
    const std::vector<std::string> walk = Walk(Key(""));

    size_t previous = 0;
    uint64_t failedRuns = 0;
    for (uint64_t k = 1; k <= 64; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        RegistryObject source = Source();
        Destination destination = MakeDestination("dst" + std::to_string(k));
        const uint64_t requestsBefore = host_.heap().Allocations();
        const Outcome outcome = Run(source, destination, {.failAllocation = k});

        if (outcome.allocations < k) {
            // Past the last allocation: the whole tree is copied.
            EXPECT_EQ(outcome.status, 0);
            EXPECT_EQ(outcome.contents, Sorted(walk));
            const std::vector<uint32_t> sizes = probe_.RequestSizes(requestsBefore);
            EXPECT_NE(std::find(sizes.begin(), sizes.end(), 260u), sizes.end());
            EXPECT_NE(std::find(sizes.begin(), sizes.end(), 300u), sizes.end());
            EXPECT_EQ(outcome.allocations, failedRuns);
            EXPECT_GE(failedRuns, 4u) << "a name and a data block at two levels";
            return;
        }
        ++failedRuns;
        EXPECT_EQ(outcome.status, ERR_NO_MEMORY);
        EXPECT_EQ(outcome.allocations, k) << "an allocation after the failed one";
        // The destination holds the first steps of the walk, at least as many as before.
        size_t steps = walk.size() + 1;
        for (size_t n = 0; n <= walk.size(); ++n) {
            if (Sorted(std::vector<std::string>(walk.begin(), walk.begin() + n)) ==
                outcome.contents) {
                steps = n;
            }
        }
        EXPECT_LE(steps, walk.size()) << "not a prefix of the copy";
        EXPECT_GE(steps, previous);
        previous = steps;
    }
    ADD_FAILURE() << "the copy still allocates after 64 failed allocations";
}

// The destination's RegSetValueExA fails at the nth value, for every n of the tree: the
// values before it are in the destination. Below the top level the closes of the open
// sub-keys follow the failure and store their own result as the destination's last error.
TEST_F(CopyFailuresTest, AFailedDestinationWriteEndsTheCopyAtThatValue) {
    const std::vector<CallRecord> writes = Calls(Rehearse(), "RegSetValueExA");
    const std::vector<std::string> walk = Walk(Key(""));
    std::vector<std::string> valueSteps;
    for (const std::string& line : walk) {
        if (line.starts_with("value ")) {
            valueSteps.push_back(line);
        }
    }
    ASSERT_EQ(writes.size(), valueSteps.size());
    for (uint32_t n = 1; n <= writes.size(); ++n) {
        const std::string& step = valueSteps[n - 1];
        SCOPED_TRACE(step);
        const std::string path = step.substr(6, step.find(" = ") - 6);  // "A\A1\x1"
        const size_t slash = path.rfind('\\');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        ASSERT_EQ(writes[n - 1].name, name);

        RegistryObject source = Source();
        Destination destination = MakeDestination("dst" + std::to_string(n));
        interposer_->FailCall("RegSetValueExA", n, ERROR_ACCESS_DENIED);
        const Outcome outcome = Run(source, destination);

        EXPECT_EQ(outcome.status, ERR_ACCESS_DENIED);
        const size_t failed = InjectedIndex(outcome.log);
        ASSERT_LT(failed, outcome.log.size());
        EXPECT_EQ(outcome.log[failed].function, "RegSetValueExA");
        EXPECT_EQ(outcome.log[failed].name, name);
        ExpectOnlyClosesAfter(outcome.log, failed);
        EXPECT_EQ(outcome.contents, WrittenBefore(walk, step));
        EXPECT_EQ(outcome.sourceError, 0u);
        EXPECT_EQ(outcome.destinationError, static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    }
}

// The same through CopyKeyByName: the named key's first value lands in the destination's root
// key, the second write fails, and the named key the copy opened is closed again.
TEST_F(CopyFailuresTest, AFailedWriteOfACopyByNameClosesTheNamedKey) {
    const std::vector<std::string> walk = Walk(Key("A\\"));
    RegistryObject source = Source();
    Destination destination = MakeDestination("dst");
    interposer_->FailCall("RegSetValueExA", 2, ERROR_ACCESS_DENIED);
    const Outcome outcome = Run(source, destination, {.byName = "A"});

    EXPECT_EQ(outcome.status, ERR_ACCESS_DENIED);
    const size_t failed = InjectedIndex(outcome.log);
    ASSERT_LT(failed, outcome.log.size());
    EXPECT_EQ(outcome.log[failed].name, "a2");
    ExpectOnlyClosesAfter(outcome.log, failed);
    const HKEY named = OpenedIn(outcome.log, "A");
    ASSERT_EQ(outcome.log.back().function, "RegCloseKey");
    EXPECT_EQ(outcome.log.back().key, named);
    EXPECT_EQ(outcome.contents, WrittenBefore(walk, ValueLine("", "a2")));
    EXPECT_EQ(outcome.sourceError, 0u);
    EXPECT_EQ(outcome.destinationError, static_cast<uint32_t>(ERROR_ACCESS_DENIED));
}

// A REG_MULTI_SZ value has no host type id: the destination's SetValue refuses it before any
// registry call, the values before it in index order are copied, and no sub-key is visited,
// neither below the top level (the value in the middle of the root key's values) nor below A.
// The source reads it as any text in ANSI form: the ANSI read, then the UTF-16 read of its
// exact form (its name converted first), measured and converted in the ANSI code page.
TEST_F(CopyFailuresTest, AValueWithoutAHostTypeEndsTheCopyBeforeTheSubKeys) {
    struct Case {
        const char* path;
        const char* name;  // sorted between the key's first and second value
    };
    const Case cases[] = {{"", "s2m"}, {"A\\", "a1m"}};
    static constexpr char MULTI[] = "one\0two\0";  // and the array's own zero
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutValue(Key(c.path), c.name, REG_MULTI_SZ, MULTI, sizeof MULTI);
        const std::vector<std::string> walk = Walk(Key(""));
        RegistryObject source = Source();
        Destination destination = MakeDestination(std::string("dst_") + c.name);
        const Outcome outcome = Run(source, destination);

        EXPECT_EQ(outcome.status, ERR_BAD_PARAMETER);
        size_t read = outcome.log.size();
        for (size_t i = 0; i < outcome.log.size(); ++i) {
            if (outcome.log[i].function == "RegQueryValueExA") {
                read = i;
            }
        }
        ASSERT_LT(read + 5, outcome.log.size());
        EXPECT_EQ(outcome.log[read].name, c.name);
        std::vector<std::string> exact;
        for (size_t i = read + 1; i <= read + 5; ++i) {
            const CallRecord& call = outcome.log[i];
            exact.push_back(std::string(call.function) + " " + call.name + " " +
                            std::to_string(call.detail));
        }
        EXPECT_EQ(exact,
                  (std::vector<std::string>{"lstrlenA  0", "MultiByteToWideChar  0",
                                            std::string("RegQueryValueExW ") + c.name + " 0",
                                            "WideCharToMultiByte  0", "WideCharToMultiByte  0"}));
        ExpectOnlyClosesAfter(outcome.log, read + 5);
        for (const CallRecord& set : Calls(outcome.log, "RegSetValueExA")) {
            EXPECT_NE(set.name, c.name) << Describe(set);
        }
        EXPECT_EQ(outcome.contents, WrittenBefore(walk, ValueLine(c.path, c.name)));
        EXPECT_EQ(outcome.sourceError, 0u);
        EXPECT_EQ(outcome.destinationError, 0u);
        EXPECT_EQ(RegDeleteValueA(Key(c.path), c.name), ERROR_SUCCESS);
    }
}

}  // namespace
}  // namespace win32_reg::test

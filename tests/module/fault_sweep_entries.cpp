/*
 * Builds the tables of calls that a fault sweep makes on the registry module, one table each for
 * NT, the 9x family and WOW64. An entry joins a key layout, a setup that binds objects, one module
 * call inside run.Faulted, and what must hold afterwards: status, effect, changed paths, and
 * exceptions where a failing system call does not surface as the call's own failure. Preparations
 * stand outside run.Faulted, so they are no part of the call under the fault. Checks inside a call
 * run after success and failure alike and therefore branch on the status. Entries outlive the
 * builders, so their lambdas hold copies or use objects of static lifetime.
 */
#include "fault_sweep_entries.h"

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

// Out keys start from this value instead of null. A call that never writes its out pointer can
// then be told from one that writes null, which is what the checks after a failed open depend on.
const HKEY SENTINEL_KEY = KeyValue(UNTOUCHED);

// Names and texts that make the module take a heap block.
// A name of 60 characters: its wide form does not fit the 50 inline characters, and a sub-key
// of that name does not fit the tree walk's 50 inline bytes.
const std::string LONG_NAME = "long_" + Letters(55);
// A value name of 300 characters: longer than Clean's 260 inline bytes and than the
// enumerators' own buffer.
const std::string LONGER_NAME = "a" + Letters(299);
// A value name of 259 characters, the longest a name size query takes: its 260 bytes grow a
// copy's name buffer.
const std::string COPY_NAME = "c" + Letters(258);
// 299 characters and the terminator: 600 bytes of wide text, above 512.
const std::u16string BIG_TEXT = Wide(Letters(299));
// 30 characters: their 9x ANSI buffer (five bytes a character) does not fit 100 bytes.
const std::u16string TEXT_30 = Wide(Letters(30));

// A caller buffer: `size` bytes of FILL.
struct Filled {
    // The size given here is larger than the size the tested call is told, for example 40 bytes
    // with 32 passed on. The surplus still holds FILL afterwards unless the call wrote past its
    // limit.
    explicit Filled(size_t size) : bytes(size, FILL) {}
    char* data() { return reinterpret_cast<char*>(bytes.data()); }
    // Looks at the bytes from `from` to the end and says nothing about those before it. With
    // `from` at or past the size the loop does not run and the answer is true. A success is
    // checked with the size of the result, a failure mostly with 0, which covers the whole buffer.
    bool UntouchedFrom(size_t from) const {
        for (size_t i = from; i < bytes.size(); ++i) {
            if (bytes[i] != FILL) {
                return false;
            }
        }
        return true;
    }
    // Reads up to the first zero byte, so the buffer must hold a terminator by then. Most callers
    // therefore use it in their success branch, and a terminator in the wrong place shows up as a
    // wrong text.
    std::string Text() const { return std::string(reinterpret_cast<const char*>(bytes.data())); }
    Bytes bytes;
};

// After a failed read of text in ANSI form the caller's buffer holds none of it: untouched,
// or cleared as far as the first read of the value reached (the module clears what the ANSI
// read delivered when it refuses to hand it out).
bool HoldsNoText(const Filled& buffer, size_t firstRead) {
    // The untouched case has to be settled first, because the loop below accepts zero bytes and
    // would reject a buffer that still holds FILL.
    if (buffer.UntouchedFrom(0)) {
        return true;
    }
    // The cleared part must be zero throughout, up to firstRead or the end of the buffer,
    // whichever comes first. For "hello" firstRead is 6: zeros at 0 to 5 and FILL from 6 on pass,
    // while an "h" left at 0 fails, and so does a part that is half zeros and half FILL.
    for (size_t i = 0; i < firstRead && i < buffer.bytes.size(); ++i) {
        if (buffer.bytes[i] != 0) {
            return false;
        }
    }
    return buffer.UntouchedFrom(firstRead);
}

// Gives an entry the setup that binds a single object. Path and binding are captured by value,
// since the entry is used long after the builder has returned, and the lambda is not mutable, so
// repeated runs bind with the same values.
std::function<void(SweepRun&)> BindTo(std::string path, Binding binding = {}) {
    return [path = std::move(path), binding](SweepRun& run) { run.Bind(path, binding); };
}

// Sets one field and leaves the others at the defaults of Binding. Entries that need a view or an
// object that is not ready spell out their own binding instead.
Binding Writable() {
    return {.writable = true};
}

// The destination after a whole copy: what it held, with the copied keys and values over it.
Tree Merged(Tree destination, const Tree& copied) {
    // A copied value replaces one of the same name, and anything else in the destination stays. In
    // the copy layout "dst\A" starts with "kept" and "src\A" brings "text", so the merged "A" has
    // both. The destination is a by-value parameter, so the caller's tree does not change.
    for (const auto& [path, values] : copied) {
        for (const auto& [name, value] : values) {
            destination[path][name] = value;
        }
        // A copied key without values, such as "src\B", never enters the inner loop, so this line
        // is what puts it in the result. For a path that is already there try_emplace does nothing
        // and the merged values stay.
        destination.try_emplace(path);
    }
    return destination;
}

// Applies to the first RegOpenKeyExA call alone, the one that opens the hive. A failure of a later
// open is a different case: the SetRootStr entry without strict open has its own rule for call 2,
// and the strict one has none.
Exception UserHiveFallsBack() {
    return {.functions = {"RegOpenKeyExA"},
            .from = 1,
            .to = 1,
            .answer = Answer::AsWithout,
            .why = "the user's hive cannot be opened: the path counts from HKEY_CURRENT_USER"};
}

// The tree walk of a deletion, which names the sub-keys in UTF-16: "no more sub-keys" where
// the count said more ends the walk, and the key, which still has sub-keys, cannot go.
Exception WalkEndsEarly() {
    // The expected code differs from the injected one. ERROR_NO_MORE_ITEMS just stops the walk;
    // the failure comes afterwards, when Windows refuses to delete a key that still has sub-keys
    // and answers ERROR_ACCESS_DENIED. That second code is the one the call must report.
    return {.functions = {"RegEnumKeyExW"},
            .codes = {ERROR_NO_MORE_ITEMS},
            .key = Exception::OnKey::NotRoot,
            .answer = Answer::Gives,
            .status = ERR_ACCESS_DENIED,
            .lastError = ERROR_ACCESS_DENIED,
            .why = "fewer sub-keys than counted end the walk; the key that keeps them cannot go"};
}

// The walks that empty a key read the entry at index 0 into a buffer that the count query
// sized: a longer name, as of an entry made since, is read again into a buffer for the
// longest name the registry holds.
Exception WalkRereadsALongerName() {
    // Both the ANSI and the UTF-16 enumerations are listed, for sub-keys and for values, so the
    // same rule serves the entries of all three platform tables. It has no call range, so it holds
    // wherever in the walk the code turns up.
    return {.functions = {"RegEnumKeyExW", "RegEnumValueW", "RegEnumKeyExA", "RegEnumValueA"},
            .codes = {ERROR_MORE_DATA},
            .answer = Answer::AsWithout,
            .why =
                "a name longer than the walk's buffer is read again into a buffer for the "
                "longest name"};
}

// Text read in ANSI form is read again in UTF-16; a value that needs more than the UTF-16
// buffer holds is read once more into a buffer of the size the registry reports.
Exception ExactTextRereads() {
    // Covers the UTF-16 query only. Where ERROR_MORE_DATA from the ANSI query is also absorbed, as
    // with a buffer object, the entry adds a separate rule limited to the first call.
    return {.functions = {"RegQueryValueExW"},
            .codes = {ERROR_MORE_DATA},
            .answer = Answer::AsWithout,
            .why =
                "the UTF-16 read of text read in ANSI form asks for more: it is read again "
                "into a buffer of the size the registry reports"};
}

// Closes of the keys a deletion walks: the key goes all the same.
Exception WalkedCloseIgnored() {
    return CloseIgnored("a walked key's close is not the deletion's result");
}

// Reads ---------------------------------------------------------------------------------------

Tree ReadLayout(tessel::Host& host) {
    // The host is needed because the serialized values are produced by it. "serial" and
    // "small_serial" differ only in payload, 600 against 40 bytes, so that the reads meet both a
    // large and a small object.
    KeyValues work = {
        {"dword", DwordValue(0x1234)},
        {"text", WideValue(u"hello")},
        {LONG_NAME, WideValue(u"long name text")},
        {"big", WideValue(BIG_TEXT)},
        {"serial", BinaryValue(SerializedSample(host, Pattern(600)))},
        {"small_serial", BinaryValue(SerializedSample(host, Pattern(40)))},
        {"bytes", BinaryValue(Pattern(300))},
    };
    // Entries rely on the order of these names. In "list", index 1 is "v1" or "k1" and index 2 the
    // last one. In "longnames" the name of 300 characters comes at index 0 and "b" at index 1, so
    // reading the name at index 1 has to pass the long one.
    Tree tree = {
        {"work", work},
        {"work\\A", {{"x", DwordValue(1)}}},
        {"work\\B", {}},
        {"list",
         {{"v0", WideValue(u"zero")}, {"v1", WideValue(u"one")}, {"v2", WideValue(u"two")}}},
        {"list\\k0", {{"x", DwordValue(0)}}},
        {"list\\k1", {{"x", DwordValue(1)}}},
        {"list\\k2", {{"x", DwordValue(2)}}},
        {"longnames", {{LONGER_NAME, DwordValue(300)}, {"b", DwordValue(2)}}},
    };
    KeyValues many;
    // The padding to two digits keeps name order and number order the same: index 11 is "K11" and
    // "V11". Without it "K10" and "K11" would sort before "K2", and the entries that ask for index
    // 11 would get another name.
    for (int i = 0; i < 12; ++i) {
        const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
        many["V" + number] = DwordValue(static_cast<uint32_t>(i));
        // Indexing alone creates the entry for the path, which gives a sub-key without values. The
        // values of "many" itself are gathered in a separate map and stored after the loop.
        tree["many\\K" + number];
    }
    tree["many"] = many;
    return tree;
}

// A read's size and type: on success the expected ones; after ERR_BUFFER_TOO_SMALL a size and
// the requested or the reported type; after any other failure size 0 and the requested type.
void CheckRead(Status status, uint32_t size, uint32_t type, uint32_t requested,
               uint32_t expectedSize, uint32_t expectedType) {
    // A successful status need not be 0, so the branch goes by Failed and not by a comparison with
    // zero. Checking the status itself is left to the caller, which returns it.
    if (!Failed(status)) {
        EXPECT_EQ(size, expectedSize);
        EXPECT_EQ(type, expectedType);
    } else if (status == ERR_BUFFER_TOO_SMALL) {
        // For a buffer that is too small the size is only required to have been written, not to
        // have a particular value.
        EXPECT_NE(size, UNTOUCHED);
        // The failure may come before or after the registry's type has replaced the requested one.
        // A TextRecord read of "text" asks for StringObject and is told WideText, so either of the
        // two is right here.
        EXPECT_TRUE(type == requested || type == expectedType) << type;
    } else {
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(type, requested);
    }
}

Bytes PayloadOfSample(SweepRun& run, tessel::Object sample) {
    return BytesOf(run.host().SamplePayload(sample));
}

// A call that opens a key into SENTINEL_KEY under the fault: the out key is null after a
// failure, and a key the run closes otherwise.
std::function<Status(SweepRun&)> OpensKey(
    std::function<Status(const RegistryObject& registry, HKEY* key)> open) {
    // Wraps an open that varies only in its arguments, so the rules for the out key stand in one
    // place. The opener is moved into the lambda, because the entry calls it after the builder is
    // gone.
    return [open = std::move(open)](SweepRun& run) {
        HKEY key = SENTINEL_KEY;
        Status status = run.Faulted([&] { return open(run.object(), &key); });
        // The call has to write its out key on every path, failures included. Had a failing call
        // left the sentinel there, a caller could take it for an open key.
        EXPECT_NE(key, SENTINEL_KEY);
        // Tests both directions at once: a failure that hands out a key is wrong, and so is a
        // success with null. The entry that also closes its parent cannot use this helper, since
        // there a key may come together with a failure.
        EXPECT_EQ(key == nullptr, Failed(status));
        // Must come before the return, because after a success the key is still open and the run
        // has to know it as one the test expects. After a failure the argument is null.
        run.MayStayOpen(key);
        return status;
    };
}

void AddNavigation(std::vector<SweepEntry>& entries, const Tree& layout) {
    // Fills the table with calls that open, close, count or name keys and values. The layout is
    // copied into each entry, so one entry's layout cannot affect another's.
    entries.push_back({
        .name = "OpenKey, read-only",
        .layout = layout,
        .setup = BindTo("work"),
        .call = OpensKey([](const RegistryObject& registry, HKEY* key) {
            return registry.OpenKey(key, nullptr, "A", 0);
        }),
    });
    // The expected status is a warning, which counts as success: OpensKey demands a non-null key
    // unless Failed(status). In `changes` a path with backslashes names a key, whereas "work:new"
    // in the write entries names a value of "work".
    entries.push_back({
        .name = "OpenKey with create, a new key",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call = OpensKey([](const RegistryObject& registry, HKEY* key) {
            return registry.OpenKey(key, nullptr, "new", 1);
        }),
        .status = WARN_KEY_CREATED,
        .effect = [](SweepRun& run) { EXPECT_TRUE(KeyExists(run.Key("work"), "new")); },
        .changes = {"work\\new"},
    });
    // The object is writable, so the first open asks for full access. The rule covers
    // ERROR_ACCESS_DENIED on the first call only; any other code there, or a refusal of the second
    // open, is not excused by it.
    entries.push_back({
        .name = "OpenKey for full access, else for reading",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call = OpensKey([](const RegistryObject& registry, HKEY* key) {
            return registry.OpenKey(key, nullptr, "A", 0);
        }),
        .registry = {{.functions = {"RegOpenKeyExA"},
                      .codes = {ERROR_ACCESS_DENIED},
                      .from = 1,
                      .to = 1,
                      .answer = Answer::AsWithout,
                      .why = "full access refused: the key is opened again for reading"}},
    });
    // No handle comes back, so there is nothing to register with MayStayOpen. The key the call
    // opened must be closed by the call itself, or it would stay open with nobody holding it.
    entries.push_back({
        .name = "OpenKey without an out pointer",
        .layout = layout,
        .setup = BindTo("work"),
        .call =
            [](SweepRun& run) {
                return run.Faulted([&] { return run.object().OpenKey(nullptr, nullptr, "A", 0); });
            },
        .registry = {CloseIgnored(
            "a key with nowhere to go is closed again; that close is not the call's result")},
    });
    // "list" has three sub-keys, so index 2 is the last valid one. The walk rule is listed because
    // the call finds its key by enumerating up to the index.
    entries.push_back({
        .name = "OpenKeyByIndex 2",
        .layout = layout,
        .setup = BindTo("list"),
        .call = OpensKey([](const RegistryObject& registry, HKEY* key) {
            return registry.OpenKeyByIndex(key, nullptr, 2, 0);
        }),
        .registry = {WalkStepsOver()},
    });
    entries.push_back({
        .name = "OpenKeyByIndex without an out pointer",
        .layout = layout,
        .setup = BindTo("list"),
        .call =
            [](SweepRun& run) {
                return run.Faulted(
                    [&] { return run.object().OpenKeyByIndex(nullptr, nullptr, 1, 0); });
            },
        .registry = {WalkStepsOver(),
                     CloseIgnored("a key with nowhere to go is closed again; that close is not "
                                  "the call's result")},
    });
    // "many" has twelve sub-keys, which makes 11 the last valid index. Together with the entry for
    // index 2 this covers a short and a long walk.
    entries.push_back({
        .name = "OpenKeyByIndex 11, past the count check",
        .layout = layout,
        .setup = BindTo("many"),
        .call = OpensKey([](const RegistryObject& registry, HKEY* key) {
            return registry.OpenKeyByIndex(key, nullptr, 11, 0);
        }),
        .registry = {WalkStepsOver()},
    });
    entries.push_back({
        .name = "OpenKeyByIndex 1, closing the caller's parent",
        .layout = layout,
        .setup = BindTo(""),
        .call =
            [](SweepRun& run) {
                HKEY parent = nullptr;
                // Opened before run.Faulted, so the tested call starts with a valid parent and the
                // fault concerns only what follows. The binding is to the scratch key itself,
                // which is why "list" can be named as its sub-key.
                EXPECT_EQ(run.object().OpenKey(&parent, nullptr, "list", 0), 0);
                // The call closes the parent only when it succeeds. After a failure the parent is
                // still open, and without this line it would count as a key left behind.
                run.MayStayOpen(parent);
                HKEY key = SENTINEL_KEY;
                Status status =
                    run.Faulted([&] { return run.object().OpenKeyByIndex(&key, parent, 1, 1); });
                // The parent is closed after the key is open; when that close fails, the key
                // is still handed out.
                EXPECT_NE(key, SENTINEL_KEY);
                // Weaker than the check in OpensKey on purpose of the rule above: a failed status
                // may come with a key, but a success must have one.
                EXPECT_TRUE(key != nullptr || Failed(status));
                const std::vector<HKEY> open = run.rig().OpenKeys();
                // The number of times the parent occurs among the open handles must be 0 after
                // success and 1 after any failure. That includes the case where the key was opened
                // and the close of the parent failed: the status is a failure and the parent is
                // still open.
                EXPECT_EQ(std::count(open.begin(), open.end(), parent), Failed(status) ? 1 : 0)
                    << "the parent is closed exactly on success";
                run.MayStayOpen(key);
                return status;
            },
        .registry = {WalkStepsOver()},
    });
    // The call has no successful outcome, so its normal status is a failure. The out key must
    // still go from the sentinel to null, which shows that the pointer is written even though
    // nothing is opened.
    entries.push_back({
        .name = "OpenKeyReserved",
        .layout = layout,
        .setup = BindTo("work"),
        .call =
            [](SweepRun& run) {
                HKEY key = SENTINEL_KEY;
                Status status = run.Faulted([&] { return run.object().OpenKeyReserved(&key); });
                EXPECT_EQ(key, nullptr);
                return status;
            },
        .status = ERR_NOT_IMPLEMENTED,
    });
    entries.push_back({
        .name = "CloseKey of a key it opened",
        .layout = layout,
        .setup = BindTo("work"),
        .call =
            [](SweepRun& run) {
                HKEY key = nullptr;
                EXPECT_EQ(run.object().OpenKey(&key, nullptr, "A", 0), 0);
                // If the close under the fault fails, the key remains open, and that is no leak of
                // the module. The registration has to come before the call, since the lambda
                // returns its status directly.
                run.MayStayOpen(key);
                return run.Faulted([&] { return run.object().CloseKey(key); });
            },
    });
    entries.push_back({
        .name = "GetKeyName of the root key",
        .layout = layout,
        .setup = BindTo("work"),
        .call =
            [](SweepRun& run) {
                Filled buffer(64);
                uint32_t size = UNTOUCHED;
                Status status = run.Faulted(
                    [&] { return run.object().GetKeyName(&size, nullptr, buffer.data(), 32); });
                if (!Failed(status)) {
                    // The size counts the four letters of "work" without the terminator, though
                    // the terminator is written as the fifth byte, hence UntouchedFrom(5) below.
                    // GetKeyNameByIndex counts it: for "k1" its size is 3.
                    EXPECT_EQ(size, 4u);
                    EXPECT_EQ(buffer.Text(), "work");
                    EXPECT_TRUE(buffer.UntouchedFrom(5));
                } else {
                    EXPECT_EQ(size, 0u);
                    EXPECT_TRUE(buffer.UntouchedFrom(0));
                }
                return status;
            },
    });
    // The two indices stand for a short walk in "list" and a long one in "many". The key to bind
    // and the expected name follow from the index, so a new index needs both choices extended.
    for (const uint32_t index : {1u, 11u}) {
        entries.push_back({
            .name = "GetKeyNameByIndex " + std::to_string(index),
            .layout = layout,
            .setup = BindTo(index == 1 ? "list" : "many"),
            .call =
                [index](SweepRun& run) {
                    Filled buffer(40);
                    uint32_t size = UNTOUCHED;
                    Status status = run.Faulted([&] {
                        return run.object().GetKeyNameByIndex(&size, nullptr, index, buffer.data(),
                                                              32);
                    });
                    const std::string name = index == 1 ? "k1" : "K11";
                    if (!Failed(status)) {
                        // The terminator is part of the size here: 3 for "k1" and 4 for "K11". The
                        // same number is the first byte that must still hold FILL.
                        EXPECT_EQ(size, name.size() + 1);
                        EXPECT_EQ(buffer.Text(), name);
                        EXPECT_TRUE(buffer.UntouchedFrom(name.size() + 1));
                    } else {
                        // 0 before the last enumeration, else what that left in its length.
                        EXPECT_TRUE(size == 0 || size == 32) << size;
                        // One byte is left out of the check, so a failure may have changed the
                        // first byte but nothing after it. No part of a name beyond that may reach
                        // the caller. The read of a value name is held to more: there the whole
                        // buffer must be untouched.
                        EXPECT_TRUE(buffer.UntouchedFrom(1));
                    }
                    return status;
                },
            .registry = {WalkStepsOver()},
        });
    }
    // Both counts are taken from "many", which has twelve sub-keys and twelve values, so one
    // number serves both entries.
    for (const bool values : {false, true}) {
        entries.push_back({
            .name = values ? "GetValueCount" : "GetKeyCount",
            .layout = layout,
            .setup = BindTo("many"),
            .call =
                [values](SweepRun& run) {
                    uint32_t count = UNTOUCHED;
                    Status status = run.Faulted([&] {
                        return values ? run.object().GetValueCount(&count, nullptr)
                                      : run.object().GetKeyCount(&count, nullptr);
                    });
                    // On failure the count is not written at all. This differs from the sizes of
                    // reads and names, which are set to 0 by most failures, so a caller must look
                    // at the status before using the count.
                    EXPECT_EQ(count, Failed(status) ? UNTOUCHED : 12u);
                    return status;
                },
        });
    }
    // Uses the same two indices and keys as the sub-key names above, with values "v1" and "V11"
    // instead.
    for (const uint32_t index : {1u, 11u}) {
        entries.push_back({
            .name = "GetValueNameByIndex " + std::to_string(index),
            .layout = layout,
            .setup = BindTo(index == 1 ? "list" : "many"),
            .call =
                [index](SweepRun& run) {
                    Filled buffer(40);
                    uint32_t size = UNTOUCHED;
                    Status status = run.Faulted([&] {
                        return run.object().GetValueNameByIndex(&size, nullptr, index,
                                                                buffer.data(), 32);
                    });
                    const std::string name = index == 1 ? "v1" : "V11";
                    if (!Failed(status)) {
                        EXPECT_EQ(size, name.size() + 1);
                        EXPECT_EQ(buffer.Text(), name);
                        EXPECT_TRUE(buffer.UntouchedFrom(name.size() + 1));
                    } else {
                        // The size after a failure is either 0 or the 32 that went in as the
                        // buffer's length. Which of the two depends on how far the walk had come,
                        // so both are accepted.
                        EXPECT_TRUE(size == 0 || size == 32) << size;
                        EXPECT_TRUE(buffer.UntouchedFrom(0));
                    }
                    return status;
                },
            .registry = {WalkStepsOver()},
        });
    }
    // The buffer is told to hold 4 bytes, enough for "b" and its terminator, size 2. The name at
    // index 0 is far longer than that, but it is only passed over, so its length must not make the
    // call fail.
    entries.push_back({
        .name = "GetValueNameByIndex 1, past a name of 300 characters",
        .layout = layout,
        .setup = BindTo("longnames"),
        .call =
            [](SweepRun& run) {
                Filled buffer(8);
                uint32_t size = UNTOUCHED;
                Status status = run.Faulted([&] {
                    return run.object().GetValueNameByIndex(&size, nullptr, 1, buffer.data(), 4);
                });
                if (!Failed(status)) {
                    EXPECT_EQ(size, 2u);
                    EXPECT_EQ(buffer.Text(), "b");
                }
                EXPECT_TRUE(buffer.UntouchedFrom(Failed(status) ? 0 : 2));
                return status;
            },
        .registry = {WalkStepsOver()},
    });
}

void AddReads(std::vector<SweepEntry>& entries, const Tree& layout) {
    // Fills the table with reads of values, by name and by index, into each kind of target. The
    // `type` argument goes in as the form wanted and comes out as the form delivered, which is why
    // CheckRead takes both.
    entries.push_back({
        .name = "GetValue, a REG_DWORD raw",
        .layout = layout,
        .setup = BindTo("work"),
        .call =
            [](SweepRun& run) {
                Filled buffer(8);
                uint32_t size = UNTOUCHED;
                uint32_t type = value_type::U32;
                Status status = run.Faulted([&] {
                    return run.object().GetValue(&size, nullptr, "dword", &type, buffer.data(), 4);
                });
                CheckRead(status, size, type, value_type::U32, 4, value_type::U32);
                if (!Failed(status)) {
                    // 0x1234 is stored with its low byte first, so the four bytes read are 34 12
                    // 00 00.
                    EXPECT_EQ(BytesOf(buffer.data(), 4), BytesOf("\x34\x12\0\0", 4));
                }
                // Four of the eight bytes belong to the value after a success. After a failure not
                // even a partial value may be there.
                EXPECT_TRUE(buffer.UntouchedFrom(Failed(status) ? 0 : 4));
                return status;
            },
    });
    // A null buffer of size 0 asks for the size alone. "hello" is stored as 12 bytes of UTF-16,
    // but the answer is 6, the size in the ANSI form that was asked for, with the terminator.
    entries.push_back({
        .name = "GetValue, the size of a text",
        .layout = layout,
        .setup = BindTo("work"),
        .call =
            [](SweepRun& run) {
                uint32_t size = UNTOUCHED;
                uint32_t type = value_type::AnsiText;
                Status status = run.Faulted([&] {
                    return run.object().GetValue(&size, nullptr, "text", &type, nullptr, 0);
                });
                CheckRead(status, size, type, value_type::AnsiText, 6, value_type::AnsiText);
                return status;
            },
    });
    // Text read in ANSI form: the ANSI read, then the UTF-16 read whose exact ANSI form is
    // handed out; of 300 bytes, the UTF-16 buffer is a heap block.
    for (const bool big : {false, true}) {
        const std::string name = big ? "big" : "text";
        const std::string text = big ? Letters(299) : "hello";
        // The size of the ANSI form with its terminator: 5 + 1 = 6 for "hello" and 299 + 1 = 300
        // for the long text.
        const auto bytes = static_cast<uint32_t>(text.size() + 1);
        entries.push_back({
            .name = big ? "GetValue, ANSI text of 300 bytes, read again in UTF-16"
                        : "GetValue, ANSI text, read again in UTF-16",
            .layout = layout,
            .setup = BindTo("work"),
            .call =
                [name, text, bytes](SweepRun& run) {
                    // The buffer has 16 bytes more than the text and the call is told of 8 of
                    // them. For "hello" that is 22 bytes with 14 declared, so the last 8 show any
                    // write past the declared size.
                    Filled buffer(bytes + 16);
                    uint32_t size = UNTOUCHED;
                    uint32_t type = value_type::AnsiText;
                    Status status = run.Faulted([&] {
                        return run.object().GetValue(&size, nullptr, name.c_str(), &type,
                                                     buffer.data(), bytes + 8);
                    });
                    CheckRead(status, size, type, value_type::AnsiText, bytes,
                              value_type::AnsiText);
                    if (Failed(status)) {
                        // A plain check for an untouched buffer would be too strict here. The
                        // first, ANSI read may already have delivered text when the second read
                        // fails, and what it wrote is then cleared over at most `bytes` bytes.
                        EXPECT_TRUE(HoldsNoText(buffer, bytes));
                    } else {
                        EXPECT_EQ(buffer.Text(), text);
                        EXPECT_TRUE(buffer.UntouchedFrom(bytes));
                    }
                    return status;
                },
            .registry = {ExactTextRereads()},
        });
    }
    entries.push_back({
        .name = "GetValue into a buffer object, ANSI text read again in UTF-16",
        .layout = layout,
        .setup = BindTo("work"),
        .call =
            [](SweepRun& run) {
                // A new buffer object for each run, so the size of 0 expected after a failure is
                // not left over from an earlier read. The requested type is Buffer, while the type
                // that comes back is that of the stored text in its ANSI form.
                BufferObject& buffer = run.Buffer(BufferObject::Kind::Inline256);
                uint32_t size = UNTOUCHED;
                uint32_t type = value_type::Buffer;
                Status status = run.Faulted([&] {
                    return run.object().GetValue(&size, nullptr, "text", &type, buffer.get(), 0);
                });
                if (Failed(status)) {
                    EXPECT_EQ(buffer->size, 0u) << "no text is handed out";
                } else {
                    EXPECT_EQ(size, 6u);
                    EXPECT_EQ(type, value_type::AnsiText);
                    EXPECT_EQ(BytesOf(buffer.bytes()), AnsiBytes("hello"));
                }
                return status;
            },
        .registry = {{.functions = {"RegQueryValueExA"},
                      .codes = {ERROR_MORE_DATA},
                      .from = 1,
                      .to = 1,
                      .answer = Answer::AsWithout,
                      .why = "the registry asks for more: the buffer object is grown to the size "
                             "it reports (its own) and read again"},
                     ExactTextRereads()},
    });
    // The name does not fit the inline characters for its wide form, so this read also needs a
    // heap block for the name. The text has 14 characters, which makes 14 * 2 + 2 = 30 bytes, out
    // of 40 declared and 48 present.
    entries.push_back({
        .name = "GetValue, wide text under a name of 60 characters",
        .layout = layout,
        .setup = BindTo("work"),
        .call =
            [](SweepRun& run) {
                Filled buffer(48);
                uint32_t size = UNTOUCHED;
                uint32_t type = value_type::WideText;
                Status status = run.Faulted([&] {
                    return run.object().GetValue(&size, nullptr, LONG_NAME.c_str(), &type,
                                                 buffer.data(), 40);
                });
                CheckRead(status, size, type, value_type::WideText, 30, value_type::WideText);
                if (!Failed(status)) {
                    EXPECT_EQ(BytesOf(buffer.data(), 30), WideBytes(u"long name text"));
                }
                EXPECT_TRUE(buffer.UntouchedFrom(Failed(status) ? 0 : 30));
                return status;
            },
    });
    entries.push_back({
        .name = "GetValue into a TextRecord that grows",
        .layout = layout,
        .setup = BindTo("work"),
        .call =
            [](SweepRun& run) {
                // The record starts with a capacity of 4 and the text needs 12 bytes, so the read
                // cannot succeed without growing the block.
                TextRecord& record = run.Record(4);
                // Kept to tell afterwards whether the block was replaced. The failure branches
                // below need that, because a failure before the growth and one after it leave the
                // record in different states.
                void* const block = record.text;
                uint32_t size = UNTOUCHED;
                uint32_t type = value_type::StringObject;
                Status status = run.Faulted([&] {
                    return run.object().GetValue(&size, nullptr, "text", &type, &record, 0);
                });
                CheckRead(status, size, type, value_type::StringObject, 12, value_type::WideText);
                // The later checks read through this pointer, so a null block has to end the call
                // here with a recorded failure instead of being read.
                if (record.text == nullptr) {
                    ADD_FAILURE() << "the record lost its block";
                    return status;
                }
                if (!Failed(status)) {
                    EXPECT_EQ(record.usedCount, 12u);
                    EXPECT_EQ(record.capacity, 12u);
                    EXPECT_EQ(BytesOf(record.text, 12), WideBytes(u"hello"));
                } else if (record.text == block) {
                    // Not grown: the record is as it was, or its read failed.
                    EXPECT_EQ(record.capacity, 4u);
                    // Both values are right for a record that has not grown: UNTOUCHED if the call
                    // failed before it reached the record, 0 if a read into the old block failed.
                    EXPECT_TRUE(record.usedCount == UNTOUCHED || record.usedCount == 0u);
                } else {
                    // The block was replaced and the read into it then failed. The record keeps
                    // its new capacity of 12, but the used count must be 0, so that nobody takes
                    // the contents of the new block for text.
                    EXPECT_EQ(record.capacity, 12u);
                    EXPECT_EQ(record.usedCount, 0u);
                }
                return status;
            },
    });
    entries.push_back({
        .name = "GetValue into a host string, 600 bytes of text",
        .layout = layout,
        .setup = BindTo("work"),
        .call =
            [](SweepRun& run) {
                tessel::Object string = run.String(u"before");
                // The same structure as a TextRecord serves for a host string: the string stands
                // in the text field and both counts are left at UNTOUCHED.
                TextRecord record = {string, UNTOUCHED, UNTOUCHED};
                uint32_t size = UNTOUCHED;
                uint32_t type = value_type::StringObject;
                Status status = run.Faulted([&] {
                    return run.object().GetValue(&size, nullptr, "big", &type, &record, 0);
                });
                EXPECT_EQ(record.text, string);
                // The string changes as a whole or not at all: after a failure it still reads
                // "before". The size for the success case is 299 * 2 + 2 = 600 bytes.
                EXPECT_EQ(run.host().StringText(string), Failed(status) ? u"before" : BIG_TEXT);
                CheckRead(status, size, type, value_type::StringObject, 600, value_type::WideText);
                return status;
            },
    });
    for (const bool big : {true, false}) {
        // Built as a variable and not pushed at once, because the small object gets a registry
        // rule below that the large one does not have.
        SweepEntry entry = {
            .name = big ? "GetValue into a serialized object of 600 bytes"
                        : "GetValue into a serialized object of 40 bytes",
            .layout = layout,
            .setup = BindTo("work"),
            .call =
                [big](SweepRun& run) {
                    // The sample starts with an empty payload, so a failure that left part of the
                    // stored object in it would show as a payload that is not empty.
                    tessel::Object sample = run.Sample({});
                    uint32_t size = UNTOUCHED;
                    uint32_t type = value_type::Serialized;
                    Status status = run.Faulted([&] {
                        return run.object().GetValue(
                            &size, nullptr, big ? "serial" : "small_serial", &type, sample, 0);
                    });
                    EXPECT_EQ(PayloadOfSample(run, sample),
                              Failed(status) ? Bytes() : Pattern(big ? 600 : 40));
                    return status;
                },
            // An EnsureSize that fails stores ERROR_NOT_ENOUGH_MEMORY.
            .noMemoryLastError = ERROR_NOT_ENOUGH_MEMORY,
        };
        // The rule absorbs ERROR_MORE_DATA for the first query only. If the second read, with the
        // buffer at the reported size, asks for more again, the rule no longer covers it.
        if (!big) {
            entry.registry = {{.functions = {"RegQueryValueExA"},
                               .codes = {ERROR_MORE_DATA},
                               .from = 1,
                               .to = 1,
                               .answer = Answer::AsWithout,
                               .why = "the registry asks for more: the buffer is brought to the "
                                      "size it reports (its own) and read again"}};
        }
        entries.push_back(std::move(entry));
    }
    // 300 bytes exceed the 256 inline ones, so both kinds need a heap block. They get there
    // differently: the inline kind by a read that does not fit, the kind without storage by a size
    // query first, which is why their last errors differ when memory runs out.
    for (const bool inline256 : {false, true}) {
        entries.push_back({
            .name = inline256 ? "GetValue into a buffer object of 256 inline bytes, 300 bytes"
                              : "GetValue into a buffer object without storage, 300 bytes",
            .layout = layout,
            .setup = BindTo("work"),
            .call =
                [inline256](SweepRun& run) {
                    BufferObject& buffer = run.Buffer(inline256 ? BufferObject::Kind::Inline256
                                                                : BufferObject::Kind::Plain);
                    uint32_t size = UNTOUCHED;
                    uint32_t type = value_type::Buffer;
                    Status status = run.Faulted([&] {
                        return run.object().GetValue(&size, nullptr, "bytes", &type, buffer.get(),
                                                     0);
                    });
                    // Size, type and contents are checked for a success only; a failure is judged
                    // by its status alone.
                    if (!Failed(status)) {
                        EXPECT_EQ(size, 300u);
                        EXPECT_EQ(type, value_type::Bytes);
                        EXPECT_EQ(BytesOf(buffer.bytes()), Pattern(300));
                    }
                    return status;
                },
            // The first read's result stays: ERROR_MORE_DATA into the inline bytes, success
            // of the size query of an object without storage.
            .noMemoryLastError = inline256 ? ERROR_MORE_DATA : ERROR_SUCCESS,
        });
    }
    // Index 2 is the last value of "list", "two", which takes 3 * 2 + 2 = 8 bytes. The call is
    // told 12 and the buffer has 16, so both a short result and an overrun can be seen.
    entries.push_back({
        .name = "GetValueByIndex 2, wide text",
        .layout = layout,
        .setup = BindTo("list"),
        .call =
            [](SweepRun& run) {
                Filled buffer(16);
                uint32_t size = UNTOUCHED;
                uint32_t type = value_type::WideText;
                Status status = run.Faulted([&] {
                    return run.object().GetValueByIndex(&size, nullptr, 2, &type, buffer.data(),
                                                        12);
                });
                CheckRead(status, size, type, value_type::WideText, 8, value_type::WideText);
                if (!Failed(status)) {
                    EXPECT_EQ(BytesOf(buffer.data(), 8), WideBytes(u"two"));
                }
                EXPECT_TRUE(buffer.UntouchedFrom(Failed(status) ? 0 : 8));
                return status;
            },
        .registry = {WalkStepsOver()},
    });
    // A requested type of 0 asks for the raw value, and the call fills in the type it found, here
    // U32. After a failure the 0 must still be there.
    entries.push_back({
        .name = "GetValueByIndex 11, raw",
        .layout = layout,
        .setup = BindTo("many"),
        .call =
            [](SweepRun& run) {
                Filled buffer(8);
                uint32_t size = UNTOUCHED;
                uint32_t type = 0;
                Status status = run.Faulted([&] {
                    return run.object().GetValueByIndex(&size, nullptr, 11, &type, buffer.data(),
                                                        4);
                });
                CheckRead(status, size, type, 0, 4, value_type::U32);
                EXPECT_TRUE(buffer.UntouchedFrom(Failed(status) ? 0 : 4));
                return status;
            },
        .registry = {WalkStepsOver()},
    });
}

// A value written by a call: there after success with these contents; the registry check of
// the sweep shows that nothing else changed, and that a failure left the key as it was.
std::function<void(SweepRun&)> Stores(std::string path, std::string name, StoredValue value) {
    // Reads the value back through a key of the run and not through the tested object, so a
    // mistake in the module's own reading cannot hide one in its writing. Path, name and value are
    // owned by the lambda.
    return [path = std::move(path), name = std::move(name), value = std::move(value)](
               SweepRun& run) { EXPECT_EQ(ReadStored(run.Key(path), name), value) << name; };
}

void AddWrites(std::vector<SweepEntry>& entries, const Tree& layout) {
    // Static, so the lambdas below can use it and take its address without capturing it. As an
    // ordinary local it would be gone by the time the entries are run, and the pointer passed to
    // SetValue would dangle.
    static const uint32_t number = 0x0badf00d;
    // The value does not exist in the layout, so this write creates one. The write of "text" below
    // replaces a value instead.
    entries.push_back({
        .name = "SetValue, a REG_DWORD",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call =
            [](SweepRun& run) {
                return run.Faulted([&] {
                    return run.object().SetValue(nullptr, "new", value_type::U32, &number, 4);
                });
            },
        .effect = Stores("work", "new", DwordValue(number)),
        .changes = {"work:new"},
    });
    // The size of 5 is the four letters and the terminator. The value is stored as wide text, so
    // the comparison is with the UTF-16 form and not with the bytes passed in.
    entries.push_back({
        .name = "SetValue, ANSI text",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call =
            [](SweepRun& run) {
                return run.Faulted([&] {
                    return run.object().SetValue(nullptr, "text", value_type::AnsiText, "ansi", 5);
                });
            },
        .effect = Stores("work", "text", WideValue(u"ansi")),
        .changes = {"work:text"},
    });
    // The size is in bytes: 4 * 2 + 2 = 10 for the text with its terminator. The long name
    // replaces the value of that name in the layout.
    entries.push_back({
        .name = "SetValue, wide text under a name of 60 characters",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call =
            [](SweepRun& run) {
                return run.Faulted([&] {
                    return run.object().SetValue(nullptr, LONG_NAME.c_str(), value_type::WideText,
                                                 L"wide", 10);
                });
            },
        .effect = Stores("work", LONG_NAME, WideValue(u"wide")),
        .changes = {"work:" + LONG_NAME},
    });
    entries.push_back({
        .name = "SetValue, a host string of 600 bytes",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call =
            [](SweepRun& run) {
                // The string holds 299 characters, 600 bytes in UTF-16 with the terminator. It is
                // made outside run.Faulted, so creating it is no part of the tested call. SetValue
                // gets the address of the variable that holds the string, not the string itself.
                tessel::Object string = run.String(BIG_TEXT.substr(0, 299));
                return run.Faulted([&] {
                    return run.object().SetValue(nullptr, "big", value_type::StringObject, &string,
                                                 0);
                });
            },
        .effect = Stores("work", "big", WideValue(BIG_TEXT.substr(0, 299))),
        .changes = {"work:big"},
    });
    entries.push_back({
        .name = "SetValue, a TextRecord",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call =
            [](SweepRun& run) {
                TextRecord& record = run.Record(16);
                // Copies 14 bytes: six characters and the terminator at two bytes each. The record
                // is made with a capacity of 16, so they fit without growing it.
                std::memcpy(record.text, u"record", 14);
                // The count is 6 here, the characters without their terminator, whereas a record
                // filled by GetValue reports 12 for "hello", its bytes with the terminator.
                // Whoever changes either entry has to keep the two uses apart.
                record.usedCount = 6;
                return run.Faulted([&] {
                    return run.object().SetValue(nullptr, "text", value_type::StringObject, &record,
                                                 0);
                });
            },
        .effect = Stores("work", "text", WideValue(u"record")),
        .changes = {"work:text"},
    });
    entries.push_back({
        .name = "SetValue, a serialized object of 600 bytes",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call =
            [](SweepRun& run) {
                tessel::Object sample = run.Sample(Pattern(600));
                return run.Faulted([&] {
                    return run.object().SetValue(nullptr, "serial", value_type::Serialized, sample,
                                                 0);
                });
            },
        .effect =
            [](SweepRun& run) {
                // The expected bytes are made anew by the host at the time of the check, from the
                // same 600-byte pattern. This cannot be a Stores with a fixed value, because no
                // host is at hand when AddWrites builds the entry.
                EXPECT_EQ(ReadStored(run.Key("work"), "serial"),
                          BinaryValue(SerializedSample(run.host(), Pattern(600))));
            },
        .changes = {"work:serial"},
    });
    entries.push_back({
        .name = "SetValue, a buffer object of 300 bytes",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call =
            [](SweepRun& run) {
                BufferObject& buffer = run.Buffer(BufferObject::Kind::Inline256);
                const Bytes bytes = Pattern(300);
                // 300 bytes do not fit the 256 inline ones, so the object moves to a heap block
                // here, before the fault is in force. The size is set separately afterwards, since
                // it is the size and not the capacity that says how much is to be written.
                uint8_t* data = buffer.EnsureSize(300);
                EXPECT_NE(data, nullptr);
                std::memcpy(data, bytes.data(), bytes.size());
                buffer->size = 300;
                return run.Faulted([&] {
                    return run.object().SetValue(nullptr, "bytes", value_type::Buffer, buffer.get(),
                                                 0);
                });
            },
        .effect = Stores("work", "bytes", BinaryValue(Pattern(300))),
        .changes = {"work:bytes"},
    });
    // Index 1 is "v1", which held text before and must be a REG_DWORD afterwards. The last
    // argument is 0: the value has to exist already.
    entries.push_back({
        .name = "SetValueByIndex 1, rewriting",
        .layout = layout,
        .setup = BindTo("list", Writable()),
        .call =
            [](SweepRun& run) {
                return run.Faulted([&] {
                    return run.object().SetValueByIndex(nullptr, 1, value_type::U32, &number, 4, 0);
                });
            },
        .effect = Stores("list", "v1", DwordValue(number)),
        .changes = {"list:v1"},
        .registry = {WalkStepsOver()},
    });
    // Index 7 lies past the three values of "list", and the last argument of 1 allows the call to
    // create one. The new value does not take the index into its name: it starts with "0003",
    // after the three values already there.
    entries.push_back({
        .name = "SetValueByIndex creating a value",
        .layout = layout,
        .setup = BindTo("list", Writable()),
        .call =
            [](SweepRun& run) {
                return run.Faulted([&] {
                    return run.object().SetValueByIndex(nullptr, 7, value_type::U32, &number, 4, 1);
                });
            },
        .effect =
            [](SweepRun& run) {
                const std::vector<std::string> names = ValueNames(run.Key("list"));
                // Three values from the layout and the new one. The count shows that none was
                // replaced; the loop below then finds the new one by the start of its name.
                EXPECT_EQ(names.size(), 4u);
                size_t created = 0;
                for (const std::string& name : names) {
                    if (name.starts_with("0003__{")) {
                        ++created;
                        EXPECT_EQ(ReadStored(run.Key("list"), name), DwordValue(number));
                    }
                }
                // Without this count the loop would pass even if no name matched, because the
                // comparison of the value inside it would never run.
                EXPECT_EQ(created, 1u);
            },
        .changes = {"list\\*"},
    });
}

// Deletions ------------------------------------------------------------------------------------

// Below "work\victim" four levels, three of them with a sub-key name of 60 characters (a
// heap buffer at each), a sibling "keep" and a value of "work" itself; "list" of leaf keys
// and values.
Tree DeleteLayout() {
    // The three long names are nested, so a walk that goes down to the deepest key holds a buffer
    // for each level at the same time. A path has to be spelled out in full for every level, as
    // the tree is keyed by path.
    const std::string second = "work\\victim\\" + LONG_NAME;
    const std::string third = second + "\\deep_" + Letters(55);
    const std::string fourth = third + "\\last_" + Letters(55);
    return {
        {"work", {{"kept", DwordValue(1)}}},
        {"work\\keep", {{"x", DwordValue(2)}}},
        {"work\\victim", {{"x", DwordValue(3)}, {"y", WideValue(u"y")}}},
        {second, {{"x", DwordValue(4)}}},
        {third, {{"x", DwordValue(5)}}},
        {fourth, {{"x", DwordValue(6)}}},
        {"work\\victim\\B", {}},
        {"list",
         {{"v0", WideValue(u"zero")}, {"v1", WideValue(u"one")}, {"v2", WideValue(u"two")}}},
        {"list\\k0", {{"x", DwordValue(0)}}},
        {"list\\k1", {{"x", DwordValue(1)}}},
        {"list\\k2", {{"x", DwordValue(2)}}},
    };
}

// Three sub-keys, one of them with a tree of its own and one with a name of 60 characters, and
// three values, one of them with a name of 300 characters (a heap buffer for Clean).
Tree CleanLayout() {
    return {
        {"clean", {{"v1", DwordValue(1)}, {"v2", WideValue(u"two")}, {LONGER_NAME, DwordValue(3)}}},
        {"clean\\k1", {{"x", DwordValue(1)}}},
        {"clean\\k2", {}},
        {"clean\\k2\\inner", {{"x", DwordValue(2)}}},
        {"clean\\k2\\inner\\deep", {{"x", DwordValue(3)}}},
        {"clean\\" + LONG_NAME, {{"x", DwordValue(4)}}},
    };
}

void ExpectEmpty(SweepRun& run, const std::string& path) {
    // Both counts are needed: sub-keys and values are removed by separate walks, and either could
    // be left unfinished. The key itself is expected to remain, as it is opened here by its path.
    EXPECT_EQ(SubKeyCount(run.Key(path)), 0u);
    EXPECT_EQ(ValueCount(run.Key(path)), 0u);
}

// Clean of the key "clean", or with `binding.ready` false Ready with PROP_CLEAN: the key is
// left empty.
SweepEntry Cleaning(std::string name, Binding binding, Tree layout) {
    // The choice of the call follows from the binding: an object that is not ready yet gets Ready,
    // one that is ready gets Clean. This is why callers pass no separate flag.
    const bool onReady = !binding.ready;
    // The clean property is set only for the Ready case. With an object that the setup makes
    // ready, the property would empty the key during the setup and leave nothing for the tested
    // call to remove.
    binding.clean = onReady ? 1 : 0;
    return {
        .name = std::move(name),
        .layout = std::move(layout),
        .setup = BindTo("clean", binding),
        .call =
            [onReady](SweepRun& run) {
                return run.Faulted(
                    [&] { return onReady ? run.object().Ready() : run.object().Clean(); });
            },
        .effect = [](SweepRun& run) { ExpectEmpty(run, "clean"); },
        .changes = {"clean\\*"},
        .registry = {WalkEndsEarly(), WalkRereadsALongerName(), WalkedCloseIgnored()},
    };
}

// A key of HKEY_LOCAL_MACHINE\Software in both views, the 64-bit one with a value, the 32-bit
// one with a sub-key: DeleteKey of its path with the 32-bit view bits. Whatever a fault does
// to the 32-bit key, the 64-bit one keeps everything; without a fault the 32-bit key is gone.
SweepEntry BothViewsDeletion() {
    // Static, so the lambdas can use name and path without capturing them, also after this
    // function has returned. Both the NT and the WOW64 table call the function and share the key,
    // so their entries must not run at the same time on one machine.
    static const std::string name = "Win32RegSweep.BothViews";
    static const std::string path = "Software\\" + name;
    // Creates the key in the requested view and returns an owner that closes the handle.
    // HKEY_LOCAL_MACHINE\Software has separate 32-bit and 64-bit views on 64-bit Windows, so the
    // same path names two keys. Creating them normally needs administrative rights.
    const auto made = [](REGSAM view) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return RegKey(key);
    };
    // A key that cannot be opened gives an empty tree, and the check after a successful deletion
    // reads that as "gone". The view must be part of the access mask here too, or the call would
    // look into the view the process sees by default.
    const auto holds = [](REGSAM view) {
        RegKey key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, key.Out()) !=
            ERROR_SUCCESS) {
            return Tree{};
        }
        return Snapshot(key.get());
    };
    return {
        .name = "DeleteKey of a machine key in both views, 32-bit view",
        .layout = DeleteLayout(),
        .setup =
            [made](SweepRun& run) {
                // Removes whatever an earlier run left in either view before the two keys are
                // built. The fault can stop a deletion halfway, so the setup cannot count on
                // finding nothing.
                RemoveMachineKey(name);
                BuildTree(made(KEY_WOW64_64KEY).get(), {{"", {{"v64", DwordValue(64)}}}});
                BuildTree(made(KEY_WOW64_32KEY).get(),
                          {{"", {}}, {"sub32", {{"x", DwordValue(32)}}}});
                // The object is bound to a scratch key that plays no part in the deletion. What
                // matters is its 32-bit view, which DeleteKey applies although the key is named
                // below HKEY_LOCAL_MACHINE.
                run.Bind("work", {.writable = true, .view = KEY_WOW64_32KEY});
            },
        .call =
            [holds](SweepRun& run) {
                // Taken before the fault and compared after it, on success and on failure. A
                // deletion that lost the view bits on one of its steps would reach into the 64-bit
                // key, and the difference would show here.
                const Tree sixtyFour = holds(KEY_WOW64_64KEY);
                const Status status = run.Faulted(
                    [&] { return run.object().DeleteKey(HKEY_LOCAL_MACHINE, path.c_str()); });
                EXPECT_TRUE(SameTree(sixtyFour, holds(KEY_WOW64_64KEY)))
                    << "the 64-bit key keeps everything";
                if (!Failed(status)) {
                    EXPECT_TRUE(holds(KEY_WOW64_32KEY).empty()) << "the 32-bit key is gone";
                }
                // These keys lie outside the scratch key, so the entry cleans up itself. It has to
                // happen after both comparisons, which read the keys, and on failures as well.
                RemoveMachineKey(name);
                return status;
            },
        .registry = {WalkEndsEarly(), WalkRereadsALongerName(), WalkedCloseIgnored()},
        .noMemoryLastError = ERROR_NOT_ENOUGH_MEMORY,
    };
}

void AddDeletions(std::vector<SweepEntry>& entries) {
    // One layout serves the entries below, "work" for deletions by name and "list" for those by
    // index. The clean entries use another, as they need a key whose entries all go.
    const Tree layout = DeleteLayout();
    // In a 64-bit process, outside WOW64: the platform level makes the view bits usable.
    entries.push_back(BothViewsDeletion());
    entries.push_back({
        .name = "DeleteKey of a tree four levels deep",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call =
            [](SweepRun& run) {
                return run.Faulted([&] { return run.object().DeleteKey(nullptr, "victim"); });
            },
        .effect =
            [](SweepRun& run) {
                // The sibling check matters as much as the deletion: "keep" stands beside
                // "victim", and a walk that removed from the wrong parent would take it too.
                EXPECT_FALSE(KeyExists(run.Key("work"), "victim"));
                EXPECT_TRUE(KeyExists(run.Key("work"), "keep"));
            },
        .changes = {"work\\victim"},
        .registry = {WalkEndsEarly(), WalkRereadsALongerName(), WalkedCloseIgnored()},
        .noMemoryLastError = ERROR_NOT_ENOUGH_MEMORY,
    });
    // The caller's name of 60 characters takes a heap block for its UTF-16 form.
    entries.push_back({
        .name = "DeleteKey of a tree under a name of 60 characters",
        .layout = layout,
        .setup = BindTo("work\\victim", Writable()),
        .call =
            [](SweepRun& run) {
                return run.Faulted(
                    [&] { return run.object().DeleteKey(nullptr, LONG_NAME.c_str()); });
            },
        .effect =
            [](SweepRun& run) {
                EXPECT_FALSE(KeyExists(run.Key("work\\victim"), LONG_NAME));
                EXPECT_TRUE(KeyExists(run.Key("work\\victim"), "B"));
            },
        .changes = {"work\\victim\\" + LONG_NAME},
        .registry = {WalkEndsEarly(), WalkRereadsALongerName(), WalkedCloseIgnored()},
        .noMemoryLastError = ERROR_NOT_ENOUGH_MEMORY,
        .allocation = {{.from = 1,
                        .to = 1,
                        .answer = Answer::Gives,
                        .status = ERR_NO_MEMORY,
                        .lastError = 0,
                        .why = "the name's UTF-16 block: its failure is returned before any "
                               "registry call, with no Windows code"}},
    });
    // The failure is the normal result, so status and last error are given for the run without a
    // fault. Only the key that does not exist is named as changed, so the real keys must all stay.
    entries.push_back({
        .name = "DeleteKey of a missing key",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call =
            [](SweepRun& run) {
                return run.Faulted([&] { return run.object().DeleteKey(nullptr, "missing"); });
            },
        .status = ERR_KEY_NOT_FOUND,
        .lastError = ERROR_FILE_NOT_FOUND,
        .changes = {"work\\missing"},
    });
    // The entry differs from a deletion by name in its rules: the key is found by walking to the
    // index, and it is opened before it is deleted, which adds a close whose result does not
    // count.
    entries.push_back({
        .name = "DeleteKeyByIndex 1",
        .layout = layout,
        .setup = BindTo("list", Writable()),
        .call =
            [](SweepRun& run) {
                return run.Faulted([&] { return run.object().DeleteKeyByIndex(nullptr, 1); });
            },
        .effect = [](SweepRun& run) { EXPECT_FALSE(KeyExists(run.Key("list"), "k1")); },
        .changes = {"list\\k1"},
        .registry = {WalkStepsOver(),
                     CloseIgnored("the key opened to delete it is closed after its deletion; "
                                  "that close is not the deletion's result")},
    });
    entries.push_back({
        .name = "DeleteValue",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call =
            [](SweepRun& run) {
                // "kept" is the one value of "work", so the key is left without values but stays
                // in place with its sub-keys.
                return run.Faulted([&] { return run.object().DeleteValue(nullptr, "kept"); });
            },
        .effect = [](SweepRun& run) { EXPECT_FALSE(ReadStored(run.Key("work"), "kept")); },
        .changes = {"work:kept"},
    });
    entries.push_back({
        .name = "DeleteValueByIndex 1",
        .layout = layout,
        .setup = BindTo("list", Writable()),
        .call =
            [](SweepRun& run) {
                return run.Faulted([&] { return run.object().DeleteValueByIndex(nullptr, 1); });
            },
        .effect = [](SweepRun& run) { EXPECT_FALSE(ReadStored(run.Key("list"), "v1")); },
        .changes = {"list:v1"},
        .registry = {WalkStepsOver()},
    });

    const Tree cleanLayout = CleanLayout();
    entries.push_back(Cleaning("Clean", Writable(), cleanLayout));
    // The binding is writable but not ready, which makes Cleaning turn the property on and use
    // Ready as the tested call. It expects the same end state as the direct Clean above.
    entries.push_back(
        Cleaning("Ready with PROP_CLEAN", {.writable = true, .ready = false}, cleanLayout));
}

// Copies ---------------------------------------------------------------------------------------

// "src": three levels, with a value name of 259 characters and 300 bytes of data on the first
// and the last (a heap block for each of the copy's buffers at both); "dst" with a value and a
// sub-key of its own already;
// "small": a key and one sub-key, for CopyKeyByName.
Tree CopyLayout() {
    // "dst" overlaps with "src" on purpose of the check: both have a sub-key "A" with different
    // values, so a copy that replaced the key instead of merging into it would lose "kept".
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

// What "dst" holds after a whole copy of the key at `from`.
std::function<void(SweepRun&)> CopiedFrom(const Tree& layout, const std::string& from) {
    // Worked out once, while the table is built, from the layout and not from the registry. The
    // lambda holds the finished tree, so the reference to the layout is not needed later. For
    // "small" the result has "old" and "s" in "dst" itself, "A" as before and a new "S".
    const Tree expected = Merged(Subtree(layout, "dst"), ExpectedCopy(Subtree(layout, from)));
    return [expected](SweepRun& run) { EXPECT_TRUE(SameTree(expected, Snapshot(run.Key("dst")))); };
}

void AddCopies(std::vector<SweepEntry>& entries) {
    const Tree layout = CopyLayout();
    // Both copies accept the same three deviations: entries the walk steps over, texts that are
    // read again, and closes whose result is not taken.
    const std::vector<Exception> exceptions = {
        WalkStepsOver(), ExactTextRereads(),
        CloseIgnored("the copy does not take its closes' results")};
    entries.push_back({
        .name = "CopyKey of a tree three levels deep",
        .layout = layout,
        .setup =
            [](SweepRun& run) {
                // The order of the two binds gives the objects their numbers: object(0) is the
                // source and object(1) the destination. The source stays read-only, so the copy
                // must get by without write access to it.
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
                // Bound to the scratch key itself, because CopyKeyByName takes the name of a
                // sub-key of the object. "small" is found from there.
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

// Roots and lifecycle ----------------------------------------------------------------------------

std::function<void(SweepRun&)> RootEndsWith(std::string tail) {
    // Compares only the end of the path, since what comes before depends on the scratch key. The
    // tails passed in start with a backslash, so "\list" does not match a key whose name merely
    // ends in "list".
    return [tail = std::move(tail)](SweepRun& run) {
        const std::string root = run.object().RootPoint().value;
        EXPECT_TRUE(root.ends_with(tail)) << root;
    };
}

// SetRootStr of the key at `path` below the scratch key ("" for the empty text, a relative
// text when `relative`). A failure leaves the object as it was; a success without a key (an
// open that failed without the strict-open property) leaves its code in PROP_LAST_WIN_ERROR.
std::function<Status(SweepRun&)> SetRootStrCall(std::string path, bool relative,
                                                uint32_t closePrevious) {
    return [path = std::move(path), relative, closePrevious](SweepRun& run) {
        // Three forms come from one path: the empty text as it is, a relative path as it is, and
        // otherwise the full text with the hive in front. An empty path must not go through
        // RootText, which would give the path of the scratch key.
        const std::string text = relative || path.empty() ? path : run.RootText(path);
        // Path and handle are both noted before the call, because a failure must leave both alone.
        // A new path with the old handle, or the reverse, would leave an object that names one key
        // and uses another.
        const std::string rootBefore = run.object().RootPoint().value;
        const HKEY keyBefore = run.object().RootHandle().value;
        Status status =
            run.Faulted([&] { return run.object().SetRootStr(text.c_str(), closePrevious); });
        const HKEY key = run.object().RootHandle().value;
        if (Failed(status)) {
            EXPECT_EQ(run.object().RootPoint().value, rootBefore);
            EXPECT_EQ(key, keyBefore);
        } else {
            // Success has two ways to end without a key: the text was empty, or the open failed
            // and was only recorded. In any other success there must be a key, and a recorded
            // error together with a key is wrong as well.
            EXPECT_EQ(key == nullptr, path.empty() || run.LastError() != 0);
        }
        return status;
    };
}

Exception ReplacedClosesIgnored() {
    return CloseIgnored("the keys it replaces are closed; those closes are not the call's result");
}

void AddRoots(std::vector<SweepEntry>& entries, const Tree& layout) {
    // The binding stops short of making the object ready, so that Ready itself is the call under
    // the fault. Several entries below use the same arrangement.
    entries.push_back({
        .name = "Ready, read-only",
        .layout = layout,
        .setup = BindTo("work", {.ready = false}),
        .call = [](SweepRun& run) { return run.Faulted([&] { return run.object().Ready(); }); },
        .effect = [](SweepRun& run) { EXPECT_NE(run.object().RootHandle().value, nullptr); },
    });
    // "fresh" is not in the layout, so the key can only come from Ready. The writable binding is
    // what lets it create one.
    entries.push_back({
        .name = "Ready, writable, creating its key",
        .layout = layout,
        .setup = BindTo("fresh", {.writable = true, .ready = false}),
        .call = [](SweepRun& run) { return run.Faulted([&] { return run.object().Ready(); }); },
        .effect = [](SweepRun& run) { EXPECT_TRUE(KeyExists(run.Key(), "fresh")); },
        .changes = {"fresh"},
    });
    entries.push_back({
        .name = "Ready after SetRootStr opened a root key",
        .layout = layout,
        .setup = BindTo("work", {.ready = false}),
        .call =
            [](SweepRun& run) {
                // Done before the fault, so the object enters Ready with a root key already open.
                // The object was bound to "work", but the path set last counts, which is why the
                // effect looks for "\list".
                EXPECT_EQ(run.object().SetRootStr(run.RootText("list").c_str(), 0), 0);
                EXPECT_NE(run.object().RootHandle().value, nullptr);
                return run.Faulted([&] { return run.object().Ready(); });
            },
        .effect = RootEndsWith("\\list"),
        .registry = {CloseIgnored(
            "the root key SetRootStr opened is closed as the ready key replaces it")},
    });
    // The host lets a client make an object ready again after a new root path: the first
    // ready key is closed once, whatever fails on the way.
    entries.push_back({
        .name = "Ready a second time, after a new root path",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call =
            [](SweepRun& run) {
                // Sets a new path on an object that is already ready. The check is on the call's
                // own status, outside the fault, since the entry is about what the second Ready
                // does with the first key.
                EXPECT_EQ(run.object().SetRootPoint(run.RootText("list")), 0);
                return run.Faulted([&] { return run.object().Ready(); });
            },
        .effect = RootEndsWith("\\list"),
        .registry = {CloseIgnored("the key the first Ready opened is closed as the second one "
                                  "replaces it; that close is not the call's result")},
    });
    entries.push_back({
        .name = "Ready, read-only, with PROP_CLEAN",
        .layout = layout,
        .setup = BindTo("work", {.ready = false, .clean = 1}),
        .call = [](SweepRun& run) { return run.Faulted([&] { return run.object().Ready(); }); },
        .status = ERR_READ_ONLY,
        // Nothing may change: a path that names no key leaves the whole tree compared.
        .changes = {"work\\none"},
    });
    entries.push_back({
        .name = "PROP_ROOT_POINT set, replacing the user's hive",
        .layout = layout,
        .setup = BindTo("work", {.ready = false}),
        .call =
            [](SweepRun& run) {
                const std::string text = run.RootText("list");
                uint32_t count = UNTOUCHED;
                Status status = run.Faulted([&] {
                    // The size passed includes the terminator. The count that comes back leaves
                    // out both the terminator and the five characters of "hkcu\", so a text of n
                    // characters gives n - 5.
                    return run.object().SetProperty(PROP_ROOT_POINT, text.c_str(),
                                                    static_cast<uint32_t>(text.size() + 1), &count);
                });
                EXPECT_EQ(count, Failed(status) ? 0u : text.size() - 5) << "without \"hkcu\\\"";
                if (Failed(status)) {
                    // After a failure the old path must still be readable in full, not the new one
                    // and not an empty one.
                    EXPECT_TRUE(run.object().RootPoint().value.ends_with("\\work"));
                }
                return status;
            },
        .effect = RootEndsWith("\\list"),
        .registry = {UserHiveFallsBack(), ReplacedClosesIgnored()},
    });
    entries.push_back({
        .name = "PROP_ROOT_POINT set, a buffer without a terminator",
        .layout = layout,
        .setup = BindTo("", {.root = false}),
        .call =
            [](SweepRun& run) {
                const std::string text = "hklm\\Software\\Unterminated";
                uint32_t count = UNTOUCHED;
                Status status = run.Faulted([&] {
                    // The size is the bare length, 26, so the module is told of no terminator and
                    // may not read further. Without the five characters of "hklm\" the count is
                    // 21.
                    return run.object().SetProperty(PROP_ROOT_POINT, text.data(),
                                                    static_cast<uint32_t>(text.size()), &count);
                });
                EXPECT_EQ(count, Failed(status) ? 0u : 21u);
                return status;
            },
        .effect =
            [](SweepRun& run) {
                // Unlike the count, the stored value keeps its hive prefix, so the whole text is
                // compared.
                EXPECT_EQ(run.object().RootPoint().value, "hklm\\Software\\Unterminated");
            },
        .allocation = {{.from = 1,
                        .to = 1,
                        .answer = Answer::AsWithout,
                        .why = "the trace line's terminated copy: without it the line is left "
                               "out"}},
    });
    entries.push_back({
        .name = "PROP_ROOT_POINT get",
        .layout = layout,
        .setup = BindTo("work"),
        .call =
            [](SweepRun& run) {
                Filled buffer(300);
                uint32_t count = UNTOUCHED;
                Status status = run.Faulted([&] {
                    // The buffer has 300 bytes and the call is told 290. The checks below do not
                    // depend on the status, so text, size and the untouched rest must be right in
                    // every run.
                    return run.object().GetProperty(PROP_ROOT_POINT, buffer.data(), 290, &count);
                });
                EXPECT_TRUE(buffer.Text().ends_with("\\work")) << buffer.Text();
                // The count includes the terminator when the property is read, but not when it is
                // set. It is therefore also the index of the first byte that must be untouched.
                EXPECT_EQ(count, buffer.Text().size() + 1);
                EXPECT_TRUE(buffer.UntouchedFrom(count));
                return status;
            },
    });
    entries.push_back({
        .name = "SetRootKey, closing the root it replaces",
        .layout = layout,
        .setup = BindTo("work"),
        .call =
            [](SweepRun& run) {
                const HKEY key = run.Key("list");
                const std::string before = run.object().RootPoint().value;
                Status status = run.Faulted([&] { return run.object().SetRootKey(key, 1); });
                // Checked whatever the status is: the new handle is in place even when the call
                // reports a failure. This differs from SetRootStr, where a failure leaves the old
                // handle.
                EXPECT_EQ(run.object().RootHandle().value, key);
                if (Failed(status)) {
                    // Before the block is resized the old path stays; after, none.
                    const std::string after = run.object().RootPoint().value;
                    EXPECT_TRUE(after == before || after.empty()) << after;
                }
                return status;
            },
        .effect = [](SweepRun& run) { EXPECT_EQ(run.object().RootPoint().value, "list"); },
        .registry = {ReplacedClosesIgnored()},
    });
    // Two opens take place and each has its rule. If the first fails, the path is counted from
    // HKEY_CURRENT_USER and the result is the same. If the second fails, the call still returns 0
    // and the object has no key, which SetRootStrCall accepts because the error was recorded.
    entries.push_back({
        .name = "SetRootStr, an absolute path, closing the root it replaces",
        .layout = layout,
        .setup = BindTo("work"),
        .call = SetRootStrCall("list", false, 1),
        .effect = RootEndsWith("\\list"),
        .registry = {UserHiveFallsBack(),
                     {.functions = {"RegOpenKeyExA"},
                      .from = 2,
                      .to = 2,
                      .answer = Answer::Gives,
                      .status = 0,
                      .why = "without the strict-open property a key that cannot be opened is "
                             "only recorded"},
                     ReplacedClosesIgnored()},
    });
    // The binding asks for strict opens, so the rule that turns a failed open into status 0 is
    // missing here: such a failure has to be returned, and the object must keep its old root.
    entries.push_back({
        .name = "SetRootStr, strict, an absolute path",
        .layout = layout,
        .setup = BindTo("work", {.strictOpen = true}),
        .call = SetRootStrCall("list", false, 0),
        .effect = RootEndsWith("\\list"),
        .registry = {UserHiveFallsBack(), ReplacedClosesIgnored()},
    });
    // A relative path is opened below the present root, and the hive is not opened. The rule for
    // failed opens therefore needs no call number, and there is none for the hive. The new root
    // joins both parts, "\work" and "A".
    entries.push_back({
        .name = "SetRootStr, a relative path",
        .layout = layout,
        .setup = BindTo("work"),
        .call = SetRootStrCall("A", true, 1),
        .effect = RootEndsWith("\\work\\A"),
        .registry = {{.functions = {"RegOpenKeyExA"},
                      .answer = Answer::Gives,
                      .status = 0,
                      .why = "without the strict-open property a key that cannot be opened is "
                             "only recorded"},
                     ReplacedClosesIgnored()},
    });
    // The empty text opens nothing, so no rule for opens is listed. SetRootStrCall expects a
    // success with a null key here, and the closes of the old keys do not count.
    entries.push_back({
        .name = "SetRootStr, the empty text",
        .layout = layout,
        .setup = BindTo("work"),
        .call = SetRootStrCall("", false, 1),
        .registry = {ReplacedClosesIgnored()},
    });
    entries.push_back({
        .name = "ReservedNoOp",
        .layout = layout,
        .setup = BindTo("work"),
        .call =
            [](SweepRun& run) {
                HKEY key = nullptr;
                // This open is meant to fail: it leaves ERROR_FILE_NOT_FOUND behind as the last
                // error. The call under test must not touch that code, which is what the expected
                // last error of the entry checks.
                EXPECT_EQ(run.object().OpenKey(&key, nullptr, "missing", 0), ERR_KEY_NOT_FOUND);
                return run.Faulted([&] { return run.object().ReservedNoOp(); });
            },
        .lastError = ERROR_FILE_NOT_FOUND,
    });
    // Closing is tried with the keys that the setup opened, and again with a further root key from
    // SetRootStr, so that the second entry has more handles to close.
    for (const bool afterSetRootStr : {false, true}) {
        entries.push_back({
            .name = afterSetRootStr ? "OnClose after SetRootStr" : "OnClose",
            .layout = layout,
            .setup = BindTo("work"),
            .call =
                [afterSetRootStr](SweepRun& run) {
                    if (afterSetRootStr) {
                        EXPECT_EQ(run.object().SetRootStr(run.RootText("list").c_str(), 0), 0);
                    }
                    return run.Faulted([&] { return run.object().Close(); });
                },
            .lastErrorRule = LastErrorRule::None,
            .registry = {CloseIgnored("OnClose returns 0 whatever its closes answer")},
        });
    }
}

// The 9x family and WOW64 ---------------------------------------------------------------------

Tree PlatformLayout() {
    // The stored placeholder and "%ProgramFiles%" both have 14 characters, so exchanging one for
    // the other leaves every size as it was. "pf" has 18 characters in either form, 19 with the
    // terminator.
    const std::string deepName = "deep_" + Letters(55);
    return {
        {"work",
         {{"text", WideValue(u"hello")},
          {"pf", WideValue(u"%PrgFls______%\\dir")},
          {"kept", DwordValue(1)}}},
        {"list",
         {{"v0", WideValue(u"zero")}, {"v1", WideValue(u"one")}, {"v2", WideValue(u"two")}}},
        {"work\\leaf", {{"x", DwordValue(3)}, {"y", WideValue(u"y")}}},
        {"work\\victim", {{"x", DwordValue(3)}}},
        {"work\\victim\\" + LONG_NAME, {{"x", DwordValue(4)}}},
        {"work\\victim\\" + LONG_NAME + "\\" + deepName, {{"x", DwordValue(5)}}},
        {"clean", {{"v1", DwordValue(1)}, {LONGER_NAME, DwordValue(3)}}},
        {"clean\\k1", {{"x", DwordValue(1)}}},
        {"clean\\k2", {{"x", DwordValue(2)}}},
        {"src", {{"pf", WideValue(u"%PrgFls______%\\x")}, {"n", DwordValue(1)}}},
        {"src\\A", {{"t", WideValue(u"t")}}},
        {"dst", {}},
    };
}

SweepEntry WideRead(std::string name, std::string path, std::string value, uint32_t index,
                    std::u16string expected) {
    // Two bytes for each character and two for the terminator: "hello" gives 12 and "two" gives 8.
    // The buffer is declared at exactly this size, so the result has to fit without a byte to
    // spare.
    const uint32_t bytes = static_cast<uint32_t>(2 * expected.size() + 2);
    return {
        .name = std::move(name),
        .layout = PlatformLayout(),
        .setup = BindTo(path),
        .call =
            [value, index, expected, bytes](SweepRun& run) {
                Filled buffer(bytes + 8);
                uint32_t size = UNTOUCHED;
                uint32_t type = value_type::WideText;
                Status status = run.Faulted([&] {
                    // An empty value name selects the read by index; otherwise the index is
                    // ignored and callers pass 0. A value with an empty name can therefore be read
                    // only by its index through this helper.
                    return value.empty() ? run.object().GetValueByIndex(&size, nullptr, index,
                                                                        &type, buffer.data(), bytes)
                                         : run.object().GetValue(&size, nullptr, value.c_str(),
                                                                 &type, buffer.data(), bytes);
                });
                CheckRead(status, size, type, value_type::WideText, bytes, value_type::WideText);
                if (!Failed(status)) {
                    EXPECT_EQ(BytesOf(buffer.data(), bytes), WideBytes(expected));
                }
                EXPECT_TRUE(buffer.UntouchedFrom(Failed(status) ? 0 : bytes));
                return status;
            },
        .registry = {WalkStepsOver()},
    };
}

// DeleteKey of "work\<victim>", which removes `keys` keys with `deleter`.
SweepEntry TreeDeletion(std::string name, std::string victim, const Binding& binding,
                        std::string_view deleter, uint32_t keys) {
    // The deleter is a string_view and the lambda copies only the view, so the text behind it must
    // outlive the entry. Both callers pass a string literal, which does.
    return {
        .name = std::move(name),
        .layout = PlatformLayout(),
        .setup = BindTo("work", binding),
        .call =
            [victim](SweepRun& run) {
                return run.Faulted([&] { return run.object().DeleteKey(nullptr, victim.c_str()); });
            },
        .effect =
            [victim, deleter, keys](SweepRun& run) {
                EXPECT_FALSE(KeyExists(run.Key("work"), victim));
                // The number of calls shows how the tree was removed, not just that it is gone.
                // "leaf" takes one call; "victim" takes three, for itself, the key of 60
                // characters below it and the "deep_" key below that.
                EXPECT_EQ(run.rig().Calls(deleter), keys) << deleter;
            },
        .changes = {"work\\" + victim},
        .registry = {WalkEndsEarly(), WalkRereadsALongerName(), WalkedCloseIgnored()},
        .noMemoryLastError = ERROR_NOT_ENOUGH_MEMORY,
    };
}

}  // namespace

// The table for the 9x family, where the module works through the ANSI functions. The layout is
// still written in UTF-16, so reads and writes of wide text have to go through a conversion.
std::vector<SweepEntry> NineXEntries() {
    const Tree layout = PlatformLayout();
    std::vector<SweepEntry> entries;
    entries.push_back(WideRead("GetValue, wide text from ANSI", "work", "text", 0, u"hello"));
    entries.push_back(WideRead("GetValueByIndex 2, wide text from ANSI", "list", "", 2, u"two"));
    entries.push_back({
        .name = "GetValue into a TextRecord that grows, from ANSI",
        .layout = layout,
        .setup = BindTo("work"),
        .call =
            [](SweepRun& run) {
                // Starts with a capacity of 4, as in the NT entry, so the record has to grow here
                // too. Less is asked after a failure: the block must still exist and the used
                // count must be UNTOUCHED or 0.
                TextRecord& record = run.Record(4);
                uint32_t size = UNTOUCHED;
                uint32_t type = value_type::StringObject;
                Status status = run.Faulted([&] {
                    return run.object().GetValue(&size, nullptr, "text", &type, &record, 0);
                });
                if (record.text == nullptr) {
                    ADD_FAILURE() << "the record lost its block";
                    return status;
                }
                if (!Failed(status)) {
                    EXPECT_EQ(record.usedCount, 12u);
                    EXPECT_EQ(BytesOf(record.text, 12), WideBytes(u"hello"));
                } else {
                    EXPECT_TRUE(record.usedCount == UNTOUCHED || record.usedCount == 0u);
                }
                return status;
            },
    });
    entries.push_back({
        .name = "SetValue, wide text of 30 characters as ANSI",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call =
            [](SweepRun& run) {
                // A size of 0 is passed with wide text, and all 30 characters must still arrive,
                // so the length comes from the terminator. The ANSI buffer for 30 characters does
                // not fit the inline bytes and is taken from the heap.
                return run.Faulted([&] {
                    return run.object().SetValue(nullptr, "text", value_type::WideText,
                                                 TEXT_30.c_str(), 0);
                });
            },
        .effect = Stores("work", "text", WideValue(TEXT_30)),
        .changes = {"work:text"},
    });
    entries.push_back({
        .name = "SetValue, a host string of 600 ANSI bytes",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call =
            [](SweepRun& run) {
                // 599 characters and the terminator make 600 bytes in ANSI form. The value is
                // compared in UTF-16, where it takes twice as many.
                tessel::Object string = run.String(Wide(Letters(599)));
                return run.Faulted([&] {
                    return run.object().SetValue(nullptr, "text", value_type::StringObject, &string,
                                                 0);
                });
            },
        .effect = Stores("work", "text", WideValue(Wide(Letters(599)))),
        .changes = {"work:text"},
    });
    entries.push_back(TreeDeletion("DeleteKey, one call", "leaf", Writable(), "RegDeleteKeyA", 1));
    // The sub-keys of "clean" have none of their own, so there is no deeper walk, and the rule for
    // a walk that ends early is not listed.
    entries.push_back({
        .name = "Clean, a key of leaf keys",
        .layout = layout,
        .setup = BindTo("clean", Writable()),
        .call = [](SweepRun& run) { return run.Faulted([&] { return run.object().Clean(); }); },
        .effect = [](SweepRun& run) { ExpectEmpty(run, "clean"); },
        .changes = {"clean\\*"},
        .registry = {WalkRereadsALongerName()},
    });
    return entries;
}

std::vector<SweepEntry> Wow64Entries() {
    const Tree layout = PlatformLayout();
    // Shared by the entries that work on the 64-bit view. The field for readiness keeps its
    // default, so Cleaning uses Clean for it; the Ready entry below has to write its own binding.
    const Binding view64 = {.writable = true, .view = KEY_WOW64_64KEY};
    std::vector<SweepEntry> entries;
    // The registry holds the placeholder and the reader gets "%ProgramFiles%", in wide text here
    // and in ANSI text in the next entry.
    entries.push_back(WideRead("GetValue, wide text with the placeholder", "work", "pf", 0,
                               u"%ProgramFiles%\\dir"));
    entries.push_back({
        .name = "GetValue, ANSI text with the placeholder",
        .layout = layout,
        .setup = BindTo("work"),
        .call =
            [](SweepRun& run) {
                Filled buffer(32);
                uint32_t size = UNTOUCHED;
                uint32_t type = value_type::AnsiText;
                Status status = run.Faulted([&] {
                    return run.object().GetValue(&size, nullptr, "pf", &type, buffer.data(), 24);
                });
                // 14 characters for the variable, 4 for "\dir" and the terminator make 19 bytes,
                // out of 24 declared. HoldsNoText gets the same number after a failure, as the
                // first read reaches that far.
                CheckRead(status, size, type, value_type::AnsiText, 19, value_type::AnsiText);
                if (Failed(status)) {
                    EXPECT_TRUE(HoldsNoText(buffer, 19));
                } else {
                    EXPECT_EQ(buffer.Text(), "%ProgramFiles%\\dir");
                    EXPECT_TRUE(buffer.UntouchedFrom(19));
                }
                return status;
            },
        .registry = {ExactTextRereads()},
    });
    // The opposite direction: the caller writes "%ProgramFiles%" and the registry must hold the
    // placeholder. The size is 16 characters and a terminator at two bytes each, 34 bytes.
    entries.push_back({
        .name = "SetValue, wide text with %ProgramFiles% under a name of 60 characters",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call =
            [](SweepRun& run) {
                return run.Faulted([&] {
                    return run.object().SetValue(nullptr, LONG_NAME.c_str(), value_type::WideText,
                                                 L"%ProgramFiles%\\x", 34);
                });
            },
        .effect = Stores("work", LONG_NAME, WideValue(u"%PrgFls______%\\x")),
        .changes = {"work:" + LONG_NAME},
    });
    // One call for each of the three keys, and through RegDeleteKeyExW, the function that takes
    // view bits. A call count of 0 would mean that the keys went by some other function.
    entries.push_back(TreeDeletion("DeleteKey of a tree three levels deep, 64-bit view", "victim",
                                   view64, "RegDeleteKeyExW", 3));
    entries.push_back(Cleaning("Clean, 64-bit view", view64, layout));
    entries.push_back(BothViewsDeletion());
    // "clean" has the sub-keys "k1" and "k2", so index 1 is "k2". The object uses the 32-bit view,
    // while most entries around it use the 64-bit one.
    entries.push_back({
        .name = "DeleteKeyByIndex 1, 32-bit view",
        .layout = layout,
        .setup = BindTo("clean", {.writable = true, .view = KEY_WOW64_32KEY}),
        .call =
            [](SweepRun& run) {
                return run.Faulted([&] { return run.object().DeleteKeyByIndex(nullptr, 1); });
            },
        .effect = [](SweepRun& run) { EXPECT_FALSE(KeyExists(run.Key("clean"), "k2")); },
        .changes = {"clean\\k2"},
        .registry = {WalkStepsOver(),
                     CloseIgnored("the key opened to delete it is closed after its deletion; "
                                  "that close is not the deletion's result")},
    });
    entries.push_back(Cleaning("Ready with PROP_CLEAN, 64-bit view",
                               {.writable = true, .ready = false, .view = KEY_WOW64_64KEY},
                               layout));
    entries.push_back({
        .name = "CopyKey with the placeholder",
        .layout = layout,
        .setup =
            [view64](SweepRun& run) {
                run.Bind("src", {.view = KEY_WOW64_64KEY});
                run.Bind("dst", view64);
            },
        .call =
            [](SweepRun& run) {
                return run.Faulted(
                    [&] { return run.object(0).CopyKey(nullptr, run.object(1).get(), nullptr); });
            },
        .effect =
            [](SweepRun& run) {
                // The copy in "dst" holds "%ProgramFiles%" and not the stored placeholder, so the
                // plain comparison through CopiedFrom does not fit. Two values are checked
                // instead, one for the text and one for the sub-key.
                EXPECT_EQ(ReadStored(run.Key("dst"), "pf"), WideValue(u"%ProgramFiles%\\x"));
                EXPECT_EQ(ReadStored(run.Key("dst\\A"), "t"), WideValue(u"t"));
            },
        .changes = {"dst\\*"},
        .lastErrorRule = LastErrorRule::PerSide,
        .registry = {WalkStepsOver(), ExactTextRereads(),
                     CloseIgnored("the copy does not take its closes' results")},
    });
    return entries;
}

// Names outside ASCII ------------------------------------------------------------------------

// UTF-8 names, in code page 1252 (the test programs'): 日本 beside "??" (its best fit), Łódź
// beside "Lodz", Cyrillic and a name beyond the basic plane have no form in it; Grüße and
// "It’s €5" have one.
const std::string JAPAN = "\xe6\x97\xa5\xe6\x9c\xac";
// The literal is split because a hexadecimal escape runs on for as long as hexadecimal digits
// follow. Written in one piece, the "d" would be taken into "\xb3". Adjacent literals are joined
// after the escapes have been read, so the bytes come out right.
const std::string LODZ =
    "\xc5\x81\xc3\xb3"
    "d\xc5\xba";
const std::string PRIVET = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";
const std::string EARTH = "\xf0\x9f\x8c\x8d";
// Split for the same reason as above: the "e" after "\x9f" is a hexadecimal digit.
const std::string GRUSSE =
    "Gr\xc3\xbc\xc3\x9f"
    "e";
// The "5" after "\xac" would be read as part of the escape, so it stands in a literal of its own.
// The "s" after "\x99" is no hexadecimal digit and needs no split.
const std::string ITS =
    "It\xe2\x80\x99s \xe2\x82\xac"
    "5";

// "names": keys and values named outside the code page, two levels deep; "latin": names and
// text the code page holds; "dst", empty.
Tree NamesLayout() {
    return {
        {"names",
         {{JAPAN, DwordValue(1)}, {"??", DwordValue(2)}, {GRUSSE, WideValue(u"caf\u00e9")}}},
        {"names\\" + JAPAN, {{LODZ, DwordValue(3)}}},
        {"names\\" + JAPAN + "\\" + EARTH, {{PRIVET, WideValue(u"\u041f\u0440\u0438")}}},
        {"names\\??", {{"x", DwordValue(4)}}},
        {"names\\" + LODZ, {}},
        {"names\\Lodz", {{"y", DwordValue(5)}}},
        {"latin",
         {{GRUSSE, WideValue(u"Gr\u00fc\u00dfe")}, {ITS, WideValue(u"It\u2019s \u20ac5")}}},
        {"latin\\" + GRUSSE, {{ITS, DwordValue(6)}}},
        {"dst", {}},
    };
}

void AddNames(std::vector<SweepEntry>& entries) {
    const Tree layout = NamesLayout();
    entries.push_back({
        .name = "DeleteKey of a tree named outside the code page",
        .layout = layout,
        .setup = BindTo("", Writable()),
        .call =
            [](SweepRun& run) {
                // The name passed in is plain ASCII; the names outside the code page are met only
                // while walking the tree. "latin" stands beside it and must survive.
                return run.Faulted([&] { return run.object().DeleteKey(nullptr, "names"); });
            },
        .effect =
            [](SweepRun& run) {
                EXPECT_FALSE(KeyExists(run.Key(), "names"));
                EXPECT_TRUE(KeyExists(run.Key(), "latin"));
            },
        .changes = {"names"},
        .registry = {WalkEndsEarly(), WalkRereadsALongerName(), WalkedCloseIgnored()},
        .noMemoryLastError = ERROR_NOT_ENOUGH_MEMORY,
    });
    entries.push_back({
        .name = "Clean of names outside the code page",
        .layout = layout,
        .setup = BindTo("names", Writable()),
        .call = [](SweepRun& run) { return run.Faulted([&] { return run.object().Clean(); }); },
        .effect = [](SweepRun& run) { ExpectEmpty(run, "names"); },
        .changes = {"names\\*"},
        .registry = {WalkEndsEarly(), WalkRereadsALongerName(), WalkedCloseIgnored()},
    });
    // 日本 stands after "??" and the other names: the walk passes them in ANSI, the final call
    // names 日本 in UTF-16, which has no ANSI form.
    entries.push_back({
        .name = "GetKeyNameByIndex of a name outside the code page",
        .layout = layout,
        .setup = BindTo("names"),
        .call =
            [](SweepRun& run) {
                // The index is looked up in the real order of the sub-keys in each run and not
                // written down as a number, since that order is the registry's. If the name were
                // missing, the index would equal the number of sub-keys.
                const std::vector<std::wstring> names = WideSubKeyNames(run.Key("names"));
                const auto index = static_cast<uint32_t>(
                    std::find(names.begin(), names.end(), L"\u65e5\u672c") - names.begin());
                Filled buffer(40);
                uint32_t size = UNTOUCHED;
                Status status = run.Faulted([&] {
                    return run.object().GetKeyNameByIndex(&size, nullptr, index, buffer.data(), 32);
                });
                EXPECT_TRUE(Failed(status));
                EXPECT_TRUE(buffer.UntouchedFrom(1)) << "no best fit handed out";
                return status;
            },
        .status = ERR_UNEXPECTED,
        .lastError = ERROR_NO_UNICODE_TRANSLATION,
        .registry = {WalkStepsOver()},
    });
    // The counterpart to the entries above: these names and texts have an exact form in the code
    // page, so the copy must carry them over unchanged. The expected tree is compared as a whole.
    entries.push_back({
        .name = "CopyKey of names and text the code page holds",
        .layout = layout,
        .setup =
            [](SweepRun& run) {
                run.Bind("latin");
                run.Bind("dst", Writable());
            },
        .call =
            [](SweepRun& run) {
                return run.Faulted(
                    [&] { return run.object(0).CopyKey(nullptr, run.object(1).get(), nullptr); });
            },
        .effect = CopiedFrom(layout, "latin"),
        .changes = {"dst\\*"},
        .lastErrorRule = LastErrorRule::PerSide,
        .registry = {WalkStepsOver(), CloseIgnored("the copy does not take its closes' results"),
                     ExactTextRereads()},
    });
}

// The table for NT. The host is needed at this point because the shared layout contains values it
// serializes. Navigation, reads, writes and roots use that layout, while deletions, copies and
// names build their own. The order of the calls is the order of the entries in the table.
std::vector<SweepEntry> NtEntries(tessel::Host& host) {
    const Tree layout = ReadLayout(host);
    std::vector<SweepEntry> entries;
    AddNavigation(entries, layout);
    AddReads(entries, layout);
    AddWrites(entries, layout);
    AddDeletions(entries);
    AddCopies(entries);
    AddRoots(entries, layout);
    AddNames(entries);
    return entries;
}

}  // namespace win32_reg::test

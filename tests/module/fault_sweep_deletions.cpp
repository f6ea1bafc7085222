// The sweep entries of deletions: DeleteKey, DeleteValue and Clean.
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

// Below "work\victim" four levels, three of them with a sub-key name of 60 characters (a
// heap buffer at each), a sibling "keep" and a value of "work" itself; "list" of leaf keys
// and values.
Tree DeleteLayout() {
    // Each path extends the one before, so the entries nest: second lies under "victim", third
    // under second, fourth under third. The tree below lists a parent before its children.
    // Changing second therefore moves the two deeper keys with it.
    const std::string second = "work\\victim\\" + LONG_NAME;
    // The prefix "deep_" is 5 characters, and with Letters(55) the key name reaches the 60 that
    // the layout needs; "last_" below adds up in the same way. If a prefix changes length, the
    // count passed to Letters must change to match.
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
    // "k2" holds no value but has two levels below it, so emptying "clean" has to descend through
    // a key that has only sub-keys. The direct children are three values and three sub-keys, and a
    // walk that deletes while it enumerates meets several entries of both kinds.
    return {
        {"clean", {{"v1", DwordValue(1)}, {"v2", WideValue(u"two")}, {LONGER_NAME, DwordValue(3)}}},
        {"clean\\k1", {{"x", DwordValue(1)}}},
        {"clean\\k2", {}},
        {"clean\\k2\\inner", {{"x", DwordValue(2)}}},
        {"clean\\k2\\inner\\deep", {{"x", DwordValue(3)}}},
        {"clean\\" + LONG_NAME, {{"x", DwordValue(4)}}},
    };
}

}  // namespace

// Takes the key through run.Key(path), so the key itself must still exist: being empty means no
// direct sub-keys and no values, not that the key is gone. Counting direct sub-keys is enough,
// since a deeper key cannot outlive its parent.
void ExpectEmpty(SweepRun& run, const std::string& path) {
    EXPECT_EQ(SubKeyCount(run.Key(path)), 0u);
    EXPECT_EQ(ValueCount(run.Key(path)), 0u);
}

// Clean of the key "clean", or with `binding.ready` false Ready with PROP_CLEAN: the key is
// left empty.
SweepEntry Cleaning(std::string name, Binding binding, Tree layout) {
    // A binding that is not made ready during setup leaves the Ready call to the entry, and that
    // call is then the one that empties the key.
    const bool onReady = !binding.ready;
    // This overwrites any clean setting the caller passed, and has to come before BindTo takes the
    // binding. With ready true it is 0, so setup does not empty the key before Clean is called;
    // with ready false it is 1, so Ready has work to do.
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
    // Both strings are static because the entry's lambdas run after this function has returned.
    // Static storage also lets the lambdas use them without capturing them.
    static const std::string name = "Win32RegSweep.BothViews";
    static const std::string path = "Software\\" + name;
    // The view bit added to the access rights selects which of the two keys behind the same path
    // is created. RegCreateKeyExA opens a key that already exists instead of failing, so setup
    // removes old ones first.
    const auto made = [](REGSAM view) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The returned RegKey is a temporary that lives to the end of the caller's full statement,
        // so the handle from get() stays valid while BuildTree uses it.
        return RegKey(key);
    };
    const auto holds = [](REGSAM view) {
        RegKey key;
        // Any failure to open, not only a missing key, gives an empty tree. The check after a
        // successful deletion reads that empty tree as "gone".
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
                RemoveMachineKey(name);
                // The two keys get different contents, a value v64 in one and a sub-key sub32 in
                // the other, so a deletion that reached the wrong view would show in the
                // comparison.
                BuildTree(made(KEY_WOW64_64KEY).get(), {{"", {{"v64", DwordValue(64)}}}});
                BuildTree(made(KEY_WOW64_32KEY).get(),
                          {{"", {}}, {"sub32", {{"x", DwordValue(32)}}}});
                // DeleteKey is given no view argument, so the view comes from the binding. "work"
                // only supplies a bound object; the deletion itself starts from
                // HKEY_LOCAL_MACHINE.
                run.Bind("work", {.writable = true, .view = KEY_WOW64_32KEY});
            },
        .call =
            [holds](SweepRun& run) {
                // The snapshot is taken before the faulted call and outside it, so it records the
                // 64-bit key as setup left it.
                const Tree sixtyFour = holds(KEY_WOW64_64KEY);
                const Status status = run.Faulted(
                    [&] { return run.object().DeleteKey(HKEY_LOCAL_MACHINE, path.c_str()); });
                EXPECT_TRUE(SameTree(sixtyFour, holds(KEY_WOW64_64KEY)))
                    << "the 64-bit key keeps everything";
                // A failed deletion may have removed part of the 32-bit tree already, so its
                // content is checked only on success. The 64-bit check above applies in both
                // cases.
                if (!Failed(status)) {
                    EXPECT_TRUE(holds(KEY_WOW64_32KEY).empty()) << "the 32-bit key is gone";
                }
                // The machine key lies outside the entry's layout, so it is removed here after
                // success and failure alike. This must follow the checks, which still read both
                // views; the status was saved earlier and is what the entry returns.
                RemoveMachineKey(name);
                return status;
            },
        .registry = {WalkEndsEarly(), WalkRereadsALongerName(), WalkedCloseIgnored()},
        .noMemoryLastError = ERROR_NOT_ENOUGH_MEMORY,
    };
}

void AddDeletions(std::vector<SweepEntry>& entries) {
    // Every entry below that uses this layout copies it, so the entries do not share a tree
    // object.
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
                // The sibling is checked as well, so removing everything below "work" would not
                // pass as deleting "victim".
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
                // The binding is one level deeper than in the entry before, so the long name is
                // the argument itself and not just a name met during the walk. Two more levels
                // with 60-character names lie below it.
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
    entries.push_back({
        .name = "DeleteKey of a missing key",
        .layout = layout,
        .setup = BindTo("work", Writable()),
        .call =
            [](SweepRun& run) {
                // No key of the layout has this name, so the expected result is a failure: the
                // status and the last error are both stated, and there is no effect to check.
                return run.Faulted([&] { return run.object().DeleteKey(nullptr, "missing"); });
            },
        .status = ERR_KEY_NOT_FOUND,
        .lastError = ERROR_FILE_NOT_FOUND,
        .changes = {"work\\missing"},
    });
    entries.push_back({
        .name = "DeleteKeyByIndex 1",
        .layout = layout,
        .setup = BindTo("list", Writable()),
        .call =
            [](SweepRun& run) {
                // The index counts from zero: of k0, k1 and k2, index 1 is expected to remove k1.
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
                // In the list of changes a colon separates a key from its value, as in
                // "work:kept", where a backslash leads to a sub-key.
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
                // As with the keys, index 1 of v0, v1 and v2 is expected to be v1.
                return run.Faulted([&] { return run.object().DeleteValueByIndex(nullptr, 1); });
            },
        .effect = [](SweepRun& run) { EXPECT_FALSE(ReadStored(run.Key("list"), "v1")); },
        .changes = {"list:v1"},
        .registry = {WalkStepsOver()},
    });

    const Tree cleanLayout = CleanLayout();
    // Both entries expect the same empty key from the same layout; only the ready flag of the
    // binding decides whether Clean or Ready does the emptying.
    entries.push_back(Cleaning("Clean", Writable(), cleanLayout));
    entries.push_back(
        Cleaning("Ready with PROP_CLEAN", {.writable = true, .ready = false}, cleanLayout));
}

}  // namespace win32_reg::test

// The sweep entries of roots and the lifecycle: Ready, PROP_ROOT_POINT, SetRootKey,
// SetRootStr, OnClose.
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

std::function<void(SweepRun&)> RootEndsWith(std::string tail) {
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
        const std::string text = relative || path.empty() ? path : run.RootText(path);
        const std::string rootBefore = run.object().RootPoint().value;
        const HKEY keyBefore = run.object().RootHandle().value;
        Status status =
            run.Faulted([&] { return run.object().SetRootStr(text.c_str(), closePrevious); });
        const HKEY key = run.object().RootHandle().value;
        if (Failed(status)) {
            EXPECT_EQ(run.object().RootPoint().value, rootBefore);
            EXPECT_EQ(key, keyBefore);
        } else {
            EXPECT_EQ(key == nullptr, path.empty() || run.LastError() != 0);
        }
        return status;
    };
}

Exception ReplacedClosesIgnored() {
    return CloseIgnored("the keys it replaces are closed; those closes are not the call's result");
}

}  // namespace

void AddRoots(std::vector<SweepEntry>& entries, const Tree& layout) {
    entries.push_back({
        .name = "Ready, read-only",
        .layout = layout,
        .setup = BindTo("work", {.ready = false}),
        .call = [](SweepRun& run) { return run.Faulted([&] { return run.object().Ready(); }); },
        .effect = [](SweepRun& run) { EXPECT_NE(run.object().RootHandle().value, nullptr); },
    });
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
                    return run.object().SetProperty(PROP_ROOT_POINT, text.c_str(),
                                                    static_cast<uint32_t>(text.size() + 1), &count);
                });
                EXPECT_EQ(count, Failed(status) ? 0u : text.size() - 5) << "without \"hkcu\\\"";
                if (Failed(status)) {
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
                    return run.object().SetProperty(PROP_ROOT_POINT, text.data(),
                                                    static_cast<uint32_t>(text.size()), &count);
                });
                EXPECT_EQ(count, Failed(status) ? 0u : 21u);
                return status;
            },
        .effect =
            [](SweepRun& run) {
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
                    return run.object().GetProperty(PROP_ROOT_POINT, buffer.data(), 290, &count);
                });
                EXPECT_TRUE(buffer.Text().ends_with("\\work")) << buffer.Text();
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
    entries.push_back({
        .name = "SetRootStr, strict, an absolute path",
        .layout = layout,
        .setup = BindTo("work", {.strictOpen = true}),
        .call = SetRootStrCall("list", false, 0),
        .effect = RootEndsWith("\\list"),
        .registry = {UserHiveFallsBack(), ReplacedClosesIgnored()},
    });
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
                EXPECT_EQ(run.object().OpenKey(&key, nullptr, "missing", 0), ERR_KEY_NOT_FOUND);
                return run.Faulted([&] { return run.object().ReservedNoOp(); });
            },
        .lastError = ERROR_FILE_NOT_FOUND,
    });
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

}  // namespace win32_reg::test

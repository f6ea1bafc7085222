// The sweep entries of names outside ASCII.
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

// UTF-8 names, in code page 1252 (the test programs'): 日本 beside "??" (its best fit), Łódź
// beside "Lodz", Cyrillic and a name beyond the basic plane have no form in it; Grüße and
// "It’s €5" have one.
const std::string JAPAN = "\xe6\x97\xa5\xe6\x9c\xac";
const std::string LODZ =
    "\xc5\x81\xc3\xb3"
    "d\xc5\xba";
const std::string PRIVET = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";
const std::string EARTH = "\xf0\x9f\x8c\x8d";
const std::string GRUSSE =
    "Gr\xc3\xbc\xc3\x9f"
    "e";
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

}  // namespace

void AddNames(std::vector<SweepEntry>& entries) {
    const Tree layout = NamesLayout();
    entries.push_back({
        .name = "DeleteKey of a tree named outside the code page",
        .layout = layout,
        .setup = BindTo("", Writable()),
        .call =
            [](SweepRun& run) {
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

}  // namespace win32_reg::test

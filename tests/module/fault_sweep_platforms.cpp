// The sweep entries of the 9x family and of WOW64.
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

Tree PlatformLayout() {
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
                EXPECT_EQ(run.rig().Calls(deleter), keys) << deleter;
            },
        .changes = {"work\\" + victim},
        .registry = {WalkEndsEarly(), WalkRereadsALongerName(), WalkedCloseIgnored()},
        .noMemoryLastError = ERROR_NOT_ENOUGH_MEMORY,
    };
}

}  // namespace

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
    const Binding view64 = {.writable = true, .view = KEY_WOW64_64KEY};
    std::vector<SweepEntry> entries;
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
    entries.push_back(TreeDeletion("DeleteKey of a tree three levels deep, 64-bit view", "victim",
                                   view64, "RegDeleteKeyExW", 3));
    entries.push_back(Cleaning("Clean, 64-bit view", view64, layout));
    entries.push_back(BothViewsDeletion());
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

}  // namespace win32_reg::test

// The sweep entries of navigation: opening, closing and naming keys, counts and names by
// index.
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

const HKEY SENTINEL_KEY = KeyValue(UNTOUCHED);

// A call that opens a key into SENTINEL_KEY under the fault: the out key is null after a
// failure, and a key the run closes otherwise.
std::function<Status(SweepRun&)> OpensKey(
    std::function<Status(const RegistryObject& registry, HKEY* key)> open) {
    return [open = std::move(open)](SweepRun& run) {
        HKEY key = SENTINEL_KEY;
        Status status = run.Faulted([&] { return open(run.object(), &key); });
        EXPECT_NE(key, SENTINEL_KEY);
        EXPECT_EQ(key == nullptr, Failed(status));
        run.MayStayOpen(key);
        return status;
    };
}

}  // namespace

void AddNavigation(std::vector<SweepEntry>& entries, const Tree& layout) {
    entries.push_back({
        .name = "OpenKey, read-only",
        .layout = layout,
        .setup = BindTo("work"),
        .call = OpensKey([](const RegistryObject& registry, HKEY* key) {
            return registry.OpenKey(key, nullptr, "A", 0);
        }),
    });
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
                EXPECT_EQ(run.object().OpenKey(&parent, nullptr, "list", 0), 0);
                run.MayStayOpen(parent);
                HKEY key = SENTINEL_KEY;
                Status status =
                    run.Faulted([&] { return run.object().OpenKeyByIndex(&key, parent, 1, 1); });
                // The parent is closed after the key is open; when that close fails, the key
                // is still handed out.
                EXPECT_NE(key, SENTINEL_KEY);
                EXPECT_TRUE(key != nullptr || Failed(status));
                const std::vector<HKEY> open = run.rig().OpenKeys();
                EXPECT_EQ(std::count(open.begin(), open.end(), parent), Failed(status) ? 1 : 0)
                    << "the parent is closed exactly on success";
                run.MayStayOpen(key);
                return status;
            },
        .registry = {WalkStepsOver()},
    });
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
                        EXPECT_EQ(size, name.size() + 1);
                        EXPECT_EQ(buffer.Text(), name);
                        EXPECT_TRUE(buffer.UntouchedFrom(name.size() + 1));
                    } else {
                        // 0 before the last enumeration, else what that left in its length.
                        EXPECT_TRUE(size == 0 || size == 32) << size;
                        EXPECT_TRUE(buffer.UntouchedFrom(1));
                    }
                    return status;
                },
            .registry = {WalkStepsOver()},
        });
    }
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
                    EXPECT_EQ(count, Failed(status) ? UNTOUCHED : 12u);
                    return status;
                },
        });
    }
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
                        EXPECT_TRUE(size == 0 || size == 32) << size;
                        EXPECT_TRUE(buffer.UntouchedFrom(0));
                    }
                    return status;
                },
            .registry = {WalkStepsOver()},
        });
    }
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

}  // namespace win32_reg::test

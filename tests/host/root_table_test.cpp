// The root interface: import resolution, registration, the unused positions, and the
// unused positions of the system table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "frame/host/root.h"
#include "frame/host/system.h"
#include "frame/host/tables.h"
#include "frame/status.h"
#include "tessel/host.h"
#include "tessel/testing/host_probe.h"

namespace {

using namespace tessel;
using namespace win32_reg;

const AnyFn UNFILLED = reinterpret_cast<AnyFn>(static_cast<uintptr_t>(0xdeadbeef));
using NoArgumentFn = Status (*)();

// A table shaped like the module's: 14 rows of exporter 38, 54 of exporter 5, FindSubstring
// at row 9 and GetPlatformLevel at row 37.
struct ImportTable {
    ImportTable() {
        destinations.fill(UNFILLED);
        for (size_t row = 0; row < 68; ++row) {
            uint64_t exporter = row < 14 ? EXPORTER_TEXT : EXPORTER_SYSTEM;
            uint64_t function = 0x1000 + row;
            if (row == 9) {
                function = FUNCTION_FIND_SUBSTRING;
            } else if (row == 37) {
                function = FUNCTION_GET_PLATFORM_LEVEL;
            }
            rows[row] = {reinterpret_cast<uint64_t>(&destinations[row]), exporter, function};
        }
        rows[68] = {0, 0, 0};
    }
    std::array<AnyFn, 68> destinations;
    std::array<ImportRow, 69> rows;
};

TEST(ImportTableTest, EveryRowIsFilledAndTheTableRecorded) {
    Host host;
    tessel::testing::HostProbe probe(host);
    ImportTable table;
    uint64_t word = 0xdeadbeef;
    ASSERT_EQ(RootResolveImportTable(host.root(), &word, table.rows.data(), 6), 0);
    EXPECT_EQ(word, 68u);

    for (size_t row = 0; row < 68; ++row) {
        SCOPED_TRACE(row);
        ASSERT_NE(table.destinations[row], UNFILLED);
        ASSERT_NE(table.destinations[row], nullptr);
        if (row != 9 && row != 37) {
            EXPECT_EQ(reinterpret_cast<NoArgumentFn>(table.destinations[row])(),
                      ERR_NOT_IMPLEMENTED);
        }
    }
    EXPECT_EQ(reinterpret_cast<GetPlatformLevelFn>(table.destinations[37])(), 4u);
    const wchar_t text[] = L"ab%ProgramFiles%";
    TextDescriptor descriptor{text, 16, 0};
    uint32_t position = 0;
    EXPECT_EQ(reinterpret_cast<FindSubstringFn>(table.destinations[9])(
                  &descriptor, 0, 0xFFFF, L"%ProgramFiles%", 0, 1200, 0x06000000, &position),
              0);
    EXPECT_EQ(position, 2u);

    std::span<const ImportRow> recorded = probe.LastImportTable();
    ASSERT_EQ(recorded.size(), 68u);
    EXPECT_EQ(probe.LastImportPluginId(), 6u);
    EXPECT_EQ(probe.ImportTableCalls(), 1u);
    EXPECT_EQ(std::count_if(recorded.begin(), recorded.end(),
                            [](const ImportRow& r) { return r.exporter == EXPORTER_TEXT; }),
              14);
    EXPECT_EQ(std::count_if(recorded.begin(), recorded.end(),
                            [](const ImportRow& r) { return r.exporter == EXPORTER_SYSTEM; }),
              54);
    EXPECT_EQ(recorded[9].function, FUNCTION_FIND_SUBSTRING);
    EXPECT_EQ(recorded[37].function, FUNCTION_GET_PLATFORM_LEVEL);
}

TEST(ImportTableTest, PlatformLevelIsConfigurableOrLeftNull) {
    struct Case {
        std::optional<uint32_t> level;
    };
    for (const Case& c : {Case{3}, Case{9}, Case{std::nullopt}}) {
        SCOPED_TRACE(c.level.value_or(0));
        Host host;
        tessel::testing::HostProbe probe(host);
        probe.SetPlatformLevel(c.level);
        ImportTable table;
        ASSERT_EQ(RootResolveImportTable(host.root(), nullptr, table.rows.data(), 6), 0);
        if (c.level) {
            ASSERT_NE(table.destinations[37], nullptr);
            EXPECT_EQ(reinterpret_cast<GetPlatformLevelFn>(table.destinations[37])(), *c.level);
        } else {
            EXPECT_EQ(table.destinations[37], nullptr);
        }
        EXPECT_NE(table.destinations[9], UNFILLED);
        EXPECT_NE(table.destinations[36], UNFILLED);
    }
}

TEST(ImportTableTest, ARefusalFillsNothing) {
    Host host;
    tessel::testing::HostProbe probe(host);
    probe.SetImportTableStatus(ERR_ACCESS_DENIED);
    ImportTable table;
    uint64_t word = 0xdeadbeef;
    EXPECT_EQ(RootResolveImportTable(host.root(), &word, table.rows.data(), 6), ERR_ACCESS_DENIED);
    EXPECT_EQ(word, 0xdeadbeefu);
    for (AnyFn destination : table.destinations) {
        EXPECT_EQ(destination, UNFILLED);
    }
    EXPECT_EQ(probe.LastImportPluginId(), 6u);  // the call itself is still recorded
}

const LifecycleFn LIFECYCLE[12] = {};
const AnyFn METHODS[3] = {};
const PropertyRow PROPERTIES[2] = {};

TEST(RegisterInterfaceTest, RecordsEveryArgument) {
    Host host;
    auto registerFn =
        TableEntry<RegisterInterfaceFn>(host.root()->methods, root_pos::RegisterInterface);
    ASSERT_EQ(registerFn(host.root(), 13, 6, 11, 2, 100, LIFECYCLE, 12, METHODS, 3, PROPERTIES, 2,
                         120, 17),
              0);
    const Host::Interface* iface = host.FindInterface(13);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->interfaceId, 13u);
    EXPECT_EQ(iface->pluginId, 6u);
    EXPECT_EQ(iface->arg3, 11u);
    EXPECT_EQ(iface->version, 2u);
    EXPECT_EQ(iface->arg5, 100u);
    EXPECT_EQ(iface->lifecycle.data(), LIFECYCLE);
    EXPECT_EQ(iface->lifecycle.size(), 12u);
    EXPECT_EQ(iface->methods.data(), METHODS);
    EXPECT_EQ(iface->methods.size(), 3u);
    EXPECT_EQ(iface->properties.data(), PROPERTIES);
    EXPECT_EQ(iface->properties.size(), 2u);
    EXPECT_EQ(iface->recordSize, 120u);
    EXPECT_EQ(iface->argLast, 17u);
    EXPECT_EQ(iface->module, nullptr);  // not registered from an entry point
}

TEST(RegisterInterfaceTest, RefusalsRecordNothing) {
    Host host;
    tessel::testing::HostProbe probe(host);
    probe.SetRegisterStatus(ERR_NO_MEMORY);
    EXPECT_EQ(
        RootRegisterInterface(host.root(), 13, 6, 1, LIFECYCLE, 12, METHODS, 3, PROPERTIES, 2, 120),
        ERR_NO_MEMORY);
    EXPECT_EQ(host.FindInterface(13), nullptr);

    probe.SetRegisterStatus(0);
    ASSERT_EQ(
        RootRegisterInterface(host.root(), 13, 6, 1, LIFECYCLE, 12, METHODS, 3, PROPERTIES, 2, 120),
        0);
    EXPECT_EQ(
        RootRegisterInterface(host.root(), 13, 6, 9, LIFECYCLE, 12, METHODS, 3, PROPERTIES, 2, 120),
        ERR_BAD_PARAMETER);  // already registered
    EXPECT_EQ(host.FindInterface(13)->version, 1u);
    EXPECT_EQ(RootRegisterInterface(host.root(), IID_STRING, 6, 1, LIFECYCLE, 12, METHODS, 3,
                                    PROPERTIES, 2, 120),
              ERR_BAD_PARAMETER);  // the host's own
    EXPECT_EQ(
        RootRegisterInterface(host.root(), 14, 6, 1, nullptr, 12, METHODS, 3, PROPERTIES, 2, 120),
        ERR_BAD_PARAMETER);
    EXPECT_EQ(host.FindInterface(14), nullptr);
}

TEST(HostTablesTest, UnusedPositionsAnswerNotImplemented) {
    Host host;
    Object object = host.CreateSample();
    // These two lists have to follow the host's tables: a position that gains a function must be
    // added, or the loop would call it with only an object as argument.
    const std::vector<int> rootUsed = {root_pos::RegisterInterface, root_pos::ResolveImportTable,
                                       root_pos::ResolveFunction, root_pos::SerializeObject,
                                       root_pos::DeserializeObject};
    const std::vector<int> systemUsed = {
        system_pos::GetBoolProperty, system_pos::CheckInterface,    system_pos::IsValidObject,
        system_pos::CloseObject,     system_pos::CreateChildObject, system_pos::MemAlloc,
        system_pos::MemRealloc,      system_pos::MemFree,           system_pos::GetStringProperty};
    for (int position = 0; position < HOST_TABLE_SIZE; ++position) {
        SCOPED_TRACE(position);
        if (std::find(rootUsed.begin(), rootUsed.end(), position) == rootUsed.end()) {
            EXPECT_EQ(TableEntry<Status (*)(Object)>(host.root()->methods, position)(host.root()),
                      ERR_NOT_IMPLEMENTED);
        }
        if (std::find(systemUsed.begin(), systemUsed.end(), position) == systemUsed.end()) {
            EXPECT_EQ(TableEntry<Status (*)(Object)>(object->system, position)(object),
                      ERR_NOT_IMPLEMENTED);
        }
    }
    // A sample and the root point to the same system table, so the loop needs only one object to
    // cover it.
    EXPECT_EQ(object->system, host.root()->system);
}

}  // namespace

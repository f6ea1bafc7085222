// The host's load call: import table, platform probing, registration and their failures.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "frame/status.h"
#include "registry/interface.h"
#include "support/module_fixture.h"

namespace win32_reg::test {
namespace {

using tessel::Status;

std::vector<std::string> LeveledTraceTexts(const tessel::testing::HostProbe& probe) {
    std::vector<std::string> texts;
    for (const tessel::TraceLine& line : probe.TraceLines()) {
        texts.push_back(std::to_string(line.level) + " " + line.text);
    }
    return texts;
}

using LoadTest = ModuleTest;

TEST_F(LoadTest, RegistersRegistryWithItsThreeTables) {
    ASSERT_EQ(Start(), 0);
    EXPECT_TRUE(entryResult_);
    EXPECT_TRUE(probe_.TraceLines().empty()) << "a successful load writes no trace line";

    const tessel::Host::Interface* registry = host_.FindInterface(IID_REGISTRY);
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->pluginId, 6u);
    EXPECT_EQ(registry->arg3, 0u);
    EXPECT_EQ(registry->version, 1u);
    EXPECT_EQ(registry->arg5, 100u);
    EXPECT_EQ(registry->argLast, 0u);
    EXPECT_EQ(registry->recordSize, 88u) << "RegistryState: 14 fields in their order";
    EXPECT_EQ(registry->module, module_);

    ASSERT_EQ(registry->lifecycle.size(), 12u);
    const std::set<size_t> used = {2, 3, 6};  // OnCreate, OnReady, OnClose
    for (size_t position = 0; position < registry->lifecycle.size(); ++position) {
        EXPECT_EQ(registry->lifecycle[position] != nullptr, used.count(position) == 1)
            << "lifecycle position " << position;
    }
    ASSERT_EQ(registry->methods.size(), 23u);
    std::set<tessel::AnyFn> distinct;
    for (size_t position = 0; position < registry->methods.size(); ++position) {
        EXPECT_NE(registry->methods[position], nullptr) << "method position " << position;
        distinct.insert(registry->methods[position]);
    }
    EXPECT_EQ(distinct.size(), 23u) << "every position has its own method";
}

TEST_F(LoadTest, PropertyTableRowsAreInOrderWithTheirKinds) {
    ASSERT_EQ(Start(), 0);
    const tessel::Host::Interface* registry = host_.FindInterface(IID_REGISTRY);
    ASSERT_NE(registry, nullptr);
    ASSERT_EQ(registry->properties.size(), 14u);

    enum Storage { Value, Bytes, Field, Accessors, Getter };
    struct Row {
        uint32_t id;
        uint64_t bytes;
        uint64_t flags;
        Storage storage;
        uint64_t value;  // the table's value, or the field's offset in RegistryState
    };
    const Row expected[] = {
        {PROP_INTERFACE_VERSION, 4, 0x4, Value, 1}, {PROP_INTERFACE_COMMENT, 27, 0xc, Bytes, 0},
        {PROP_READ_ONLY, 4, 0x23, Field, 0},        {PROP_MAX_NAME_LEN, 4, 0x4, Value, 260},
        {PROP_CLEAN, 4, 0x23, Field, 44},           {PROP_CONSTANT_TRUE, 4, 0x4, Value, 1},
        {PROP_ROOT_POINT, 0, 0x20, Accessors, 0},   {PROP_ROOT_HANDLE, 8, 0x1, Field, 8},
        {PROP_MAX_VALUE_SIZE, 0, 0x0, Getter, 0},   {PROP_LAST_WIN_ERROR, 4, 0x1, Field, 48},
        {PROP_FLAG_2001, 4, 0x23, Field, 68},       {PROP_WOW64_64KEY, 4, 0x23, Field, 72},
        {PROP_WOW64_32KEY, 4, 0x23, Field, 76},     {PROP_EMPTY_NAME_ANY_TYPE, 4, 0x23, Field, 80},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("property row " + std::to_string(i));
        const tessel::PropertyRow& row = registry->properties[i];
        const Row& want = expected[i];
        EXPECT_EQ(row.id, want.id);
        EXPECT_EQ(row.bytes, want.bytes);
        EXPECT_EQ(row.flags, want.flags);
        EXPECT_EQ(row.getter != nullptr, want.storage == Accessors || want.storage == Getter);
        EXPECT_EQ(row.setter != nullptr, want.storage == Accessors);
        if (want.storage == Value || want.storage == Field) {
            EXPECT_EQ(row.value, want.value);
        }
        if (want.storage == Bytes) {
            ASSERT_NE(row.value, 0u);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(row.value), 27),
                      std::string("windows registry interface\0", 27));
        }
        EXPECT_EQ(tessel::PropertyType(static_cast<uint32_t>(row.id)),
                  std::vector<uint32_t>({0x1a, 0x09, 0x06, 0x04, 0x04, 0x06, 0x09, 0x0c, 0x04, 0x04,
                                         0x06, 0x06, 0x06, 0x06})[i]);
    }
}

TEST_F(LoadTest, ImportTableHas68RowsWithTheTwoUsedOnes) {
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(probe_.ImportTableCalls(), 1u);
    EXPECT_EQ(probe_.LastImportPluginId(), 6u);
    const auto rows = probe_.LastImportTable();
    ASSERT_EQ(rows.size(), 68u);
    std::set<uint64_t> destinations;
    for (size_t row = 0; row < rows.size(); ++row) {
        EXPECT_EQ(rows[row].exporter, row < 14 ? 38u : 5u) << "row " << row;
        EXPECT_NE(rows[row].destination, 0u) << "row " << row;
        destinations.insert(rows[row].destination);
    }
    EXPECT_EQ(destinations.size(), 68u) << "each row has its own destination";
    EXPECT_EQ(rows[9].function, 0x3ee390d3u);
    EXPECT_EQ(rows[37].function, 0x78fb55f6u);
}

TEST_F(LoadTest, OtherReasonsReturnTrueAndTouchNothing) {
    for (uint32_t reason : {2u, 3u, 4u, 99u, 101u, 1000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE("reason " + std::to_string(reason));
        Status status = 0x7eadbeef;
        EXPECT_TRUE(host_.CallEntry(module_, reason, &status));
        EXPECT_EQ(status, 0x7eadbeef);
    }
    EXPECT_EQ(probe_.ImportTableCalls(), 0u);
    EXPECT_EQ(host_.FindInterface(IID_REGISTRY), nullptr);
    EXPECT_EQ(interposer_->Calls("GetProcAddress"), 0u);
    EXPECT_TRUE(probe_.TraceLines().empty());
}

TEST_F(LoadTest, LoadCallWithoutStatusAddressStillRegisters) {
    // With no status to read, success shows in the return value and in the registered interface.
    // The module must test the address before it writes there.
    EXPECT_TRUE(host_.CallEntry(module_, tessel::REASON_PLUGIN_LOAD, nullptr));
    EXPECT_NE(host_.FindInterface(IID_REGISTRY), nullptr);
}

TEST_F(LoadTest, RefusedImportTableFailsTheLoadWithOneTraceLine) {
    const Status refusal = StatusOf(0x80001234);
    probe_.SetImportTableStatus(refusal);
    EXPECT_EQ(Start(), refusal);
    EXPECT_FALSE(entryResult_);
    EXPECT_EQ(LeveledTraceTexts(probe_),
              std::vector<std::string>{"300 cannot resolve import table for WIN32_REG"});
    EXPECT_EQ(host_.FindInterface(IID_REGISTRY), nullptr);
    EXPECT_EQ(interposer_->Calls("GetProcAddress"), 0u) << "no probing after the refusal";
}

TEST_F(LoadTest, RefusedRegistrationWritesTwoTraceLinesInOrder) {
    const Status refusal = StatusOf(0x8000abcd);
    probe_.SetRegisterStatus(refusal);
    EXPECT_EQ(Start(), refusal);
    EXPECT_FALSE(entryResult_);
    EXPECT_EQ(
        LeveledTraceTexts(probe_),
        (std::vector<std::string>{"200 reg\tRegistry(IID_REGISTRY) registered [error=0x8000abcd]",
                                  "300 cannot register \"Registry\" interface"}));
    for (const tessel::TraceLine& line : probe_.TraceLines()) {
        EXPECT_EQ(line.object, host_.root()) << "load-time lines are written for the root";
    }
}

TEST_F(LoadTest, WithoutTraceFunctionFailuresWriteNothingAndTheLookupIsRetried) {
    probe_.SetTraceFunctionAvailable(false);
    probe_.SetRegisterStatus(ERR_ACCESS_DENIED);
    EXPECT_EQ(Start(), ERR_ACCESS_DENIED);
    EXPECT_FALSE(entryResult_);
    EXPECT_TRUE(probe_.TraceLines().empty());
    // Two trace points, and each asked the host again for its trace function.
    const auto requests = probe_.FunctionRequests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.one, 1u);
        EXPECT_EQ(request.functionId, 0x5ec5256cu);
        EXPECT_EQ(request.two, 2u);
        EXPECT_FALSE(request.resolved);
    }
}

TEST_F(LoadTest, ProbesTheNativeKeyQueryAndWow64InOrder) {
    ASSERT_EQ(Start(), 0);
    std::vector<std::string> probes;
    for (const CallRecord& call : interposer_->Log()) {
        // The log holds other calls too, so just the four functions used for probing are kept, in
        // the order they were called.
        if (call.function == "GetModuleHandleA" || call.function == "GetProcAddress" ||
            call.function == "GetCurrentProcess" || call.function == "IsWow64Process") {
            probes.push_back(std::string(call.function) + " " + call.name);
        }
    }
    // A lower bound, because later calls of the same functions do no harm. It must be fatal, as
    // the checks below index up to 5.
    ASSERT_GE(probes.size(), 6u) << interposer_->LogText();
    EXPECT_EQ(probes[0], "GetModuleHandleA NTDLL.DLL");
    EXPECT_EQ(probes[1], "GetProcAddress ZwQueryKey");
    EXPECT_EQ(probes[2], "GetModuleHandleA kernel32.dll");
    EXPECT_EQ(probes[3], "GetProcAddress IsWow64Process");
    // A search from position 0 that returns 0 is a prefix test. The text recorded after these two
    // function names is left open.
    EXPECT_EQ(probes[4].rfind("GetCurrentProcess", 0), 0u) << probes[4];
    EXPECT_EQ(probes[5].rfind("IsWow64Process", 0), 0u) << probes[5];
}

struct PlatformCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*arrange)(Interposer&);
    uint32_t wow64Calls;
    friend void PrintTo(const PlatformCase& c, std::ostream* out) { *out << c.name; }
};

class MissingPlatformFunctionTest : public ModuleTest,
                                    public ::testing::WithParamInterface<PlatformCase> {};

TEST_P(MissingPlatformFunctionTest, DoesNotFailTheLoad) {
    // Must come before Start, since the probing happens during the load.
    GetParam().arrange(*interposer_);
    EXPECT_EQ(Start(), 0);
    EXPECT_TRUE(entryResult_);
    EXPECT_NE(host_.FindInterface(IID_REGISTRY), nullptr);
    EXPECT_EQ(interposer_->Calls("IsWow64Process"), GetParam().wow64Calls);
}

INSTANTIATE_TEST_SUITE_P(
    Probes, MissingPlatformFunctionTest,
    ::testing::Values(
        PlatformCase{"ZwQueryKeyHidden", [](Interposer& i) { i.HideProcedure("ZwQueryKey"); }, 1},
        PlatformCase{"IsWow64ProcessHidden",
                     [](Interposer& i) { i.HideProcedure("IsWow64Process"); }, 0},
        PlatformCase{"IsWow64ProcessFailing", [](Interposer& i) { i.FailWow64Process(); }, 1},
        PlatformCase{"Kernel32NotFound",
                     [](Interposer& i) { i.FailCall("GetModuleHandleA", 2, ERROR_MOD_NOT_FOUND); },
                     0}),
    [](const ::testing::TestParamInfo<PlatformCase>& test) { return test.param.name; });

}  // namespace
}  // namespace win32_reg::test

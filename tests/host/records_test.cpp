// The host's records (its trace lines among them) and fault switches live in the tests' probe:
// a host without one keeps nothing and fails nothing, a probe sees only what came after it was
// attached and its switches end with it; ForgetRecords starts its records afresh while the counts
// go on.
#include <gtest/gtest.h>

#include <array>
#include <cstdarg>
#include <ostream>
#include <string>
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
using tessel::testing::HostProbe;

Status Emit(void* trace, Object object, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const Status status = reinterpret_cast<TraceVFn>(trace)(object, 400, format, args);
    va_end(args);
    return status;
}

// One call of each kind the host records, a trace line and one allocation of `size` bytes.
void MakeOneOfEach(Host& host, Object sample, Object string, uint32_t size) {
    void* function = nullptr;
    auto resolve = TableEntry<ResolveFunctionFn>(host.root()->methods, root_pos::ResolveFunction);
    ASSERT_EQ(resolve(host.root(), &function, 1, TRACE_FUNCTION_ID, 2), 0);
    EXPECT_EQ(Emit(function, sample, "reg\t%s %u", "Grüße", size), 0);
    EXPECT_EQ(SysCheckInterface(sample, string, IID_STRING, 1), 0);
    FindSubstringFn find = nullptr;
    const ImportRow rows[] = {
        {reinterpret_cast<uint64_t>(&find), EXPORTER_TEXT, FUNCTION_FIND_SUBSTRING},
        {0, 0, 0},
    };
    ASSERT_EQ(RootResolveImportTable(host.root(), nullptr, rows, 6), 0);
    const TextDescriptor descriptor{L"ab", 2, 0};
    uint32_t position = 0;
    EXPECT_EQ(find(&descriptor, 0, 0xFFFF, L"b", 0, 1200, 0x06000000, &position), 0);
    void* block = nullptr;
    ASSERT_EQ(SysMemAlloc(sample, &block, size), 0);
    EXPECT_EQ(SysMemFree(sample, block), 0);
}

// How many records of each kind a probe holds, and the request sizes.
struct Held {
    size_t imports, functions, checks, searches, lines;
    std::vector<uint32_t> sizes;
    bool operator==(const Held&) const = default;
};

Held HeldBy(const HostProbe& probe) {
    return {probe.ImportTableCalls(),       probe.FunctionRequests().size(),
            probe.InterfaceChecks().size(), probe.SubstringSearches().size(),
            probe.TraceLines().size(),      probe.RequestSizes()};
}

void PrintTo(const Held& held, std::ostream* out) {
    *out << "imports " << held.imports << ", functions " << held.functions << ", checks "
         << held.checks << ", searches " << held.searches << ", lines " << held.lines << ", "
         << held.sizes.size() << " sizes";
}

// What the host answers to one call of each operation a switch can change.
struct Answers {
    Status registered;
    uint32_t level;  // from the resolved GetPlatformLevel; 0 when left null
    bool traceResolved;
    Status tokenName;
    std::string name;
    bool stringMade;
    Status measured;
    Status blockAllocated;
};

Answers Serve(Host& host, uint32_t interfaceId) {
    static const LifecycleFn lifecycle[12] = {};
    Answers a{};
    a.registered = RootRegisterInterface(host.root(), interfaceId, 6, 1, lifecycle, 12, nullptr, 0,
                                         nullptr, 0, 8);
    GetPlatformLevelFn level = nullptr;
    const ImportRow rows[] = {
        {reinterpret_cast<uint64_t>(&level), EXPORTER_SYSTEM, FUNCTION_GET_PLATFORM_LEVEL},
        {0, 0, 0},
    };
    EXPECT_EQ(RootResolveImportTable(host.root(), nullptr, rows, 6), 0);
    a.level = level != nullptr ? level() : 0;
    void* function = nullptr;
    RootResolveFunction(host.root(), &function, TRACE_FUNCTION_ID);
    a.traceResolved = function != nullptr;
    Object sample = host.CreateSample();
    Object token = nullptr;
    EXPECT_EQ(SysCreateChildObject(sample, &token, IID_TOKEN), 0);
    std::array<char, 256> name{};
    a.tokenName = SysGetStringProperty(token, PROP_TOKEN_FULL_NAME, name.data(),
                                       static_cast<uint32_t>(name.size()), CP_HOST_ANSI);
    a.name = name.data();
    Object string = host.CreateString(u"Grüße");
    a.stringMade = string != nullptr;
    a.measured = ERR_UNEXPECTED;
    if (string != nullptr) {
        uint32_t bytes = 0;
        a.measured = TableEntry<MeasureStringFn>(string->methods, string_pos::MeasureString)(
            string, &bytes, STRING_WHOLE, CP_HOST_UTF16, STRING_FLAGS);
        EXPECT_EQ(host.CloseObject(string), 0);
    }
    void* block = nullptr;
    a.blockAllocated = SysMemAlloc(sample, &block, 16);
    EXPECT_EQ(SysMemFree(sample, block), 0);
    EXPECT_EQ(SysCloseObject(token), 0);
    EXPECT_EQ(host.CloseObject(sample), 0);
    return a;
}

TEST(RecordsTest, AHostWithoutAProbeKeepsNothingAndAProbeSeesWhatComesAfterIt) {
    Host host;
    Object sample = host.CreateSample();
    Object string = host.CreateString(u"Zähler");
    constexpr uint64_t calls = 10000;
    for (uint64_t i = 0; i < calls; ++i) {
        MakeOneOfEach(host, sample, string, static_cast<uint32_t>(i % 64));
        if (HasFailure()) {
            return;
        }
    }
    const uint64_t allocations = host.heap().Allocations();
    EXPECT_EQ(allocations, calls + 1) << "the string's text and one block a round: still counted";

    {
        const HostProbe probe(host);
        EXPECT_EQ(HeldBy(probe), (Held{0, 0, 0, 0, 0, {}}));
        EXPECT_TRUE(probe.LastImportTable().empty());
        EXPECT_TRUE(probe.RequestSizes(0).empty());

        MakeOneOfEach(host, sample, string, 24);
        EXPECT_EQ(HeldBy(probe), (Held{1, 1, 1, 1, 1, {24}}));
        EXPECT_EQ(probe.RequestSizes(allocations), std::vector<uint32_t>{24});
        EXPECT_TRUE(probe.RequestSizes(allocations + 1).empty());
        EXPECT_EQ(probe.LastImportTable().size(), 1u);
        ASSERT_EQ(probe.InterfaceChecks().size(), 1u);
        EXPECT_EQ(probe.InterfaceChecks()[0].self, sample);
        ASSERT_EQ(probe.SubstringSearches().size(), 1u);
        EXPECT_EQ(probe.SubstringSearches()[0].pattern, u"b");
        ASSERT_EQ(probe.TraceLines().size(), 1u);
        EXPECT_EQ(probe.TraceLines()[0].text, "reg\tGrüße 24");
        EXPECT_EQ(probe.TraceLines()[0].object, sample);
    }

    // The records went with the probe: calls meanwhile reach nobody, and the next probe
    // starts empty.
    MakeOneOfEach(host, sample, string, 8);
    const HostProbe next(host);
    EXPECT_EQ(HeldBy(next), (Held{0, 0, 0, 0, 0, {}}));
    MakeOneOfEach(host, sample, string, 5);
    EXPECT_EQ(HeldBy(next), (Held{1, 1, 1, 1, 1, {5}}));
    EXPECT_EQ(next.RequestSizes(allocations + 2), std::vector<uint32_t>{5});
    EXPECT_EQ(host.heap().Allocations(), allocations + 3);
    EXPECT_EQ(host.LiveObjects(), 3u);
    EXPECT_TRUE(host.heap().Errors().empty());
}

TEST(RecordsTest, WithoutAProbeEverythingWorksAndTheSwitchesEndWithTheProbe) {
    Host host;
    const Answers standard = Serve(host, 13);
    EXPECT_EQ(standard.registered, 0);
    EXPECT_EQ(standard.level, 4u);
    EXPECT_TRUE(standard.traceResolved);
    EXPECT_EQ(standard.tokenName, 0);
    EXPECT_EQ(standard.name.rfind("S-1-", 0), 0u) << standard.name;
    EXPECT_TRUE(standard.stringMade);
    EXPECT_EQ(standard.measured, 0);
    EXPECT_EQ(standard.blockAllocated, 0);

    {
        HostProbe probe(host);
        probe.SetRegisterStatus(ERR_ACCESS_DENIED);
        probe.SetPlatformLevel(7);
        probe.SetTraceFunctionAvailable(false);
        probe.SetTokenNameOverride("Grüße");
        probe.SetStringFailure(string_pos::MeasureString, ERR_NO_MEMORY);
        probe.FailAllocationAfter(2);  // the string's text first, then the block
        const Answers faulted = Serve(host, 14);
        EXPECT_EQ(faulted.registered, ERR_ACCESS_DENIED);
        EXPECT_EQ(faulted.level, 7u);
        EXPECT_FALSE(faulted.traceResolved);
        EXPECT_EQ(faulted.tokenName, 0);
        EXPECT_EQ(faulted.name, "Grüße");
        EXPECT_TRUE(faulted.stringMade);
        EXPECT_EQ(faulted.measured, ERR_NO_MEMORY);
        EXPECT_EQ(faulted.blockAllocated, ERR_NO_MEMORY);
        EXPECT_EQ(probe.RequestSizes(), (std::vector<uint32_t>{12, 16}));
        probe.FailAllocationAfter(1);  // left pending when the probe goes
    }
    EXPECT_EQ(host.FindInterface(14), nullptr) << "a refusal registers nothing";

    const Answers after = Serve(host, 15);
    EXPECT_EQ(after.registered, 0);
    EXPECT_EQ(after.level, 4u);
    EXPECT_TRUE(after.traceResolved);
    EXPECT_EQ(after.tokenName, 0);
    EXPECT_EQ(after.name, standard.name);
    EXPECT_TRUE(after.stringMade);
    EXPECT_EQ(after.measured, 0);
    EXPECT_EQ(after.blockAllocated, 0);
    EXPECT_NE(host.FindInterface(15), nullptr);
    EXPECT_EQ(host.LiveObjects(), 1u);
    EXPECT_TRUE(host.heap().Errors().empty());
}

TEST(RecordsTest, ForgottenRecordsStartAfreshAndTheCountsGoOn) {
    Host host;
    HostProbe probe(host);
    Object sample = host.CreateSample();
    Object string = host.CreateString(u"abc");
    MakeOneOfEach(host, sample, string, 24);
    MakeOneOfEach(host, sample, string, 8);
    const uint64_t allocations = host.heap().Allocations();
    ASSERT_EQ(probe.FunctionRequests().size(), 2u);
    ASSERT_EQ(probe.InterfaceChecks().size(), 2u);
    ASSERT_EQ(probe.SubstringSearches().size(), 2u);
    ASSERT_EQ(probe.RequestSizes(allocations - 2), (std::vector<uint32_t>{24, 8}));

    probe.ForgetRecords();
    EXPECT_TRUE(probe.FunctionRequests().empty());
    EXPECT_TRUE(probe.InterfaceChecks().empty());
    EXPECT_TRUE(probe.SubstringSearches().empty());
    EXPECT_TRUE(probe.RequestSizes().empty());
    EXPECT_EQ(host.heap().Allocations(), allocations) << "the count goes on";
    EXPECT_EQ(host.LiveObjects(), 3u);

    // What comes afterwards is recorded whole; a `from` counts every allocation, the
    // forgotten ones too, and one before the forgetting gives what was kept since.
    MakeOneOfEach(host, sample, string, 5);
    EXPECT_EQ(probe.FunctionRequests().size(), 1u);
    ASSERT_EQ(probe.InterfaceChecks().size(), 1u);
    EXPECT_EQ(probe.InterfaceChecks()[0].other, string);
    ASSERT_EQ(probe.SubstringSearches().size(), 1u);
    EXPECT_EQ(probe.SubstringSearches()[0].pattern, u"b");
    EXPECT_EQ(host.heap().Allocations(), allocations + 1);
    EXPECT_EQ(probe.RequestSizes(allocations), std::vector<uint32_t>{5});
    EXPECT_EQ(probe.RequestSizes(0), std::vector<uint32_t>{5});
    EXPECT_EQ(probe.RequestSizes(allocations - 1), std::vector<uint32_t>{5});
    EXPECT_TRUE(probe.RequestSizes(allocations + 1).empty());
    EXPECT_TRUE(host.heap().Errors().empty());
}

}  // namespace

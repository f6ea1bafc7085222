// ForgetRecords: the host's records that grow with every call start afresh, and what they
// record afterwards is whole; the counts and everything else stay.
#include <gtest/gtest.h>

#include <vector>

#include "frame/host/root.h"
#include "frame/host/system.h"
#include "frame/host/tables.h"
#include "frame/status.h"
#include "tessel/host.h"

namespace {

using namespace tessel;
using namespace win32_reg;

// One call of each kind the host records, and one allocation of `size` bytes.
void MakeOneOfEach(Host& host, Object sample, Object string, uint32_t size) {
    void* function = nullptr;
    auto resolve = TableEntry<ResolveFunctionFn>(host.root()->methods, root_pos::ResolveFunction);
    EXPECT_EQ(resolve(host.root(), &function, 1, TRACE_FUNCTION_ID, 2), 0);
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

TEST(RecordsTest, ForgottenRecordsStartAfreshAndTheCountsGoOn) {
    Host host;
    Object sample = host.CreateSample();
    Object string = host.CreateString(u"abc");
    MakeOneOfEach(host, sample, string, 24);
    MakeOneOfEach(host, sample, string, 8);
    const uint64_t allocations = host.heap().Allocations();
    ASSERT_EQ(host.FunctionRequests().size(), 2u);
    ASSERT_EQ(host.InterfaceChecks().size(), 2u);
    ASSERT_EQ(host.SubstringSearches().size(), 2u);
    ASSERT_EQ(host.heap().RequestSizes(allocations - 2), (std::vector<uint32_t>{24, 8}));

    host.ForgetRecords();
    EXPECT_TRUE(host.FunctionRequests().empty());
    EXPECT_TRUE(host.InterfaceChecks().empty());
    EXPECT_TRUE(host.SubstringSearches().empty());
    EXPECT_TRUE(host.heap().RequestSizes().empty());
    EXPECT_EQ(host.heap().Allocations(), allocations) << "the count goes on";
    EXPECT_EQ(host.LiveObjects(), 3u);

    // What comes afterwards is recorded whole; a `from` counts every allocation, the
    // forgotten ones too, and one before the forgetting gives what was kept since.
    MakeOneOfEach(host, sample, string, 5);
    EXPECT_EQ(host.FunctionRequests().size(), 1u);
    ASSERT_EQ(host.InterfaceChecks().size(), 1u);
    EXPECT_EQ(host.InterfaceChecks()[0].other, string);
    ASSERT_EQ(host.SubstringSearches().size(), 1u);
    EXPECT_EQ(host.SubstringSearches()[0].pattern, u"b");
    EXPECT_EQ(host.heap().Allocations(), allocations + 1);
    EXPECT_EQ(host.heap().RequestSizes(allocations), std::vector<uint32_t>{5});
    EXPECT_EQ(host.heap().RequestSizes(0), std::vector<uint32_t>{5});
    EXPECT_EQ(host.heap().RequestSizes(allocations - 1), std::vector<uint32_t>{5});
    EXPECT_TRUE(host.heap().RequestSizes(allocations + 1).empty());
    EXPECT_TRUE(host.heap().Errors().empty());
}

}  // namespace

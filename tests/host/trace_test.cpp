// The trace function: the formatter, and what TraceV records and prints.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <string>

#include "frame/host/root.h"
#include "frame/status.h"
#include "tessel/host.h"
#include "tessel/testing/host_probe.h"
#include "tessel/trace_format.h"

namespace {

using namespace tessel;
using namespace win32_reg;

// FormatTrace takes a va_list, so this wrapper collects the arguments. They pass through `...` and
// get the usual promotions: a short arrives as an int.
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatTrace(format, args);
    va_end(args);
    return text;
}

// Does the same for a trace function and hands back its status.
Status Emit(TraceVFn trace, Object object, uint32_t level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Status status = trace(object, level, format, args);
    va_end(args);
    return status;
}

// Gets the function by its id from the host's root object. A failure is only recorded here and can
// return null, so callers assert on the result before calling it.
TraceVFn ResolveTrace(Host& host) {
    void* function = nullptr;
    EXPECT_EQ(RootResolveFunction(host.root(), &function, TRACE_FUNCTION_ID), 0);
    return reinterpret_cast<TraceVFn>(function);
}

struct FormatCase {
    std::string got;
    const char* want;
};

// Each text is already formatted when the list is built; this only compares. The row number in the
// message counts from 0.
void ExpectAll(std::initializer_list<FormatCase> cases) {
    int row = 0;
    for (const FormatCase& c : cases) {
        EXPECT_EQ(c.got, c.want) << "row " << row;
        ++row;
    }
}

TEST(TraceFormat, Integers) {
    // Length modifiers cut the value: 70000 - 65536 = 4464 for %hd, 300 - 256 = 44 for %hhu, and
    // 200 - 256 = -56 for %hhd. A precision of 0 prints nothing for the value 0, and %#x gives 0
    // no prefix. %ld and %lu are 32 bits wide, as long is on Windows.
    ExpectAll({
        {Format("%d|%i", -5, 17), "-5|17"},
        {Format("[%5d][%-5d][%05d]", 42, 42, -42), "[   42][42   ][-0042]"},
        {Format("[%+d][% d][%.3d][%.0d]", 7, 7, 7, 0), "[+7][ 7][007][]"},
        {Format("%u", -1), "4294967295"},
        {Format("%x %X %#x %#X %#x", 255, 255, 255, 255, 0), "ff FF 0xff 0XFF 0"},
        {Format("%o %#o", 8, 8), "10 010"},
        {Format("[%*d][%-*d]", 4, 7, 3, 7), "[   7][7  ]"},
        {Format("%hd %hu %hhu %hhd", 70000, 70000, 300, 200), "4464 4464 44 -56"},
        {Format("%ld %lu", -2147483647L - 1, 4294967295UL), "-2147483648 4294967295"},
        {Format("%lld %llx", -1234567890123LL, 0x1234567890abcdefULL),
         "-1234567890123 1234567890abcdef"},
        {Format("%I64d %I64x %I32d", -9LL, 0xffffffffffULL, 12), "-9 ffffffffff 12"},
        {Format("%zu %zx", size_t{1} << 40, size_t{255}), "1099511627776 ff"},
    });
}

TEST(TraceFormat, A32BitConversionOfA64BitArgumentTakesTheLow32Bits) {
    // The module traces key handles (64-bit) with %08x.
    HKEY key = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0xFFFFFFFF80000002ull));
    // The upper half of the argument is dropped: 0xFFFFFFFF80000002 prints as 80000002. In the
    // second row %d must still find the 3, so the 64-bit argument has to use up exactly one place.
    ExpectAll({
        {Format("RegHandle: %08x", key), "RegHandle: 80000002"},
        {Format("%08x|%d", 0x1234567800000010ull, 3), "00000010|3"},
    });
}

TEST(TraceFormat, TextCharactersAndPointers) {
    const char* none = nullptr;
    // A null text prints as (null) and is not read. %.*s takes its precision from the argument
    // before the text, so 1 and "xyz" give "x". %p prints 16 digits without a prefix.
    ExpectAll({
        {Format("%s|%c%c", "abc", 'O', 'K'), "abc|OK"},
        {Format("[%5s][%-5s][%.2s][%.*s]", "abc", "abc", "abc", 1, "xyz"), "[  abc][abc  ][ab][x]"},
        {Format("%s", none), "(null)"},
        {Format("%ls|%S", L"wide", L"text"), "wide|text"},
        {Format("%p", reinterpret_cast<void*>(0x1234)), "0000000000001234"},
        {Format("100%% done"), "100% done"},
    });
}

TEST(TraceFormat, StatusConversionPrintsNameAndValue) {
    // %terr is one conversion that takes one status. A known status prints its name and value,
    // others the value alone, and 0 has no name either. Text directly after it, such as a closing
    // parenthesis, is copied.
    ExpectAll({
        {Format("%terr", ERR_KEY_NOT_FOUND), "ERR_KEY_NOT_FOUND (0x8000d002)"},
        {Format("%terr", WARN_KEY_CREATED), "WARN_KEY_CREATED (0x0000d001)"},
        {Format("%terr", ERR_ROOT_UNRESOLVED), "ERR_ROOT_UNRESOLVED (0x90006007)"},
        {Format("%terr", 0x12345678), "(0x12345678)"},
        {Format("%terr", 0), "(0x00000000)"},
        {Format("reg\tFailed to open key %s, error %terr (werr %i)", "Software\\X",
                ERR_ACCESS_DENIED, 5),
         "reg\tFailed to open key Software\\X, error ERR_ACCESS_DENIED (0x80000045) (werr 5)"},
        {Format("(err = %terr)", ERR_NO_MEMORY), "(err = ERR_NO_MEMORY (0x80000041))"},
    });
}

TEST(TraceFormat, UnknownConversionsAreCopiedAndTakeNoArgument) {
    // A copied conversion must not use up an argument, or the next one would read the wrong value:
    // in the first row 5 belongs to %d. %n is copied too and stores nothing. A `t` not followed by
    // `err` is the ordinary length modifier, so %tu prints 9.
    ExpectAll({
        {Format("%q %d", 5), "%q 5"},
        {Format("%n%d", 6), "%n6"},
        {Format("tail %"), "tail %"},
        {Format("%tu", ptrdiff_t{9}), "9"},
    });
}

TEST(TraceSinkTest, TraceVRecordsLevelObjectAndText) {
    Host host;
    tessel::testing::HostProbe probe(host);
    TraceVFn trace = ResolveTrace(host);
    ASSERT_NE(trace, nullptr);
    Object sample = host.CreateSample();

    // The two lines differ in object and level, so a mixed-up or constant field in the record
    // would show.
    EXPECT_EQ(Emit(trace, host.root(), 300, "cannot resolve import table for %s", "WIN32_REG"), 0);
    EXPECT_EQ(Emit(trace, sample, 400, "reg\t%terr", ERR_KEY_NOT_FOUND), 0);

    std::vector<TraceLine> lines = probe.TraceLines();
    // Stops the test here if the count is wrong, as the checks below index both lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, 300u);
    EXPECT_EQ(lines[0].object, host.root());
    EXPECT_EQ(lines[0].text, "cannot resolve import table for WIN32_REG");
    EXPECT_EQ(lines[1].level, 400u);
    EXPECT_EQ(lines[1].object, sample);
    EXPECT_EQ(lines[1].text, "reg\tERR_KEY_NOT_FOUND (0x8000d002)");

    probe.ClearTrace();
    EXPECT_TRUE(probe.TraceLines().empty());
}

TEST(TraceSinkTest, LinesGoToTheHostOfTheObject) {
    Host first;
    tessel::testing::HostProbe firstProbe(first);
    Host second;
    tessel::testing::HostProbe secondProbe(second);
    // Resolved from the first host only, then used with objects of both: the object passed decides
    // which host records the line, not where the function came from.
    TraceVFn trace = ResolveTrace(first);
    ASSERT_NE(trace, nullptr);

    EXPECT_EQ(Emit(trace, first.root(), 200, "one"), 0);
    EXPECT_EQ(Emit(trace, second.root(), 200, "two"), 0);

    ASSERT_EQ(firstProbe.TraceLines().size(), 1u);
    EXPECT_EQ(firstProbe.TraceLines()[0].text, "one");
    ASSERT_EQ(secondProbe.TraceLines().size(), 1u);
    EXPECT_EQ(secondProbe.TraceLines()[0].text, "two");
}

TEST(TraceSinkTest, OnlyLinesAtOrBelowThePrintLevelArePrinted) {
    Host host;
    tessel::testing::HostProbe probe(host);
    TraceVFn trace = ResolveTrace(host);
    ASSERT_NE(trace, nullptr);
    // A lower number is more urgent: with 400 set, levels 300 and 400 are printed and 600 is not.
    host.trace().SetPrintLevel(400);

    ::testing::internal::CaptureStderr();
    Emit(trace, host.root(), 300, "shown %d", 1);
    Emit(trace, host.root(), 400, "shown %d", 2);
    Emit(trace, host.root(), 600, "hidden");
    // With no level set nothing is printed, not even 200, which passed the limit before.
    host.trace().SetPrintLevel(std::nullopt);
    Emit(trace, host.root(), 200, "hidden too");
    std::string printed = ::testing::internal::GetCapturedStderr();

    EXPECT_NE(printed.find("shown 1"), std::string::npos) << printed;
    EXPECT_NE(printed.find("shown 2"), std::string::npos) << printed;
    // One search covers both lines that must not appear, since "hidden too" contains "hidden".
    EXPECT_EQ(printed.find("hidden"), std::string::npos) << printed;
    EXPECT_EQ(probe.TraceLines().size(), 4u);  // every line is recorded
}

TEST(TraceSinkTest, ResolveFunctionRecordsItsArgumentsAndCanRefuse) {
    Host host;
    tessel::testing::HostProbe probe(host);
    void* function = reinterpret_cast<void*>(0xdeadbeef);
    // Called through the table because RootResolveFunction has no parameters for the two extra
    // numbers whose recording is checked here.
    auto resolve = TableEntry<ResolveFunctionFn>(host.root()->methods, root_pos::ResolveFunction);

    EXPECT_EQ(resolve(host.root(), &function, 1, TRACE_FUNCTION_ID, 2), 0);
    EXPECT_NE(function, nullptr);
    EXPECT_NE(function, reinterpret_cast<void*>(0xdeadbeef));

    function = reinterpret_cast<void*>(0xdeadbeef);
    // Only the sign is checked: a failure status is negative, and which one it is does not matter
    // here.
    EXPECT_LT(resolve(host.root(), &function, 1, 0x1234, 2), 0);
    // A refusal clears the output, so the caller is not left with the old pointer.
    EXPECT_EQ(function, nullptr);

    probe.SetTraceFunctionAvailable(false);
    function = reinterpret_cast<void*>(0xdeadbeef);
    // The same id resolved above; now only the switch refuses it. The numbers 7 and 8 instead of 1
    // and 2 show that each request keeps its own arguments.
    EXPECT_LT(resolve(host.root(), &function, 7, TRACE_FUNCTION_ID, 8), 0);
    EXPECT_EQ(function, nullptr);

    std::span<const tessel::testing::HostProbe::FunctionRequest> requests =
        probe.FunctionRequests();
    // Refused requests are recorded along with the successful one, in the order of the calls.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].one, 1u);
    EXPECT_EQ(requests[0].functionId, TRACE_FUNCTION_ID);
    EXPECT_EQ(requests[0].two, 2u);
    EXPECT_TRUE(requests[0].resolved);
    EXPECT_EQ(requests[1].functionId, 0x1234u);
    EXPECT_FALSE(requests[1].resolved);
    EXPECT_EQ(requests[2].one, 7u);
    EXPECT_EQ(requests[2].two, 8u);
    EXPECT_FALSE(requests[2].resolved);
}

}  // namespace

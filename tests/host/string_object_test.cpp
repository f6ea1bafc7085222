// String objects, called through their method table as plug-ins call them.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "frame/host/system.h"
#include "frame/status.h"
#include "tessel/host.h"
#include "tessel/testing/host_probe.h"

namespace {

using namespace tessel;
using namespace win32_reg;

// Fill byte for output buffers. A byte that still holds it after a call was not written, and as it
// is not zero, a stray terminator shows up too.
constexpr char SENTINEL = 'x';

// Goes through the object's own method table, so the entry's position and argument order are
// tested along with its result. The part and the flags are fixed here; a test that varies them has
// to fetch the entry itself.
Status Measure(Object s, int32_t codePage, uint32_t* bytes) {
    return TableEntry<MeasureStringFn>(s->methods, string_pos::MeasureString)(
        s, bytes, STRING_WHOLE, codePage, STRING_FLAGS);
}

// The size is in bytes for both code pages, so "abc" with its terminator needs 8 in UTF-16 and 4
// in ANSI.
Status Export(Object s, int32_t codePage, void* buffer, uint32_t size) {
    return TableEntry<ExportStringFn>(s->methods, string_pos::ExportString)(
        s, nullptr, STRING_WHOLE, buffer, size, codePage, STRING_FLAGS);
}

// The count is in bytes and need not include a terminator. outSize may be null; otherwise a
// successful call stores what Measure would give for the new text in the same code page.
Status Import(Object s, int32_t codePage, const void* text, uint32_t bytes, uint32_t* outSize) {
    return TableEntry<ImportStringFn>(s->methods, string_pos::ImportString)(s, outSize, text, bytes,
                                                                            codePage, STRING_FLAGS);
}

// The text in the process ANSI code page, as the test computes it itself.
std::string Ansi(std::u16string_view text) {
    // WideCharToMultiByte fails when given a length of 0, so empty text must not reach it.
    if (text.empty()) {
        return {};
    }
    // On Windows wchar_t is a 16-bit UTF-16 unit like char16_t, so the units can be passed on
    // unconverted.
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    int length = static_cast<int>(text.size());
    // With no output buffer the call returns the bytes needed. The length is explicit, so no
    // terminator is counted and the result is one less than Measure reports.
    int bytes = WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, length, ansi.data(), bytes, nullptr, nullptr);
    return ansi;
}

bool AllSentinel(const char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] != SENTINEL) {
            return false;
        }
    }
    return true;
}

// Gives each test a new host. TearDown checks the heap while the host still exists; many tests
// leave their strings open at that point, so an open string alone must not count as a heap error.
class StringObjectTest : public ::testing::Test {
  protected:
    void TearDown() override { EXPECT_TRUE(host_.heap().Errors().empty()); }

    // Must stay above probe_, which is bound to it: members are built in this order and destroyed
    // in reverse.
    Host host_;
    tessel::testing::HostProbe probe_{host_};
};

TEST_F(StringObjectTest, Utf16MeasureCountsTheTerminatorAndExportWritesIt) {
    Object s = host_.CreateString(u"h\u00e9llo");
    uint32_t bytes = 0xdeadbeef;
    ASSERT_EQ(Measure(s, CP_HOST_UTF16, &bytes), 0);
    // Five UTF-16 units and the terminator: 6 * 2 = 12 bytes.
    EXPECT_EQ(bytes, 12u);

    std::array<char, 20> buffer;
    buffer.fill(SENTINEL);
    ASSERT_EQ(Export(s, CP_HOST_UTF16, buffer.data(), static_cast<uint32_t>(buffer.size())), 0);
    const char16_t expected[] = u"h\u00e9llo";
    // The 12 bytes compared include the terminator's two zeros; the 8 bytes left of the 20 must
    // keep the fill.
    EXPECT_EQ(std::memcmp(buffer.data(), expected, 12), 0);
    EXPECT_TRUE(AllSentinel(buffer.data() + 12, 8));
}

TEST_F(StringObjectTest, AnsiMeasureAndExportUseTheProcessCodePage) {
    // The accented letter takes one byte in some code pages and two in UTF-8, so the expected size
    // is computed with Ansi instead of written as a number.
    const std::u16string text = u"caf\u00e9 au lait";
    const std::string ansi = Ansi(text);
    Object s = host_.CreateString(text);

    uint32_t bytes = 0xdeadbeef;
    ASSERT_EQ(Measure(s, CP_HOST_ANSI, &bytes), 0);
    EXPECT_EQ(bytes, ansi.size() + 1);

    // Export is told of only the first `bytes` bytes; the 4 after them reveal a write past the
    // stated size.
    std::vector<char> buffer(bytes + 4, SENTINEL);
    ASSERT_EQ(Export(s, CP_HOST_ANSI, buffer.data(), bytes), 0);
    EXPECT_EQ(std::string(buffer.data()), ansi);
    EXPECT_TRUE(AllSentinel(buffer.data() + bytes, 4));
}

// Sets a failure on one method at a time and checks that the other still works, in both code
// pages.
TEST_F(StringObjectTest, AStringFailureAnswersMeasureOrExportAndEndsAtZero) {
    Object s = host_.CreateString(u"abc");
    for (int32_t codePage : {CP_HOST_UTF16, CP_HOST_ANSI}) {
        SCOPED_TRACE(codePage);
        std::array<char, 16> buffer;
        buffer.fill(SENTINEL);
        uint32_t bytes = 0xdeadbeef;

        probe_.SetStringFailure(string_pos::MeasureString, ERR_ACCESS_DENIED);
        EXPECT_EQ(Measure(s, codePage, &bytes), ERR_ACCESS_DENIED);
        // A failed Measure leaves the caller's count as it was, which the preset value makes
        // visible.
        EXPECT_EQ(bytes, 0xdeadbeefu);
        EXPECT_EQ(Export(s, codePage, buffer.data(), 16), 0) << "export still works";
        // The argument checks come first.
        EXPECT_EQ(Measure(s, codePage, nullptr), ERR_BAD_PARAMETER);
        // Status 0 ends the failure. Without this the Measure further down, made while Export
        // fails, would fail as well.
        probe_.SetStringFailure(string_pos::MeasureString, 0);

        // The successful Export above wrote "abc" here, so the buffer is filled again before
        // checking that a failing one writes nothing.
        buffer.fill(SENTINEL);
        probe_.SetStringFailure(string_pos::ExportString, ERR_TYPE_MISMATCH);
        EXPECT_EQ(Export(s, codePage, buffer.data(), 16), ERR_TYPE_MISMATCH);
        EXPECT_TRUE(AllSentinel(buffer.data(), buffer.size()));
        EXPECT_EQ(Measure(s, codePage, &bytes), 0) << "measure still works";
        probe_.SetStringFailure(string_pos::ExportString, 0);
        EXPECT_EQ(Export(s, codePage, buffer.data(), 16), 0);
    }
    // Every string of the host, made before or after the switch.
    probe_.SetStringFailure(string_pos::MeasureString, ERR_NO_MEMORY);
    Object later = host_.CreateString(u"later");
    uint32_t bytes = 0;
    EXPECT_EQ(Measure(s, CP_HOST_UTF16, &bytes), ERR_NO_MEMORY);
    EXPECT_EQ(Measure(later, CP_HOST_UTF16, &bytes), ERR_NO_MEMORY);
    // Another host's strings are not affected.
    Host other;
    Object foreign = other.CreateString(u"x");
    EXPECT_EQ(Measure(foreign, CP_HOST_UTF16, &bytes), 0);
    // One unit and the terminator: 2 * 2 = 4 bytes. The failure set through probe_ is still
    // active, but only for host_.
    EXPECT_EQ(bytes, 4u);
}

TEST_F(StringObjectTest, ExportIntoABufferOneByteShortWritesNothing) {
    Object s = host_.CreateString(u"abc");
    struct Case {
        int32_t codePage;
        uint32_t needed;
    };
    // The sizes include the terminator: (3 + 1) * 2 = 8 and 3 + 1 = 4. Each case tries one byte
    // less, 7 or 3, and then the exact size.
    for (const Case& c : {Case{CP_HOST_UTF16, 8}, Case{CP_HOST_ANSI, 4}}) {
        SCOPED_TRACE(c.codePage);
        std::array<char, 16> buffer;
        buffer.fill(SENTINEL);
        // Three ANSI bytes would hold "abc" but not its zero. That is refused whole; no cut or
        // unterminated text is written.
        EXPECT_EQ(Export(s, c.codePage, buffer.data(), c.needed - 1), ERR_BUFFER_TOO_SMALL);
        EXPECT_TRUE(AllSentinel(buffer.data(), buffer.size()));
        // A null buffer of size 0 counts as too small, not as a bad parameter.
        EXPECT_EQ(Export(s, c.codePage, nullptr, 0), ERR_BUFFER_TOO_SMALL);
        EXPECT_EQ(Export(s, c.codePage, buffer.data(), c.needed), 0);
        EXPECT_TRUE(AllSentinel(buffer.data() + c.needed, buffer.size() - c.needed));
    }
}

TEST_F(StringObjectTest, ImportTakesTextUpToTheFirstZeroOrTheByteCount) {
    struct Case {
        const char* name;
        int32_t codePage;
        std::vector<char> bytes;
        std::u16string text;
        uint32_t reported;  // the measured size of the new text in that code page
    };
    // Lays out text as raw UTF-16 bytes. Only the text is copied; the two bytes of an optional
    // terminator stay zero from the vector's construction.
    auto wide = [](std::u16string_view t, bool terminator) {
        std::vector<char> bytes(t.size() * 2 + (terminator ? 2 : 0), '\0');
        std::memcpy(bytes.data(), t.data(), t.size() * 2);
        return bytes;
    };
    // The reported size includes a terminator whether or not the input had one: "Software" gives
    // (8 + 1) * 2 = 18 both times. The text "ab" cut at the embedded zero gives 6 in UTF-16 and 3
    // in ANSI.
    const Case cases[] = {
        {"utf16 with terminator", CP_HOST_UTF16, wide(u"Software", true), u"Software", 18},
        {"utf16 without terminator", CP_HOST_UTF16, wide(u"Software", false), u"Software", 18},
        {"utf16 embedded zero", CP_HOST_UTF16, wide(std::u16string(u"ab\0cd", 5), false), u"ab", 6},
        {"ansi", CP_HOST_ANSI, {'a', 'b', 'c'}, u"abc", 4},
        {"ansi embedded zero", CP_HOST_ANSI, {'a', 'b', '\0', 'c', 'd'}, u"ab", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object s = host_.CreateString(u"old");
        uint32_t reported = 0xdeadbeef;
        ASSERT_EQ(
            Import(s, c.codePage, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &reported),
            0);
        EXPECT_EQ(host_.StringText(s), c.text);
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(host_.CloseObject(s), 0);
    }
}

TEST_F(StringObjectTest, AnsiImportConvertsFromTheProcessCodePage) {
    const std::u16string text = u"na\u00efve";
    const std::string ansi = Ansi(text);
    Object s = host_.CreateString();
    // The count leaves out the terminator, so the text ends by its byte count. The null outSize is
    // accepted.
    ASSERT_EQ(Import(s, CP_HOST_ANSI, ansi.data(), static_cast<uint32_t>(ansi.size()), nullptr), 0);
    EXPECT_EQ(host_.StringText(s), text);
}

TEST_F(StringObjectTest, ImportOfNothingEmptiesTheText) {
    Object s = host_.CreateString(u"something");
    EXPECT_EQ(host_.heap().LiveBlocks(s), 1u);
    uint32_t reported = 0xdeadbeef;
    // A null text pointer is accepted here because the count is 0; with a count of 4 it is
    // refused, as RefusedImportsLeaveTheTextAsItWas shows.
    ASSERT_EQ(Import(s, CP_HOST_UTF16, nullptr, 0, &reported), 0);
    // Empty text still measures its terminator: 2 bytes in UTF-16, 1 in ANSI.
    EXPECT_EQ(reported, 2u);
    EXPECT_EQ(host_.StringText(s), u"");
    // Empty text holds no block, so the import has to free the old one and allocate none.
    EXPECT_EQ(host_.heap().LiveBlocks(s), 0u);

    uint32_t bytes = 0;
    ASSERT_EQ(Measure(s, CP_HOST_UTF16, &bytes), 0);
    EXPECT_EQ(bytes, 2u);
    ASSERT_EQ(Measure(s, CP_HOST_ANSI, &bytes), 0);
    EXPECT_EQ(bytes, 1u);
    std::array<char, 4> buffer;
    buffer.fill(SENTINEL);
    ASSERT_EQ(Export(s, CP_HOST_UTF16, buffer.data(), 2), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '\0');
    EXPECT_EQ(buffer[2], SENTINEL);
}

TEST_F(StringObjectTest, RefusedImportsLeaveTheTextAsItWas) {
    struct Case {
        const char* name;
        int32_t codePage;
        const void* text;
        uint32_t bytes;
        Status status;
    };
    const char16_t odd[] = u"abc";
    // Each case breaks one rule: 5 bytes end in the middle of the third unit, a null pointer comes
    // with 4 bytes, and 65001 is neither of the two accepted code pages.
    const Case cases[] = {
        {"odd utf16 byte count", CP_HOST_UTF16, odd, 5, ERR_BAD_PARAMETER},
        {"null text with a count", CP_HOST_UTF16, nullptr, 4, ERR_BAD_PARAMETER},
        {"unknown code page", 65001, "abc", 3, ERR_NOT_IMPLEMENTED},
    };
    Object s = host_.CreateString(u"kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t reported = 0xdeadbeef;
        EXPECT_EQ(Import(s, c.codePage, c.text, c.bytes, &reported), c.status);
        // A refusal leaves the caller's size untouched as well as the string.
        EXPECT_EQ(reported, 0xdeadbeefu);
        EXPECT_EQ(host_.StringText(s), u"kept");
    }
}

TEST_F(StringObjectTest, ImportThatCannotAllocateKeepsTheOldText) {
    Object s = host_.CreateString(u"kept");
    // Set after CreateString, so the block of the first text is already there and the failure
    // falls on the import.
    probe_.FailAllocationAfter(1);
    EXPECT_EQ(Import(s, CP_HOST_UTF16, u"new", 6, nullptr), ERR_NO_MEMORY);
    // The old text can survive only if the new block is obtained before the old one is released.
    EXPECT_EQ(host_.StringText(s), u"kept");
    EXPECT_EQ(host_.heap().LiveBlocks(s), 1u);
}

TEST_F(StringObjectTest, ArgumentsOtherThanTheModulesAreRefused) {
    Object s = host_.CreateString(u"abc");
    uint32_t bytes = 0xdeadbeef;
    auto measure = TableEntry<MeasureStringFn>(s->methods, string_pos::MeasureString);
    // Each of these three calls changes one argument: the part, the flags, then the code page,
    // which has an error of its own.
    EXPECT_EQ(measure(s, &bytes, 3, CP_HOST_UTF16, STRING_FLAGS), ERR_BAD_PARAMETER);
    EXPECT_EQ(measure(s, &bytes, STRING_WHOLE, CP_HOST_UTF16, 0), ERR_BAD_PARAMETER);
    EXPECT_EQ(measure(s, &bytes, STRING_WHOLE, 65001, STRING_FLAGS), ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(bytes, 0xdeadbeefu);

    // A string's table used on another object does not treat it as a string.
    Object sample = host_.CreateSample();
    // The method must check which object it was handed, since the caller can pair any table with
    // any object.
    EXPECT_EQ(measure(sample, &bytes, STRING_WHOLE, CP_HOST_UTF16, STRING_FLAGS),
              ERR_BAD_PARAMETER);
    // Position 0 holds a callable entry that answers with an error, so a call through it returns.
    EXPECT_EQ(TableEntry<Status (*)(Object)>(s->methods, 0)(s), ERR_NOT_IMPLEMENTED);
}

TEST_F(StringObjectTest, TextLivesInBlocksOwnedByTheString) {
    Object s = host_.CreateString(u"abc");
    EXPECT_EQ(host_.heap().LiveBlocks(s), 1u);
    // Three units and the terminator: (3 + 1) * 2 = 8 bytes.
    EXPECT_EQ(host_.heap().LiveBytes(s), 8u);
    ASSERT_EQ(Import(s, CP_HOST_UTF16, u"longer text", 22, nullptr), 0);
    EXPECT_EQ(host_.heap().LiveBlocks(s), 1u);
    // The 22 bytes imported are 11 units without a terminator; the stored text adds one, (11 + 1)
    // * 2 = 24. The block count of 1 shows that the old block was freed.
    EXPECT_EQ(host_.heap().LiveBytes(s), 24u);
    EXPECT_EQ(host_.CloseObject(s), 0);
    EXPECT_EQ(host_.heap().LiveBlocks(), 0u);
}

TEST_F(StringObjectTest, ChildStringsComeFromCreateChildObject) {
    Object parent = host_.CreateSample();
    // Preset to a value that is not null, so that only the call can have made it a usable object.
    Object child = reinterpret_cast<Object>(0xdeadbeef);
    ASSERT_EQ(SysCreateChildObject(parent, &child, IID_STRING), 0);
    EXPECT_EQ(host_.InterfaceOf(child), IID_STRING);
    EXPECT_EQ(host_.ParentOf(child), parent);
    EXPECT_EQ(host_.StringText(child), u"");
    ASSERT_EQ(Import(child, CP_HOST_UTF16, u"abc", 6, nullptr), 0);
    EXPECT_EQ(SysCloseObject(child), 0);
    EXPECT_FALSE(host_.IsLive(child));
}

}  // namespace

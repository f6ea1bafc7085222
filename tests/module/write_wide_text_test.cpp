// Wide text (type id 10) on both families: the wide registry call with the caller's size on
// the NT family, the ANSI conversion on the 9x family, the empty string, long value names
// and long texts on the host heap.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/status.h"
#include "registry/interface.h"
#include "support/value_fixture.h"
#include "tessel/testing/host_probe.h"

namespace win32_reg::test {
namespace {

using tessel::Status;

// A caller's text in a buffer filled with 'x' after it.
struct Text {
    // Takes at most 127 characters, since the terminator has to fit in the 128 elements too. The
    // filler comes first, so whatever lies behind the terminator is known and a size reaching
    // beyond the text gives predictable bytes.
    explicit Text(const std::wstring& text) {
        for (wchar_t& c : chars) {
            c = L'x';
        }
        std::memcpy(chars, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        std::memcpy(copy, chars, sizeof(chars));
    }
    // Compares the whole buffer, filler included, so a write behind the terminator shows as well
    // as a change to the text.
    bool Unchanged() const { return std::memcmp(chars, copy, sizeof(chars)) == 0; }
    wchar_t chars[128];
    wchar_t copy[128];
};

using WriteWideTextTest = WritingValueTest<>;

// On this family the size is taken literally: nothing is added, cut or rounded, even where the
// stored data then lacks a terminator or ends in half a character.
TEST_F(WriteWideTextTest, TheNtFamilyHandsTheWideCallExactlyTheCallersSize) {
    SetValueRecorder recorder(module_);
    Text text(L"hello");
    struct Case {
        const char* name;
        uint32_t size;
        StoredValue stored;
    };
    // "hello" with its zero is 6 units, 12 bytes. Size 7 takes three whole characters and the low
    // byte of the second 'l'. Size 16 takes 8 units: the text, its zero and two of the filler's
    // 'x'.
    const Case cases[] = {
        {"whole", 12, WideValue(u"hello")},
        {"short", 6, WideValue(u"hel", false)},
        {"odd", 7, StoredValue{REG_SZ, {'h', 0, 'e', 0, 'l', 0, 'l'}}},
        {"beyond", 16, WideValue(std::u16string_view(u"hello\0xx", 8), false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The checks below read the first recorded call and the first counted call, so both
        // records have to start empty for each case.
        recorder.clear();
        interposer_->ResetCounts();
        // Taken right before the call, so that the comparison further down covers SetValue alone.
        const uint64_t allocations = host_.heap().Allocations();
        EXPECT_EQ(registry_.SetValue(nullptr, c.name, value_type::WideText, text.chars, c.size), 0);
        ASSERT_EQ(recorder.calls().size(), 1u);
        EXPECT_TRUE(recorder.calls()[0].wide);
        EXPECT_EQ(recorder.calls()[0].type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(recorder.calls()[0].data.size(), c.size);
        EXPECT_EQ(std::memcmp(recorder.calls()[0].data.data(), text.chars, c.size), 0);
        EXPECT_EQ(Stored(c.name), c.stored);
        EXPECT_EQ(CallsOf(*interposer_, "RegSetValueExW").at(0).name, c.name);
        EXPECT_EQ(interposer_->Calls("WideCharToMultiByte"), 0u);
        EXPECT_EQ(host_.heap().Allocations(), allocations) << "a short name stays inline";
        EXPECT_EQ(LastError(), 0u);
        EXPECT_TRUE(text.Unchanged());
    }
}

// A text that is null or starts with a zero takes the ANSI call even on the NT family, whatever
// size comes with it. The single zero byte handed over is read back as an empty wide text.
TEST_F(WriteWideTextTest, EmptyAndNullTextsWriteOneZeroByte) {
    SetValueRecorder recorder(module_);
    Text empty(L"");
    struct Case {
        const char* name;
        const wchar_t* text;
        uint32_t size;
    };
    // Size 40 spans filler behind the zero, which must not be stored. A null text with size 12
    // must be treated as empty and not read.
    const Case cases[] = {
        {"empty", empty.chars, 0},
        {"empty sized", empty.chars, 40},
        {"null", nullptr, 0},
        {"null sized", nullptr, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.clear();
        EXPECT_EQ(registry_.SetValue(nullptr, c.name, value_type::WideText, c.text, c.size), 0);
        ASSERT_EQ(recorder.calls().size(), 1u);
        EXPECT_FALSE(recorder.calls()[0].wide);
        EXPECT_EQ(recorder.calls()[0].type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(recorder.calls()[0].data, std::vector<uint8_t>{0});
        EXPECT_EQ(Stored(c.name), WideValue(u""));
    }
    // One buffer serves both empty cases, so a single check after the loop covers them.
    EXPECT_TRUE(empty.Unchanged());
}

// The wide call needs the value name in wide form. 49 characters and the terminator take 100 bytes
// and stay inline; 50 characters take 102 bytes and need the heap.
TEST_F(WriteWideTextTest, ANameOfFiftyCharactersTakesOneHeapBlock) {
    struct Case {
        size_t length;
        uint64_t blocks;
    };
    for (const Case& c : {Case{49, 0}, Case{50, 1}, Case{200, 1}}) {
        SCOPED_TRACE(c.length);
        const std::string name(c.length, 'n');
        const uint64_t allocations = host_.heap().Allocations();
        const size_t live = host_.heap().LiveBlocks();
        // Size 4 is the one character and its terminator, so a block counted here belongs to the
        // name and not to the text.
        EXPECT_EQ(registry_.SetValue(nullptr, name.c_str(), value_type::WideText, L"v", 4), 0);
        EXPECT_EQ(host_.heap().Allocations(), allocations + c.blocks);
        if (c.blocks != 0) {
            // Looks at the requests made since the count was taken: 2 * 51 = 102 bytes for 50
            // characters, 2 * 201 = 402 for 200.
            EXPECT_EQ(probe_.RequestSizes(allocations),
                      std::vector<uint32_t>{static_cast<uint32_t>(2 * (c.length + 1))})
                << "two bytes for each character and the terminator";
        }
        EXPECT_EQ(host_.heap().LiveBlocks(), live) << "the name block is released";
        EXPECT_EQ(Stored(name), WideValue(u"v"));
    }
}

// Fifty characters is the shortest name that needs a block, so the failing allocation is the one
// for the name. The value exists beforehand, so an overwrite or a deletion would show.
TEST_F(WriteWideTextTest, AFailedNameBlockWritesNothing) {
    const std::string name(50, 'n');
    StoreBefore(name);
    interposer_->ResetCounts();
    probe_.FailAllocationAfter(1);
    EXPECT_EQ(registry_.SetValue(nullptr, name.c_str(), value_type::WideText, L"new", 0),
              ERR_NO_MEMORY);
    probe_.FailAllocationAfter(0);
    EXPECT_EQ(Stored(name), Before());
    // Running out of memory is reported by the status alone; no Windows error code is recorded for
    // it.
    EXPECT_EQ(LastError(), 0u);
    EXPECT_EQ(interposer_->Calls("RegSetValueExW"), 0u);
}

using WriteWideTextNineXTest = WritingValueTest<NINE_X>;

// The size is an upper bound here, unlike on the NT family: the text ends at its zero or at the
// last whole character within the size, whichever comes first, and the converted form gets a
// terminator in any case. Size 0 means up to the terminator.
TEST_F(WriteWideTextNineXTest, TextIsConvertedAndWrittenWithItsTerminator) {
    SetValueRecorder recorder(module_);
    struct Case {
        const char* name;
        std::wstring text;
        uint32_t size;
        std::string handed;  // with the terminator
        uint64_t blocks;
    };
    // Size 7 holds 7 / 2 = 3 whole characters, so "abc" is handed over as with size 6; size 1
    // holds none and gives the empty text. Nineteen characters need 5 * 20 = 100 bytes and stay
    // inline, while twenty need 5 * 21 = 105 and take a block.
    const Case cases[] = {
        {"whole", L"hello", 12, std::string("hello", 6), 0},
        {"size counts no terminator", L"hello", 10, std::string("hello", 6), 0},
        {"size beyond the text", L"hi", 200, std::string("hi", 3), 0},
        // Without a zero within the size, the text ends at the size.
        {"cut at the size", L"abcdef", 6, std::string("abc", 4), 0},
        {"cut at an odd size", L"abcdef", 7, std::string("abc", 4), 0},
        {"one byte", L"abcdef", 1, std::string("", 1), 0},
        {"nineteen", std::wstring(19, L'k'), 0, std::string(19, 'k') + '\0', 0},
        {"twenty", std::wstring(20, L'k'), 0, std::string(20, 'k') + '\0', 1},
        {"twenty cut", std::wstring(30, L'k'), 40, std::string(20, 'k') + '\0', 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Text text(c.text);
        recorder.clear();
        interposer_->ResetCounts();
        const uint64_t allocations = host_.heap().Allocations();
        const size_t live = host_.heap().LiveBlocks();
        EXPECT_EQ(registry_.SetValue(nullptr, c.name, value_type::WideText, text.chars, c.size), 0);
        ASSERT_EQ(recorder.calls().size(), 1u);
        EXPECT_FALSE(recorder.calls()[0].wide);
        EXPECT_EQ(recorder.calls()[0].type, static_cast<DWORD>(REG_SZ));
        // The text handed over already carries its zero, so the comparison also proves that the
        // terminator is counted in the size given to the registry.
        EXPECT_EQ(recorder.calls()[0].data, AnsiBytes(c.handed, false));
        EXPECT_EQ(CallsOf(*interposer_, "RegSetValueExA").at(0).name, c.name);
        // One conversion in the ANSI code page; nothing to convert when the size holds no
        // whole character.
        const uint32_t conversions = c.size == 1 ? 0 : 1;
        ASSERT_EQ(interposer_->Calls("WideCharToMultiByte"), conversions);
        for (const CallRecord& call : CallsOf(*interposer_, "WideCharToMultiByte")) {
            EXPECT_EQ(call.detail, static_cast<uint64_t>(CP_ACP));
        }
        // Drops the terminator and widens byte by byte, which is right only because the texts in
        // the table are ASCII.
        std::u16string expected(c.handed.begin(), c.handed.end() - 1);
        EXPECT_EQ(Stored(c.name), WideValue(expected));
        EXPECT_EQ(host_.heap().Allocations(), allocations + c.blocks);
        if (c.blocks != 0) {
            // The block is sized from the text after the cut: "twenty cut" has 30 characters, but
            // size 40 leaves 20, so 105 bytes are requested and not 155.
            EXPECT_EQ(probe_.RequestSizes(allocations),
                      std::vector<uint32_t>{static_cast<uint32_t>(5 * c.handed.size())})
                << "five bytes for each character and the terminator";
        }
        EXPECT_EQ(host_.heap().LiveBlocks(), live);
        EXPECT_EQ(LastError(), 0u);
        EXPECT_TRUE(text.Unchanged());
    }
}

TEST_F(WriteWideTextNineXTest, EmptyAndNullTextsWriteOneZeroByteWithoutConversion) {
    SetValueRecorder recorder(module_);
    // The cast gives both list elements the same type; a bare nullptr would keep the list's type
    // from being deduced.
    for (const wchar_t* text : {L"", static_cast<const wchar_t*>(nullptr)}) {
        recorder.clear();
        interposer_->ResetCounts();
        EXPECT_EQ(registry_.SetValue(nullptr, "empty", value_type::WideText, text, 0), 0);
        ASSERT_EQ(recorder.calls().size(), 1u);
        EXPECT_FALSE(recorder.calls()[0].wide);
        EXPECT_EQ(recorder.calls()[0].data, std::vector<uint8_t>{0});
        EXPECT_EQ(interposer_->Calls("WideCharToMultiByte"), 0u);
        EXPECT_EQ(Stored("empty"), WideValue(u""));
    }
}

// A conversion that fails, or one that has no exact form for a character, writes nothing:
// an empty or best-fit value would be other text than the caller's, stored with success.
TEST_F(WriteWideTextNineXTest, AFailedConversionWritesNothingAndLeavesItsCode) {
    struct Case {
        const char* name;
        std::wstring text;
        uint32_t size;
        LONG injected;  // the conversion's failure; 0: none
        uint32_t code;
    };
    // The first two rows inject a failure, with and without a cut. The others let the real
    // conversion run and find a character without an exact form.
    const Case cases[] = {
        {"unconverted", L"text", 0, ERROR_INSUFFICIENT_BUFFER, ERROR_INSUFFICIENT_BUFFER},
        {"unconverted cut", L"abcdef", 6, ERROR_INVALID_FLAGS, ERROR_INVALID_FLAGS},
        // Code page 1252 has no form of these; a best fit would store "??" and "Lodz".
        {"cjk", L"\u65e5\u672c", 0, 0, ERROR_NO_UNICODE_TRANSLATION},
        {"polish", L"\u0141\u00f3d\u017a", 0, 0, ERROR_NO_UNICODE_TRANSLATION},
        {"beyond the plane", L"smile \U0001F600", 0, 0, ERROR_NO_UNICODE_TRANSLATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreBefore(c.name);
        interposer_->ResetCounts();
        if (c.injected != 0) {
            interposer_->FailCall("WideCharToMultiByte", 1, c.injected);
        }
        Text text(c.text);
        // The status is the same for an injected failure and for a missing form; the recorded
        // Windows code is what tells them apart.
        EXPECT_EQ(registry_.SetValue(nullptr, c.name, value_type::WideText, text.chars, c.size),
                  ERR_UNEXPECTED);
        EXPECT_EQ(LastError(), c.code);
        EXPECT_EQ(interposer_->Calls("RegSetValueExA"), 0u);
        EXPECT_EQ(Stored(c.name), Before());
        EXPECT_TRUE(text.Unchanged());
    }
    // What the code page holds is written as it is.
    Text latin(L"Gr\u00fc\u00dfe \u20ac");
    EXPECT_EQ(registry_.SetValue(nullptr, "latin", value_type::WideText, latin.chars, 0), 0);
    EXPECT_EQ(Stored("latin"), WideValue(u"Gr\u00fc\u00dfe \u20ac"));
}

// Forty characters need 5 * 41 = 205 bytes, beyond the inline space. The block is requested before
// the conversion, so its failure leaves both the conversion and the registry call unmade.
TEST_F(WriteWideTextNineXTest, AFailedTextBlockWritesNothing) {
    StoreBefore("long");
    const std::wstring text(40, L'k');
    interposer_->ResetCounts();
    probe_.FailAllocationAfter(1);
    EXPECT_EQ(registry_.SetValue(nullptr, "long", value_type::WideText, text.c_str(), 0),
              ERR_NO_MEMORY);
    probe_.FailAllocationAfter(0);
    EXPECT_EQ(Stored("long"), Before());
    EXPECT_EQ(LastError(), 0u);
    EXPECT_EQ(interposer_->Calls("RegSetValueExA"), 0u);
    EXPECT_EQ(interposer_->Calls("WideCharToMultiByte"), 0u);
}

// Unlike a failed conversion, a refused registry call gets a status of its own, and the Windows
// code stays readable beside it.
TEST_F(WriteWideTextNineXTest, AFailedRegistryCallLeavesItsCode) {
    interposer_->FailCall("RegSetValueExA", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(registry_.SetValue(nullptr, "denied", value_type::WideText, L"text", 0),
              ERR_ACCESS_DENIED);
    EXPECT_EQ(LastError(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    // Nothing was stored under this name beforehand, so the value must still be absent.
    EXPECT_EQ(Stored("denied"), std::nullopt);
}

}  // namespace
}  // namespace win32_reg::test

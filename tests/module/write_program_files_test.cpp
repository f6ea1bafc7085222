// The program-files placeholder on a WOW64 process: "%ProgramFiles%" in wide text written on
// the NT family is stored as "%PrgFls______%", in a copy; ANSI text and the 9x family keep it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/status.h"
#include "registry/interface.h"
#include "support/reg_tool.h"
#include "support/value_fixture.h"
#include "tessel/testing/host_probe.h"

namespace win32_reg::test {
namespace {

// Unlike the fixtures built on WritingValueTest, this one leaves the start to each test, because
// the platform decides whether the name is replaced. A test has to call `StartWow64` or
// `StartWriting` before its first write.
class ProgramFilesTest : public ValueTest {
  protected:
    void StartWow64(bool nineX = false) { StartWriting({.nineX = nineX, .wow64 = true}); }
};

TEST_F(ProgramFilesTest, EveryOccurrenceIsReplacedInACopy) {
    StartWow64();
    SetValueRecorder recorder(module_);
    struct Case {
        const char* name;
        std::u16string text;
        bool sizeWithTerminator;  // else the size leaves the terminator out
        std::u16string handed;    // without the terminator
    };
    const Case cases[] = {
        {"two", u"%ProgramFiles%\\A;%ProgramFiles%\\B", true,
         u"%PrgFls______%\\A;%PrgFls______%\\B"},
        {"two at the ends", u"%ProgramFiles%;%ProgramFiles%", false,
         u"%PrgFls______%;%PrgFls______%"},
        {"at the end", u"C:\\%ProgramFiles%", false, u"C:\\%PrgFls______%"},
        {"alone", u"%ProgramFiles%", false, u"%PrgFls______%"},
        {"alone terminated", u"%ProgramFiles%", true, u"%PrgFls______%"},
        {"back to back", u"%ProgramFiles%%ProgramFiles%", true, u"%PrgFls______%%PrgFls______%"},
        {"overlapping", u"%ProgramFiles%ProgramFiles%", true, u"%PrgFls______%ProgramFiles%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string caller = c.text;
        const uint32_t size =
            static_cast<uint32_t>(caller.size() * 2) + (c.sizeWithTerminator ? 2 : 0);
        recorder.clear();
        const uint64_t allocations = host_.heap().Allocations();
        const size_t live = host_.heap().LiveBlocks();
        EXPECT_EQ(registry_.SetValue(nullptr, c.name, value_type::WideText, caller.c_str(), size),
                  0);
        ASSERT_EQ(recorder.calls().size(), 1u);
        EXPECT_TRUE(recorder.calls()[0].wide);
        std::vector<uint8_t> handed = WideBytes(c.handed, false);
        if (c.sizeWithTerminator) {
            handed.insert(handed.end(), {0, 0});
        }
        EXPECT_EQ(recorder.calls()[0].data, handed);
        const std::optional<StoredValue> stored = Stored(c.name);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
        ASSERT_GE(stored->bytes.size(), handed.size());
        EXPECT_EQ(
            std::vector<uint8_t>(stored->bytes.begin(), stored->bytes.begin() + handed.size()),
            handed);
        EXPECT_EQ(caller, c.text) << "the caller's text is unchanged";
        EXPECT_EQ(probe_.RequestSizes(allocations), std::vector<uint32_t>{size})
            << "one copy of the caller's size";
        EXPECT_EQ(host_.heap().LiveBlocks(), live) << "the copy is released";
    }
}

// Each search describes the caller's text up to its terminator and goes on 14 characters
// after the start of the last match, with the host's constant arguments.
TEST_F(ProgramFilesTest, TheSearchesDescribeTheCallersTextWithTheHostsArguments) {
    StartWow64();
    const std::u16string caller = u"%ProgramFiles%\\A;%ProgramFiles%\\B";
    const uint32_t size = static_cast<uint32_t>(caller.size() * 2 + 2);
    const size_t before = probe_.SubstringSearches().size();
    EXPECT_EQ(registry_.SetValue(nullptr, "two", value_type::WideText, caller.c_str(), size), 0);
    EXPECT_EQ(Stored("two"), WideValue(u"%PrgFls______%\\A;%PrgFls______%\\B"));

    const auto searches = probe_.SubstringSearches().subspan(before);
    ASSERT_EQ(searches.size(), 3u) << "two matches and the search that finds no more";
    const uint32_t starts[] = {0, 14, 31};
    for (size_t i = 0; i < searches.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "search " << i);
        const tessel::testing::HostProbe::SubstringSearch& search = searches[i];
        EXPECT_EQ(static_cast<const void*>(search.text), static_cast<const void*>(caller.c_str()));
        EXPECT_EQ(search.length, size / 2 - 1);
        EXPECT_EQ(search.descriptorReserved, 0u);
        EXPECT_EQ(search.start, starts[i]);
        EXPECT_EQ(search.limit, 0xFFFFu);
        EXPECT_EQ(search.pattern, u"%ProgramFiles%");
        EXPECT_EQ(search.reserved, 0u);
        EXPECT_EQ(search.codePage, 1200);
        EXPECT_EQ(search.flags, 0x06000000u);
    }
}

// The search answers 0xFFFE for "no match", which is also the position of a match that
// starts at character 65534 of a long text: such a match, and every one after it, is
// replaced all the same. Read back with the wide API and with reg export.
TEST_F(ProgramFilesTest, AnOccurrenceAtThePositionTheSearchAnswersForNoneIsReplacedToo) {
    StartWow64();
    const std::u16string pattern = u"%ProgramFiles%";
    const std::u16string placeholder = u"%PrgFls______%";
    struct Case {
        const char* name;
        std::vector<size_t> at;  // the positions of the occurrences
    };
    const Case cases[] = {
        {"at 65534", {65534}},
        {"at 65534 and after it", {65534, 66000, 69000}},
        {"before, at and after 65534", {10, 65534, 65600}},
        {"just before and just after 65534", {65519, 65535}},
        {"at 65534 at the end", {65534}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t length = c.name == std::string("at 65534 at the end") ? 65534 + 14 : 70000;
        std::u16string text(length, u'a');
        std::u16string expected = text;
        for (size_t at : c.at) {
            text.replace(at, pattern.size(), pattern);
            expected.replace(at, placeholder.size(), placeholder);
        }
        const uint32_t size = static_cast<uint32_t>(text.size() * 2 + 2);
        EXPECT_EQ(registry_.SetValue(nullptr, "long", value_type::WideText, text.c_str(), size), 0);
        EXPECT_EQ(Stored("long"), WideValue(expected));
    }
    const std::u16string exported = RegExportText("HKCU\\" + scratch_.path(), "long");
    EXPECT_NE(exported.find(u"a%PrgFls______%\""), std::u16string::npos);
    EXPECT_EQ(exported.find(u"%ProgramFiles%"), std::u16string::npos);
}

TEST_F(ProgramFilesTest, TheSizeOfTypeTenWithoutASizeStillCoversAnOccurrenceAtTheEnd) {
    StartWow64();
    SetValueRecorder recorder(module_);
    const std::u16string caller = u"D:\\%ProgramFiles%";
    // With size 0 the module works out the size itself and leaves out the terminator: 17
    // characters, 34 bytes. The closing percent sign is the last character inside that size and
    // must still count as part of the match.
    EXPECT_EQ(registry_.SetValue(nullptr, "computed", value_type::WideText, caller.c_str(), 0), 0);
    ASSERT_EQ(recorder.calls().size(), 1u);
    EXPECT_EQ(recorder.calls()[0].data, WideBytes(u"D:\\%PrgFls______%", false));
    EXPECT_EQ(caller, u"D:\\%ProgramFiles%");
}

TEST_F(ProgramFilesTest, TextWithoutAnOccurrenceIsWrittenAsItIsWithoutACopy) {
    StartWow64();
    SetValueRecorder recorder(module_);
    // Near misses: the name without percent signs and with a space, the name without its closing
    // percent sign, a text shorter than the name, and the name in capitals, which shows that the
    // match is case-sensitive.
    for (const std::u16string& text :
         {std::u16string(u"C:\\Program Files"), std::u16string(u"%ProgramFiles"),
          std::u16string(u"x"), std::u16string(u"%PROGRAMFILES%x")}) {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        recorder.clear();
        const uint64_t allocations = host_.heap().Allocations();
        EXPECT_EQ(registry_.SetValue(nullptr, "plain", value_type::WideText, text.c_str(), 0), 0);
        EXPECT_EQ(host_.heap().Allocations(), allocations) << "no copy";
        ASSERT_EQ(recorder.calls().size(), 1u);
        EXPECT_EQ(recorder.calls()[0].data, WideBytes(text, false));
        EXPECT_EQ(Stored("plain"), WideValue(text));
    }
}

TEST_F(ProgramFilesTest, AnsiTextKeepsTheName) {
    StartWow64();
    // The process is set up as in the replacing tests, so the text type alone makes the difference
    // here.
    EXPECT_EQ(registry_.SetValue(nullptr, "ansi", value_type::AnsiText, "%ProgramFiles%\\A", 0), 0);
    EXPECT_EQ(Stored("ansi"), WideValue(u"%ProgramFiles%\\A"));
}

TEST_F(ProgramFilesTest, StringObjectsGetThePlaceholderToo) {
    StartWow64();
    tessel::HostObject string(host_, host_.CreateString(u"%ProgramFiles%\\S"));
    ASSERT_TRUE(string);
    const tessel::Object handle = string.get();
    // The module gets the address of a bare handle, without the count and capacity fields of a
    // TextRecord behind it, and must recognize the string object from the handle.
    EXPECT_EQ(registry_.SetValue(nullptr, "object", value_type::StringObject, &handle, 0), 0);
    EXPECT_EQ(Stored("object"), WideValue(u"%PrgFls______%\\S"));
    // The replacement must not reach back into the string object, which keeps the original name.
    EXPECT_EQ(host_.StringText(handle), u"%ProgramFiles%\\S");

    const std::u16string text = u"%ProgramFiles%\\R";
    // The count of 16 is in characters without the terminator: 14 for the name and 2 after it. The
    // cast is needed because the record's text pointer is not const; the last check shows that
    // nothing was written through it.
    TextRecord record{const_cast<char16_t*>(text.c_str()), 16, 0};
    EXPECT_EQ(registry_.SetValue(nullptr, "record", value_type::StringObject, &record, 0), 0);
    EXPECT_EQ(Stored("record"), WideValue(u"%PrgFls______%\\R"));
    EXPECT_EQ(text, u"%ProgramFiles%\\R");
}

TEST_F(ProgramFilesTest, TheNineXFamilyStoresTheNameUnchanged) {
    // WOW64 stays on, so it is the 9x family that prevents the replacement.
    StartWow64(true);
    const std::u16string text = u"%ProgramFiles%\\A";
    const uint64_t allocations = host_.heap().Allocations();
    EXPECT_EQ(registry_.SetValue(nullptr, "ninex", value_type::WideText, text.c_str(), 0), 0);
    EXPECT_EQ(host_.heap().Allocations(), allocations);
    EXPECT_EQ(Stored("ninex"), WideValue(u"%ProgramFiles%\\A"));
}

TEST_F(ProgramFilesTest, WithoutWow64TheNameIsStoredUnchanged) {
    StartWriting();
    const std::u16string text = u"%ProgramFiles%\\A";
    EXPECT_EQ(registry_.SetValue(nullptr, "native", value_type::WideText, text.c_str(), 0), 0);
    EXPECT_EQ(Stored("native"), WideValue(u"%ProgramFiles%\\A"));
}

TEST_F(ProgramFilesTest, AFailedCopyWritesNothingAndReleasesTheName) {
    StartWow64();
    const std::u16string text = u"%ProgramFiles%\\A";
    const std::string longName(60, 'n');
    struct Case {
        const char* name;
        uint64_t failAt;
    };
    // The copy is the first block with a short name; with a long one the name block comes
    // first, then the copy.
    for (const Case& c : {Case{"short", 1}, Case{longName.c_str(), 1}, Case{longName.c_str(), 2}}) {
        SCOPED_TRACE(std::string(c.name).size());
        StoreBefore(c.name);
        interposer_->ResetCounts();
        const size_t live = host_.heap().LiveBlocks();
        probe_.FailAllocationAfter(c.failAt);
        EXPECT_EQ(registry_.SetValue(nullptr, c.name, value_type::WideText, text.c_str(), 0),
                  ERR_NO_MEMORY);
        probe_.FailAllocationAfter(0);
        EXPECT_EQ(host_.heap().LiveBlocks(), live);
        EXPECT_EQ(interposer_->Calls("RegSetValueExW"), 0u);
        EXPECT_EQ(Stored(c.name), Before());
        EXPECT_EQ(LastError(), 0u);
        EXPECT_EQ(text, u"%ProgramFiles%\\A");
    }
}

}  // namespace
}  // namespace win32_reg::test

// SetValue and SetValueByIndex given null data, sizes of 0, 1, one short of the need and
// 0xFFFFFFFF, data that ends where readable memory ends, refused type ids, over-long names
// and bad objects for the object types (56, 57, 58), on the NT family, the 9x family and in a
// WOW64 process. What the registry holds afterwards is read back directly.
//
// Where a case hands the registry more than the bytes that are there (unterminated text at
// the end of readable memory, a size of 0xFFFFFFFF), the registry call is answered by the
// interposer: Wine's string writes look at the character past the size, and a 4 GB write
// ends the process. Only the module's own reads meet the inaccessible page then.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frame/status.h"
#include "registry/interface.h"
#include "support/bad_input_fixture.h"
#include "support/value_bytes.h"
#include "support/value_fixture.h"
#include "tessel/client/buffer_object.h"

namespace win32_reg::test {
namespace {

using tessel::Status;
using namespace std::string_literals;

// One SetValue of the value "V" below the root key.
struct WriteCase {
    // The case name under which RunCase runs the row, so that a failure can be traced to it.
    const char* what;
    uint32_t type;
    std::optional<std::string> data;  // placed at the end of readable memory; unset: null
    // Independent of the length of the data. A row can claim fewer bytes than there are, or
    // 0xFFFFFFFF over a single byte, and so shows whether the size or the type decides how much is
    // read.
    uint32_t size;
    Status status;
    std::optional<StoredValue> stored;  // what "V" holds afterwards; unset: nothing
    bool shielded = false;              // the registry call is answered by the interposer
};

// Runs each test once per registry family. Sweep handles the writes that a plain table can
// describe; records, objects and indexed writes have tables of their own further down.
class WriteInputTest : public BadInputTest, public ::testing::WithParamInterface<Family> {
  protected:
    WriteInputTest() : BadInputTest(GetParam()) {}

    bool Nt() const { return family_ != Family::NineX; }

    // Each row starts without "V", makes one SetValue call and reads the value back. Since "V" is
    // gone beforehand, anything found afterwards was written by this row.
    void Sweep(const std::vector<WriteCase>& cases) {
        for (const WriteCase& c : cases) {
            RunCase(c.what, [&] {
                // The result is ignored on purpose: in the first row, or after a refused one,
                // there is nothing to delete.
                RegDeleteValueA(src_, "V");
                // Stays empty for a row without data, so that a null pointer is passed. Otherwise
                // the bytes end where the readable page ends, and reading one byte too many faults
                // at once.
                std::optional<PageEndBytes> data;
                if (c.data) {
                    data.emplace(*c.data);
                }
                if (c.shielded) {
                    // Raised for the call under test alone and taken down before the read-back,
                    // which has to see the real registry.
                    ShieldHives(*interposer_);
                }
                const Status status =
                    registry_.SetValue(nullptr, "V", c.type, data ? data->data() : nullptr, c.size);
                if (c.shielded) {
                    UnshieldHives(*interposer_);
                }
                EXPECT_EQ(status, c.status);
                // Shielded rows are left out because their failure comes from the registry call
                // itself, so that call must have been made. In the other failing rows the module
                // refuses on its own and records no registry error.
                if (Failed(c.status) && !c.shielded) {
                    EXPECT_EQ(LastError(registry_), 0u);
                    // Both forms are counted because the families need not use the same one. Rows
                    // before this one may have written values, so the check needs counters that
                    // start from zero in each case.
                    EXPECT_EQ(
                        interposer_->Calls("RegSetValueExA") + interposer_->Calls("RegSetValueExW"),
                        0u)
                        << "refused before the registry is asked";
                }
                // Compares two optionals: an unset column demands that "V" does not exist, which
                // is not the same as an empty value.
                EXPECT_EQ(ReadStored(src_, "V"), c.stored) << Describe(ReadStored(src_, "V"));
            });
        }
    }
};

StoredValue Dword(uint32_t value) {
    return DwordValue(value);
}

// A plain literal passed here ends at its first zero, so Binary("") is a value of no bytes. Data
// with zeros in it has to come as a string with a given length.
StoredValue Binary(const std::string& bytes) {
    return BinaryValue(Bytes(bytes.begin(), bytes.end()));
}

// Each numeric row reads its own width, whatever the size says; a size below it is refused
// and null data with a size that passes is refused too.
TEST_P(WriteInputTest, NumericRows) {
    // The fourth byte is 0x84 so that the low half has its top bit set. Id 12 reads all eight
    // bytes but stores the low four, 01 02 03 84, as 0x84030201.
    const std::string eight("\x01\x02\x03\x84\x05\x06\x07\x08", 8);
    // Pairs of ids show how narrow numbers are widened: the byte FF becomes 0xFF for id 2 but
    // 0xFFFFFFFF for id 7, and 00 80 becomes 0x8000 for id 3 but 0xFFFF8000 for id 17. Id 6 goes
    // by the exact size instead: of the sizes tried, 1 and 4 are taken and 2 and 0xFFFFFFFF
    // refused. The byte 07 is stored as 1 at size 1, and as 7 at size 4.
    Sweep({
        {"id 2, size 0", 2, "\xFF"s, 0, ERR_BAD_PARAMETER, std::nullopt},
        {"id 2, size 1", 2, "\xFF"s, 1, 0, Dword(0xFF)},
        {"id 2, size all bits", 2, "\xFF"s, ALL_BITS, 0, Dword(0xFF)},
        {"id 2, null data", 2, std::nullopt, 1, ERR_BAD_PARAMETER, std::nullopt},
        {"id 3, size 1", 3, "\x00\x80"s, 1, ERR_BAD_PARAMETER, std::nullopt},
        {"id 3, size all bits", 3, "\x00\x80"s, ALL_BITS, 0, Dword(0x8000)},
        {"id 7, size all bits", 7, "\xFF"s, ALL_BITS, 0, Dword(0xFFFFFFFF)},
        {"id 17, size 1", 17, "\x00\x80"s, 1, ERR_BAD_PARAMETER, std::nullopt},
        {"id 17, size all bits", 17, "\x00\x80"s, ALL_BITS, 0, Dword(0xFFFF8000)},
        {"id 4, size 0", 4, "\x01\x02\x03\x04"s, 0, ERR_BAD_PARAMETER, std::nullopt},
        {"id 4, size 1", 4, "\x01\x02\x03\x04"s, 1, ERR_BAD_PARAMETER, std::nullopt},
        {"id 4, one short", 4, "\x01\x02\x03\x04"s, 3, ERR_BAD_PARAMETER, std::nullopt},
        {"id 4, the need", 4, "\x01\x02\x03\x04"s, 4, 0, Dword(0x04030201)},
        {"id 4, size all bits", 4, "\x01\x02\x03\x04"s, ALL_BITS, 0, Dword(0x04030201)},
        {"id 4, null data", 4, std::nullopt, 4, ERR_BAD_PARAMETER, std::nullopt},
        {"id 4, null data, size all bits", 4, std::nullopt, ALL_BITS, ERR_BAD_PARAMETER,
         std::nullopt},
        {"id 12, one short", 12, eight, 7, ERR_BAD_PARAMETER, std::nullopt},
        {"id 12, size all bits", 12, eight, ALL_BITS, 0, Dword(0x84030201)},
        {"id 6, size 1", 6, "\x07"s, 1, 0, Dword(1)},
        {"id 6, size 4", 6, "\x07\0\0\0"s, 4, 0, Dword(7)},
        {"id 6, size 2", 6, "\x07\0"s, 2, ERR_BAD_PARAMETER, std::nullopt},
        {"id 6, size all bits", 6, "\x07\0\0\0"s, ALL_BITS, ERR_BAD_PARAMETER, std::nullopt},
        {"id 6, null data", 6, std::nullopt, 1, ERR_BAD_PARAMETER, std::nullopt},
    });
}

TEST_P(WriteInputTest, RawRows) {
    const std::string eight("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    const std::string twentyFour(24, '\x24');
    // Here the size decides how many bytes are stored. Id 5 needs at least 8 and id 51 at least
    // 24, while id 48 takes any length, 0 included, and then even null data. A size of 0xFFFFFFFF
    // passes these minimum checks and goes on to the registry, so those rows are shielded; with
    // null data it is refused earlier.
    Sweep({
        {"id 5, size 0", 5, eight, 0, ERR_BAD_PARAMETER, std::nullopt},
        {"id 5, one short", 5, eight, 7, ERR_BAD_PARAMETER, std::nullopt},
        {"id 5, the need", 5, eight, 8, 0, Binary(eight)},
        {"id 5, size all bits", 5, eight, ALL_BITS, ERR_ACCESS_DENIED, std::nullopt, true},
        {"id 5, null data", 5, std::nullopt, 8, ERR_BAD_PARAMETER, std::nullopt},
        {"id 51, one short", 51, twentyFour, 23, ERR_BAD_PARAMETER, std::nullopt},
        {"id 51, the need", 51, twentyFour, 24, 0, Binary(twentyFour)},
        {"id 48, size 0", 48, eight, 0, 0, Binary("")},
        {"id 48, size 1", 48, eight, 1, 0, Binary("\x01")},
        {"id 48, the need", 48, eight, 8, 0, Binary(eight)},
        {"id 48, size all bits", 48, eight, ALL_BITS, ERR_ACCESS_DENIED, std::nullopt, true},
        {"id 48, null data, size 0", 48, std::nullopt, 0, 0, Binary("")},
        {"id 48, null data, size 1", 48, std::nullopt, 1, ERR_BAD_PARAMETER, std::nullopt},
        {"id 48, null data, size all bits", 48, std::nullopt, ALL_BITS, ERR_BAD_PARAMETER,
         std::nullopt},
    });
}

TEST_P(WriteInputTest, RefusedTypeIds) {
    // Each id is its own table of one row. Null data and a size of 0xFFFFFFFF go with it, and 55
    // still gets a status of its own, so the id is judged before the data.
    for (uint32_t type : {0u, 1u, 16u, 55u, 64u, 1000u, ALL_BITS}) {
        Sweep({{"", type, std::nullopt, ALL_BITS,
                type == 55 ? ERR_NOT_IMPLEMENTED : ERR_BAD_PARAMETER, std::nullopt}});
    }
}

TEST_P(WriteInputTest, AnsiText) {
    const StoredValue abc = WideValue(u"abc");
    // A size of 0 with data means the text is measured by its terminator, so all of "abc" is
    // stored. A size of 1 is taken literally and stores just "a". Null data is accepted with size
    // 0 and refused with size 1.
    Sweep({
        {"terminated, the need", 9, "abc\0"s, 4, 0, abc},
        {"terminated, size 0", 9, "abc\0"s, 0, 0, abc},
        {"terminated, size 1", 9, "abc\0"s, 1, 0, WideValue(u"a", false)},
        {"terminated, size all bits", 9, "abc\0"s, ALL_BITS, ERR_ACCESS_DENIED, std::nullopt, true},
        {"unterminated, its size", 9, "abc"s, 3, ERR_ACCESS_DENIED, std::nullopt, true},
        {"null data, size 0", 9, std::nullopt, 0, 0, WideValue(u"", false)},
        {"null data, size 1", 9, std::nullopt, 1, ERR_BAD_PARAMETER, std::nullopt},
    });
}

// A size of 1 holds no whole character: the text is empty.
TEST_P(WriteInputTest, WideText) {
    const StoredValue ab = WideValue(u"ab");
    // The rows as they hold for the NT family and the WOW64 process. Null data gives an empty text
    // even with a size of 0xFFFFFFFF, and so does a text whose first character is zero, whatever
    // size is claimed.
    std::vector<WriteCase> cases = {
        {"terminated, the need", 10, "a\0b\0\0\0"s, 6, 0, ab},
        {"terminated, size 0", 10, "a\0b\0\0\0"s, 0, 0, ab},
        {"size 1", 10, "a"s, 1, 0, WideValue(u"")},
        {"odd size", 10, "a\0b"s, 3, ERR_ACCESS_DENIED, std::nullopt, true},
        {"unterminated, its size", 10, "a\0b\0"s, 4, ERR_ACCESS_DENIED, std::nullopt, true},
        {"null data, size all bits", 10, std::nullopt, ALL_BITS, 0, WideValue(u"")},
        {"empty text, size all bits", 10, "\0\0"s, ALL_BITS, 0, WideValue(u"")},
    };
    // Positions 3 and 4 are the "odd size" and "unterminated" rows above, so a row inserted before
    // them must move these numbers too. Of 3 bytes only 3 / 2 = 1 whole character is converted,
    // which gives "a"; 4 bytes give "ab".
    if (family_ == Family::NineX) {
        // The conversion stops at the first zero character within the size, or at the size,
        // and stores a terminated text.
        cases[3] = {"odd size", 10, "a\0b"s, 3, 0, WideValue(u"a")};
        cases[4] = {"unterminated, its size", 10, "a\0b\0"s, 4, 0, ab};
        cases.push_back({"terminated, size all bits", 10, "a\0b\0\0\0"s, ALL_BITS, 0, ab});
    } else if (family_ == Family::Nt) {
        // The registry is handed the size; the module reads nothing of the text past its
        // first character.
        cases.push_back({"terminated, size all bits", 10, "a\0b\0\0\0"s, ALL_BITS,
                         ERR_ACCESS_DENIED, std::nullopt, true});
    }
    Sweep(cases);
}

TEST_P(WriteInputTest, OverLongNames) {
    for (size_t length : LONG_NAME_LENGTHS) {
        const std::string name = LongName(length);
        // One number and one text, since the two take different paths to the registry with the
        // same name.
        for (uint32_t type : {4u, 10u}) {
            RunCase(std::to_string(length) + " characters, id " + std::to_string(type), [&] {
                const uint32_t value = 5;
                const wchar_t text[] = L"five";
                // The size has to fit the data chosen beside it: 4 bytes for the number, and 10
                // for the text, five characters with the terminator at two bytes each.
                const Status status = registry_.SetValue(
                    nullptr, name.c_str(), type,
                    type == 4 ? static_cast<const void*>(&value) : static_cast<const void*>(text),
                    type == 4 ? 4 : sizeof(text));
                // The registry takes value names of up to 16383 characters.
                if (length < 16384) {
                    EXPECT_EQ(status, 0);
                    ASSERT_TRUE(HasValue(src_, name));
                    EXPECT_EQ(ReadStored(src_, name), type == 4 ? Dword(5) : WideValue(u"five"));
                    // Removed at once so that the next id starts clean and the count at the end of
                    // the test can hold.
                    EXPECT_EQ(RegDeleteValueA(src_, name.c_str()), ERROR_SUCCESS);
                } else if (length <= 32767) {
                    // Too long for a value name but still within the module's own limit. The write
                    // must fail, though the status is not fixed.
                    EXPECT_TRUE(Failed(status)) << status;
                } else {
                    EXPECT_EQ(status, ERR_BAD_PARAMETER) << "longer than any registry name";
                }
            });
        }
    }
    // Also catches a long name that was cut short and stored under the shorter name, which the
    // checks by full name would miss.
    EXPECT_EQ(ValueCount(src_), 1u) << "Inner alone";
}

TEST_P(WriteInputTest, DefaultValueNames) {
    // The cast gives both entries one type; a bare nullptr beside a literal would leave the list's
    // element type undeduced.
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        RunCase(name == nullptr ? "null name" : "empty name", [&] {
            const uint32_t value = 9;
            EXPECT_EQ(registry_.SetValue(nullptr, name, 4, &value, 4), 0);
            // A null and an empty name must reach the same value. It is read back by the empty
            // name and deleted by the null one.
            EXPECT_EQ(ReadStored(src_, ""), Dword(9));
            EXPECT_EQ(RegDeleteValueA(src_, nullptr), ERROR_SUCCESS);
        });
    }
}

TEST_P(WriteInputTest, TextRecordsAndStringObjects) {
    struct Case {
        const char* what;
        std::optional<std::string> text;  // the record's block, at the end of readable memory
        uint32_t usedCount;
        // Counted in bytes: "abc" with its terminator takes 8.
        uint32_t capacity;
        Status status;
        std::optional<StoredValue> stored;
        bool shielded = false;
    };
    // A used count of 0xFFFFFFFF does no harm when the capacity is 8, but with a capacity of 0 the
    // record is refused. A null text is stored as empty even though the record claims 3 and 8.
    std::vector<Case> cases = {
        {"a terminated text", "a\0b\0c\0\0\0"s, 3, 8, 0, WideValue(u"abc")},
        {"used count all bits, capacity 8", "a\0b\0c\0\0\0"s, ALL_BITS, 8, 0, WideValue(u"abc")},
        {"used count all bits, capacity 0", "a\0b\0c\0\0\0"s, ALL_BITS, 0, ERR_BAD_PARAMETER,
         std::nullopt},
        {"used count 0", "a\0"s, 0, 2, 0, WideValue(u"")},
        {"null text", std::nullopt, 3, 8, 0, WideValue(u"")},
        {"unterminated, its capacity", "a\0b\0"s, 2, 4, ERR_ACCESS_DENIED, std::nullopt, true},
    };
    if (family_ == Family::NineX) {
        // Replaces the last row, so the unterminated case has to stay at the end of the table. On
        // this family the conversion is bounded by the capacity of 4 bytes and stores "ab", with
        // no need for the shield.
        cases.back() = {"unterminated, its capacity", "a\0b\0"s, 2, 4, 0, WideValue(u"ab")};
    }
    for (const Case& c : cases) {
        RunCase(c.what, [&] {
            RegDeleteValueA(src_, "V");
            std::optional<PageEndBytes> text;
            if (c.text) {
                text.emplace(*c.text);
            }
            TextRecord record{text ? text->data() : nullptr, c.usedCount, c.capacity};
            if (c.shielded) {
                ShieldHives(*interposer_);
            }
            // The size argument is 0 and the text is still stored whole, because for id 56 the
            // extent comes from the record.
            EXPECT_EQ(registry_.SetValue(nullptr, "V", 56, &record, 0), c.status);
            if (c.shielded) {
                UnshieldHives(*interposer_);
            }
            EXPECT_EQ(ReadStored(src_, "V"), c.stored) << Describe(ReadStored(src_, "V"));
        });
    }
    // No record at all counts as an empty text, not as an error, and the size of 0xFFFFFFFF is not
    // looked at.
    RunCase("null data", [&] {
        EXPECT_EQ(registry_.SetValue(nullptr, "V", 56, nullptr, ALL_BITS), 0);
        EXPECT_EQ(ReadStored(src_, "V"), WideValue(u""));
    });
    RunCase("another host object", [&] {
        // The case before left an empty text in "V", so without this delete the check that nothing
        // was stored would fail.
        RegDeleteValueA(src_, "V");
        tessel::Object sample = host_.CreateSample();
        // The address of the variable is passed, so the object pointer stands where a record has
        // its first word. Id 57 differs: it takes the object pointer itself.
        EXPECT_EQ(registry_.SetValue(nullptr, "V", 56, &sample, 0), ERR_TYPE_MISMATCH);
        EXPECT_FALSE(HasValue(src_, "V"));
        host_.CloseObject(sample);
    });
    RunCase("a string object", [&] {
        tessel::Object string = host_.CreateString(u"str");
        EXPECT_EQ(registry_.SetValue(nullptr, "V", 56, &string, ALL_BITS), 0);
        EXPECT_EQ(TextValue(src_, "V"), "str");
        host_.CloseObject(string);
    });
}

TEST_P(WriteInputTest, SerializedAndBufferObjects) {
    GuardedBuffer notAnObject(64);
    // The pointer is kept after the object is closed. The write is expected to recognise that it
    // no longer names a live object and refuse it.
    tessel::Object closed = host_.CreateSample();
    host_.CloseObject(closed);
    struct Case {
        const char* what;
        const void* data;
        Status status;
    };
    // Null stands for an object without data and stores an empty binary value. The two pointers
    // that are not live objects are refused, and nothing is stored.
    for (const Case& c :
         {Case{"null", nullptr, 0}, Case{"caller bytes", notAnObject.data(), ERR_BAD_PARAMETER},
          Case{"a closed sample", closed, ERR_BAD_PARAMETER}}) {
        RunCase(std::string("id 57, ") + c.what, [&] {
            RegDeleteValueA(src_, "V");
            EXPECT_EQ(registry_.SetValue(nullptr, "V", 57, c.data, ALL_BITS), c.status);
            EXPECT_EQ(ReadStored(src_, "V"),
                      Failed(c.status) ? std::nullopt : std::optional(Binary("")));
        });
    }
    // A string is a live host object but not one that can be serialized, so it gets another status
    // than a pointer that is no object at all.
    RunCase("id 57, a string object", [&] {
        RegDeleteValueA(src_, "V");
        tessel::Object string = host_.CreateString(u"str");
        EXPECT_EQ(registry_.SetValue(nullptr, "V", 57, string, 0), ERR_NOT_IMPLEMENTED);
        EXPECT_FALSE(HasValue(src_, "V"));
        host_.CloseObject(string);
    });
    // Checked after all the id 57 cases, so a write into the caller's bytes by one of them is
    // found here.
    EXPECT_EQ(notAnObject.Extent(), 0u);
    EXPECT_TRUE(notAnObject.GuardsIntact());

    // Exactly three readable bytes, so a buffer case that reads a fourth one faults instead of
    // passing by luck.
    PageEndBytes bytes("\x01\x02\x03"s);
    auto* data = static_cast<uint8_t*>(bytes.data());
    struct BufferCase {
        const char* what;
        ScratchBuffer buffer;
        bool null;
        Status status;
        std::optional<StoredValue> stored;
    };
    // The fields after the operations are storage, used size, capacity and a null pointer. A used
    // size of 3 with a capacity of 3 is stored; 4 over 3 and 0xFFFFFFFF over 3 are refused, and so
    // is a used size of 1 without storage. A null object stores an empty value, as for id 57.
    const BufferCase bufferCases[] = {
        {"null", {}, true, 0, Binary("")},
        {"its storage exactly",
         {&scratchBufferOps, data, 3, 3, nullptr},
         false,
         0,
         Binary("\x01\x02\x03")},
        {"used size above its capacity",
         {&scratchBufferOps, data, 4, 3, nullptr},
         false,
         ERR_BAD_PARAMETER,
         std::nullopt},
        {"used size all bits",
         {&scratchBufferOps, data, ALL_BITS, 3, nullptr},
         false,
         ERR_BAD_PARAMETER,
         std::nullopt},
        {"used size without storage",
         {&scratchBufferOps, nullptr, 1, 0, nullptr},
         false,
         ERR_BAD_PARAMETER,
         std::nullopt},
    };
    for (const BufferCase& c : bufferCases) {
        RunCase(std::string("id 58, ") + c.what, [&] {
            RegDeleteValueA(src_, "V");
            // A copy is passed, so the row in the table keeps its fields whatever the call does.
            ScratchBuffer buffer = c.buffer;
            EXPECT_EQ(registry_.SetValue(nullptr, "V", 58, c.null ? nullptr : &buffer, ALL_BITS),
                      c.status);
            EXPECT_EQ(ReadStored(src_, "V"), c.stored) << Describe(ReadStored(src_, "V"));
        });
    }
}

TEST_P(WriteInputTest, SetValueByIndex) {
    const uint32_t count = ValueCount(src_);
    const uint32_t value = 3;
    struct Case {
        const char* what;
        uint32_t index;
        // Any nonzero value creates: the table uses both 1 and 0xFFFFFFFF.
        uint32_t create;
        const void* data;
        uint32_t size;
        Status status;
        uint32_t values;  // the root's values afterwards
    };
    // The rows build on each other and must keep their order. From a count of 1, the two
    // successful creates bring it to 2 and then 3, and each later row must leave it at 3. Creating
    // at index 0xFFFFFFFF still adds a single value, while the same index without the flag is out
    // of range.
    const Case cases[] = {
        {"index of the count", count, 0, &value, 4, ERR_INDEX_OUT_OF_RANGE, count},
        {"index all bits", ALL_BITS, 0, &value, 4, ERR_INDEX_OUT_OF_RANGE, count},
        {"index all bits, create", ALL_BITS, 1, &value, 4, 0, count + 1},
        {"create flag all bits", count + 1, ALL_BITS, &value, 4, 0, count + 2},
        {"create, size one short", count + 2, 1, &value, 3, ERR_BAD_PARAMETER, count + 2},
        {"create, null data", count + 2, 1, nullptr, 4, ERR_BAD_PARAMETER, count + 2},
        {"rewrite, size one short", 0, 0, &value, 3, ERR_BAD_PARAMETER, count + 2},
        {"rewrite, null data", 0, 0, nullptr, ALL_BITS, ERR_BAD_PARAMETER, count + 2},
    };
    for (const Case& c : cases) {
        RunCase(c.what, [&] {
            EXPECT_EQ(registry_.SetValueByIndex(nullptr, c.index, 4, c.data, c.size, c.create),
                      c.status);
            EXPECT_EQ(ValueCount(src_), c.values);
        });
    }
    EXPECT_EQ(TextValue(src_, "Inner"), "root") << "no failed rewrite changed it";
    RunCase("rewrite, wide text of size 1", [&] {
        // One readable byte with a size of 1 holds no whole character, so the text is stored as
        // empty. Reading a full two-byte character here would fault.
        PageEndBytes text("r"s);
        // Gives the name of the value at index 0, so that the rewrite can be read back by name.
        // The assertion below guards the access to the first entry.
        const std::vector<std::string> names = ValueNames(src_);
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(registry_.SetValueByIndex(nullptr, 0, 10, text.data(), 1, 0), 0);
        EXPECT_EQ(ReadStored(src_, names[0]), WideValue(u""));
    });
}

// Supplies the families as parameters and names each run after its family; without it none of
// these tests would run.
INSTANTIATE_TEST_SUITE_P(Families, WriteInputTest, AllFamilies(), FamilyName);

}  // namespace
}  // namespace win32_reg::test

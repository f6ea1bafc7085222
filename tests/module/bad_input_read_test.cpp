// GetValue and GetValueByIndex given null out-parameters and targets, capacities of 0, 1, one
// short of the need and 0xFFFFFFFF, refused and over-long names, and bad targets for the
// object paths (56, 57, 58), on the NT family, the 9x family and in a WOW64 process. Caller
// buffers carry guard bytes of their own.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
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

// Shares its number with the UNTOUCHED marker. Sweep does not compare the reported type with it:
// it swaps it for the id the row asked for, so a row that uses it expects the type argument back
// as it went in.
constexpr uint32_t REPORTED_UNCHANGED = UNTOUCHED;  // the type argument keeps the request

// The length is given because the constructor would otherwise stop at the first zero. Five letters
// and the terminator make 6 bytes, the size the id 9 rows expect.
const std::string HELLO("hello\0", 6);
// Two bytes for each character, low byte first, terminator included: (5 + 1) * 2 = 12, the size
// the wide reads expect.
const std::string WIDE_HELLO("h\0e\0l\0l\0o\0\0\0", 12);

// One GetValue call into a 64-byte guarded buffer (or none).
struct ReadCase {
    const char* what;
    const char* name;
    std::optional<uint32_t> type;  // the requested id; unset: a null type argument
    bool target;
    // Handed to GetValue as it stands, whatever the real buffer holds. The buffer is 64 bytes in
    // each row, so a capacity of 0xFFFFFFFF claims far more than is there and the guard bytes show
    // whether the read believed it.
    uint32_t capacity;
    Status status;
    std::optional<uint32_t> size;  // unset: no size out-parameter
    uint32_t reported;             // REPORTED_UNCHANGED: the request stays
    // Set: the buffer holds these bytes and the sentinel after them; unset: at most the
    // capacity was written.
    std::optional<std::string> written;
    // When this status replaces the common one, the row's size and written columns no longer
    // apply. Sweep then falls back on looser checks: the size is cleared on failure and the bytes
    // written stay within the capacity.
    std::optional<Status> nineX;  // the 9x family's status, where it differs
};

// Runs each test once per registry family. SetUp gives the root key one value of each shape the
// tables name, and Sweep plays a table of raw reads against them.
class ReadInputTest : public BadInputTest, public ::testing::WithParamInterface<Family> {
  protected:
    ReadInputTest() : BadInputTest(GetParam()) {}

    void SetUp() override {
        BadInputTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so control comes back
        // here. Without this test the values below would be written through a key that may not
        // have been opened.
        if (HasFatalFailure()) {
            return;
        }
        SetText(src_, "Text", "hello");
        SetText(src_, "Empty", "");
        // Stored as the bytes 07 00 00 00, which the raw reads of "Number" expect to find in the
        // buffer.
        const DWORD seven = 7;
        ASSERT_EQ(
            RegSetValueExA(src_, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4),
            ERROR_SUCCESS);
        // Null data with a size of 0 makes a value that exists but holds no bytes. The object
        // reads need it to tell empty data from a missing value.
        ASSERT_EQ(RegSetValueExA(src_, "EmptyBin", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
        // A sample with the payload 1, 2, 3 in its serialized form. SerializedTargets reads it
        // back into a sample and looks for exactly these three bytes.
        const Bytes form = SerializedSample(host_, {1, 2, 3});
        ASSERT_EQ(RegSetValueExA(src_, "Serialized", 0, REG_BINARY, form.data(),
                                 static_cast<DWORD>(form.size())),
                  ERROR_SUCCESS);
    }

    // Makes one GetValue call per row and compares status, size, reported type and buffer. Buffer,
    // size and type are fresh in each row, so a stale result from the row before cannot pass for a
    // new one.
    void Sweep(const std::vector<ReadCase>& cases) {
        for (const ReadCase& c : cases) {
            RunCase(c.what, [&] {
                GuardedBuffer buffer(64);
                uint32_t size = UNTOUCHED;
                // A row without a type passes a null pointer, so this 0 never reaches the call. It
                // only gives the variable a defined value.
                uint32_t type = c.type.value_or(0);
                const Status status = registry_.GetValue(
                    c.size ? &size : nullptr, nullptr, c.name, c.type ? &type : nullptr,
                    c.target ? buffer.data() : nullptr, c.capacity);
                const Status expected = family_ == Family::NineX && c.nineX ? *c.nineX : c.status;
                EXPECT_EQ(status, expected);
                // The size column was written for the common status, so it is compared only when
                // that status is the one expected here.
                if (c.size && expected == c.status) {
                    EXPECT_EQ(size, *c.size);
                } else if (c.size && Failed(status) && status != ERR_BUFFER_TOO_SMALL) {
                    // A refused read must clear the size. ERR_BUFFER_TOO_SMALL is left out because
                    // the size may then tell the caller how much room is needed.
                    EXPECT_EQ(size, 0u);
                }
                if (c.type) {
                    EXPECT_EQ(type, c.reported == REPORTED_UNCHANGED ? *c.type : c.reported);
                }
                // An empty expected string is a strict check too: the buffer must still be all
                // sentinel. Only an unset column allows partial writes.
                if (c.written && expected == c.status) {
                    EXPECT_TRUE(buffer.Holds(*c.written))
                        << std::string(buffer.data(), buffer.Extent());
                } else {
                    // The capacity can be larger than the block, so the bound is the smaller of
                    // the two: 5 for a capacity of 5, but 64 for 0xFFFFFFFF. The template argument
                    // is needed because the operands differ in type.
                    EXPECT_LE(buffer.Extent(), std::min<size_t>(c.capacity, 64));
                }
                EXPECT_TRUE(buffer.GuardsIntact());
            });
        }
    }
};

// "Text" needs 6 bytes as id 9, so 5 is one short and 6 just fits. A null target with capacity 0
// is a size query and succeeds, while a real target with capacity 0 is too small; both report 6. A
// null name is refused for id 4 or a null type, yet with id 9 it is looked up as the default value
// and not found.
TEST_P(ReadInputTest, RawReads) {
    // The s suffix keeps the zeros in "\x07\0\0\0"s, four bytes in all; a plain literal would end
    // after the first. Rows that fail with some room leave the written column unset, since only
    // the limit on writing is fixed there.
    Sweep({
        {"size query", "Text", 9u, false, 0, 0, 6u, 9, ""},
        {"size query, no size out", "Text", 9u, false, 0, 0, std::nullopt, 9, ""},
        {"null type argument", "Number", std::nullopt, true, 64, 0, 4u, 0, "\x07\0\0\0"s},
        {"capacity 0", "Text", 9u, true, 0, ERR_BUFFER_TOO_SMALL, 6u, 9, ""},
        {"capacity 1", "Text", 9u, true, 1, ERR_BUFFER_TOO_SMALL, 6u, 9, std::nullopt},
        {"one short", "Text", 9u, true, 5, ERR_BUFFER_TOO_SMALL, 6u, 9, std::nullopt},
        {"the need", "Text", 9u, true, 6, 0, 6u, 9, HELLO},
        {"capacity all bits", "Text", 9u, true, ALL_BITS, 0, 6u, 9, HELLO},
        {"empty text, capacity 0", "Empty", 9u, true, 0, ERR_BUFFER_TOO_SMALL, 1u, 9, ""},
        {"empty text, capacity 1", "Empty", 9u, true, 1, 0, 1u, 9, std::string(1, '\0')},
        {"number, one short", "Number", 4u, true, 3, ERR_BUFFER_TOO_SMALL, 4u, 4, std::nullopt},
        {"number, capacity all bits", "Number", 4u, true, ALL_BITS, 0, 4u, 4, "\x07\0\0\0"s},
        {"requested id all bits", "Number", ALL_BITS, true, 64, 0, 4u, 4, "\x07\0\0\0"s},
        {"null name, id 4", nullptr, 4u, true, 64, ERR_BAD_PARAMETER, 0u, REPORTED_UNCHANGED, ""},
        {"empty name, id 48", "", 48u, true, 64, ERR_BAD_PARAMETER, 0u, REPORTED_UNCHANGED, ""},
        {"null name and type", nullptr, std::nullopt, true, 64, ERR_BAD_PARAMETER, 0u, 0, ""},
        {"null name, id 9: no default value", nullptr, 9u, true, 64, ERR_KEY_NOT_FOUND, 0u,
         REPORTED_UNCHANGED, ""},
        {"missing value", "Missing", 9u, true, 64, ERR_KEY_NOT_FOUND, 0u, REPORTED_UNCHANGED, ""},
    });
}

// The same value as in the raw reads, now counted in two-byte characters. A capacity of 10 holds
// the five letters but not the terminator, so it fails just as 11 does, and 12 is the first that
// fits. The empty text still needs 2 bytes. A number is not converted to text: asking for it as id
// 10 is a type mismatch.
TEST_P(ReadInputTest, WideTextReads) {
    Sweep({
        {"size query", "Text", 10u, false, 0, 0, 12u, 10, ""},
        {"size query, no size out", "Text", 10u, false, 0, 0, std::nullopt, 10, ""},
        {"capacity 0", "Text", 10u, true, 0, ERR_BUFFER_TOO_SMALL, 12u, 10, ""},
        {"capacity 1", "Text", 10u, true, 1, ERR_BUFFER_TOO_SMALL, 12u, 10, std::nullopt},
        {"one short", "Text", 10u, true, 11, ERR_BUFFER_TOO_SMALL, 12u, 10, std::nullopt},
        {"one character short", "Text", 10u, true, 10, ERR_BUFFER_TOO_SMALL, 12u, 10, std::nullopt},
        {"the need", "Text", 10u, true, 12, 0, 12u, 10, WIDE_HELLO},
        // Wine's RegQueryValueExW refuses a buffer size of 0xFFFFFFFF with 122
        // (ERROR_INSUFFICIENT_BUFFER); on the 9x family the ANSI buffer for it cannot be had.
        {"capacity all bits", "Text", 10u, true, ALL_BITS, ERR_UNEXPECTED, 0u, REPORTED_UNCHANGED,
         "", ERR_NO_MEMORY},
        {"empty text, capacity 1", "Empty", 10u, true, 1, ERR_BUFFER_TOO_SMALL, 2u, 10, ""},
        {"empty text, capacity 2", "Empty", 10u, true, 2, 0, 2u, 10, std::string(2, '\0')},
        {"null name", nullptr, 10u, true, 64, ERR_BAD_PARAMETER, 0u, REPORTED_UNCHANGED, ""},
        {"a number", "Number", 10u, true, 64, ERR_TYPE_MISMATCH, 0u, REPORTED_UNCHANGED,
         std::nullopt},
    });
}

TEST_P(ReadInputTest, OverLongNames) {
    for (size_t length : LONG_NAME_LENGTHS) {
        const std::string name = LongName(length);
        // Covers plain bytes, both text forms and two object forms, so the name is refused on each
        // of these paths before a target is touched.
        for (uint32_t type : {9u, 10u, 56u, 57u, 48u}) {
            RunCase(std::to_string(length) + " characters as id " + std::to_string(type), [&] {
                GuardedBuffer buffer(64);
                uint32_t size = UNTOUCHED;
                uint32_t reported = type;
                tessel::Object sample = host_.CreateSample();
                TextRecord record{nullptr, UNTOUCHED, UNTOUCHED};
                // Each id needs a target of its own shape: a host object for 57, a record for 56,
                // plain bytes otherwise. The record's null text means a read that got past the
                // name would have nowhere to write.
                void* target = type == 57   ? static_cast<void*>(sample)
                               : type == 56 ? static_cast<void*>(&record)
                                            : buffer.data();
                const Status status = registry_.GetValue(&size, nullptr, name.c_str(), &reported,
                                                         target, buffer.size());
                EXPECT_TRUE(Failed(status)) << status;
                // Only lengths above 32767 have a fixed status. Shorter ones must fail too, but
                // with which status is left open.
                if (length > 32767) {
                    EXPECT_EQ(status, ERR_BAD_PARAMETER) << "longer than any registry name";
                }
                EXPECT_EQ(size, 0u);
                EXPECT_EQ(reported, type);
                EXPECT_EQ(buffer.Extent(), 0u);
                EXPECT_TRUE(buffer.GuardsIntact());
                // The sample is created for each id, also where it is not the target, so it is
                // closed here on each pass.
                host_.CloseObject(sample);
            });
        }
    }
}

TEST_P(ReadInputTest, TextRecordAndStringTargets) {
    // A target of id 56 that is no record at all: the size alone.
    RunCase("null target", [&] {
        // A request for id 56 is answered with id 10 in the type argument and the size of the wide
        // text, 12 bytes for "hello".
        uint32_t size = UNTOUCHED;
        uint32_t type = 56;
        EXPECT_EQ(registry_.GetValue(&size, nullptr, "Text", &type, nullptr, 0), 0);
        EXPECT_EQ(size, family_ == Family::NineX ? 12u : 12u);
        EXPECT_EQ(type, 10u);
    });
    RunCase("null first word", [&] {
        // With no text block in the record the call is a size query. The marker values in the
        // other two fields must survive, and the capacity argument of 0xFFFFFFFF does not turn the
        // call into a write.
        TextRecord record{nullptr, UNTOUCHED, UNTOUCHED};
        uint32_t size = UNTOUCHED;
        uint32_t type = 56;
        EXPECT_EQ(registry_.GetValue(&size, nullptr, "Text", &type, &record, ALL_BITS), 0);
        EXPECT_EQ(size, 12u);
        EXPECT_EQ(record.text, nullptr);
        EXPECT_EQ(record.usedCount, UNTOUCHED);
        EXPECT_EQ(record.capacity, UNTOUCHED);
    });
    // A record that claims more room than its block has: the read takes the size it asked
    // for, never the claimed capacity.
    RunCase("capacity all bits over a 64-byte block", [&] {
        GuardedBuffer buffer(64);
        // The capacity argument of the call is 0 and the read still succeeds, so the room is taken
        // from the record. Because the claim already covers 12 bytes the block is not replaced,
        // which matters here: it is not a block of the host's heap.
        TextRecord record{buffer.data(), UNTOUCHED, ALL_BITS};
        uint32_t size = UNTOUCHED;
        uint32_t type = 56;
        EXPECT_EQ(registry_.GetValue(&size, nullptr, "Text", &type, &record, 0), 0);
        EXPECT_EQ(size, 12u);
        EXPECT_EQ(record.usedCount, 12u);
        EXPECT_EQ(record.capacity, ALL_BITS);
        EXPECT_TRUE(buffer.Holds(WIDE_HELLO));
        EXPECT_TRUE(buffer.GuardsIntact());
    });
    // A one-byte block of the root object's heap is grown to the size.
    RunCase("capacity 1", [&] {
        // This block has to come from the root object's heap, because the read replaces it when 12
        // bytes do not fit into 1. A pointer from elsewhere could not be grown that way.
        void* block = nullptr;
        ASSERT_EQ(host_.heap().Alloc(host_.root(), &block, 1), 0);
        TextRecord record{block, UNTOUCHED, 1};
        uint32_t type = 56;
        EXPECT_EQ(registry_.GetValue(nullptr, nullptr, "Text", &type, &record, 0), 0);
        EXPECT_EQ(record.usedCount, 12u);
        EXPECT_EQ(record.capacity, 12u);
        EXPECT_EQ(std::memcmp(record.text, WIDE_HELLO.data(), 12), 0);
        // The text pointer may have moved while the block grew, so the record's pointer is freed
        // and not the first one. The caller still owns the block after the read.
        EXPECT_EQ(host_.heap().Free(host_.root(), record.text), 0);
    });
    RunCase("first word another host object", [&] {
        tessel::Object sample = host_.CreateSample();
        // The first word of a record may be a text block or a host object. A sample is an object
        // but not a string, so the read is refused, and the type and used count keep what they
        // held.
        TextRecord record{sample, UNTOUCHED, UNTOUCHED};
        uint32_t size = UNTOUCHED;
        uint32_t type = 56;
        EXPECT_EQ(registry_.GetValue(&size, nullptr, "Text", &type, &record, 0), ERR_TYPE_MISMATCH);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(type, 56u);
        EXPECT_EQ(record.usedCount, UNTOUCHED);
        host_.CloseObject(sample);
    });
    // The string must keep its old text, which shows that the value's type is checked before the
    // object is changed.
    RunCase("a number into a string object", [&] {
        tessel::Object string = host_.CreateString(u"kept");
        TextRecord record{string, UNTOUCHED, UNTOUCHED};
        uint32_t type = 56;
        EXPECT_EQ(registry_.GetValue(nullptr, nullptr, "Number", &type, &record, 0),
                  ERR_TYPE_MISMATCH);
        EXPECT_EQ(host_.StringText(string), u"kept");
        host_.CloseObject(string);
    });
}

TEST_P(ReadInputTest, SerializedTargets) {
    // Shared by all the cases, so a stray write made in one of them still shows in the checks of
    // those that follow.
    GuardedBuffer notAnObject(64);
    struct Case {
        const char* what;
        const char* name;
        int target;  // 0 null, 1 a sample, 2 no object, 3 a string object
        Status status;
    };
    const Case cases[] = {
        {"null target", "Serialized", 0, ERR_BAD_PARAMETER},
        {"null target, empty data", "EmptyBin", 0, ERR_BAD_PARAMETER},
        {"no object", "Serialized", 2, ERR_BAD_PARAMETER},
        {"no object, empty data", "EmptyBin", 2, ERR_BAD_PARAMETER},
        {"a string object", "Serialized", 3, ERR_NOT_IMPLEMENTED},
        // Only an object the root serializes is reset: a string object is refused and keeps
        // its text.
        {"a string object, empty data", "EmptyBin", 3, ERR_BAD_PARAMETER},
        {"a sample from text", "Text", 1, ERR_BAD_PARAMETER},
        {"a sample", "Serialized", 1, 0},
        {"a sample, empty data", "EmptyBin", 1, 0},
    };
    for (const Case& c : cases) {
        RunCase(c.what, [&] {
            // The payload 9, 9 differs from both outcomes of a good read, so an untouched sample,
            // a loaded one (1, 2, 3) and a reset one (no bytes) can be told apart.
            tessel::Object sample = host_.CreateSample(HostBytes({9, 9}));
            tessel::Object string = host_.CreateString(u"kept");
            // The order must match the numbers in the target column, which index this array.
            void* targets[] = {nullptr, sample, notAnObject.data(), string};
            uint32_t size = UNTOUCHED;
            uint32_t type = 57;
            const Status status =
                registry_.GetValue(&size, nullptr, c.name, &type, targets[c.target], ALL_BITS);
            EXPECT_EQ(status, c.status);
            if (Failed(status)) {
                EXPECT_EQ(size, 0u);
            }
            // The sample is checked even when it was not the target. Only a successful read into
            // it may replace the payload, and in this table each other target is refused.
            if (Failed(status) || c.target != 1) {
                EXPECT_EQ(BytesOf(host_.SamplePayload(sample)), (Bytes{9, 9}));
            } else {
                EXPECT_EQ(BytesOf(host_.SamplePayload(sample)),
                          std::string(c.name) == "EmptyBin" ? Bytes{} : (Bytes{1, 2, 3}));
            }
            EXPECT_EQ(notAnObject.Extent(), 0u);
            EXPECT_TRUE(notAnObject.GuardsIntact());
            EXPECT_EQ(host_.StringText(string), u"kept");
            host_.CloseObject(sample);
            host_.CloseObject(string);
        });
    }
}

TEST_P(ReadInputTest, BufferObjectTargets) {
    RunCase("null target", [&] {
        uint32_t size = UNTOUCHED;
        uint32_t type = 58;
        EXPECT_EQ(registry_.GetValue(&size, nullptr, "Text", &type, nullptr, 0), ERR_BAD_PARAMETER);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(type, 58u);
    });
    RunCase("a buffer without storage, no size out", [&] {
        // The object starts without storage, so the read has to make it grow before the text can
        // be stored. The null size argument must not get in the way of that.
        tessel::BufferObject buffer(registry_.get());
        uint32_t type = 58;
        EXPECT_EQ(registry_.GetValue(nullptr, nullptr, "Text", &type, buffer.get(), 0), 0);
        EXPECT_EQ(BytesOf(buffer.bytes()), AnsiBytes("hello"));
    });
    // A buffer object whose capacity claims more than its storage: the registry is told the
    // claim and writes only what the value needs.
    RunCase("capacity all bits over a 64-byte block", [&] {
        GuardedBuffer storage(64);
        // Built by hand to lie about its room: 64 bytes of storage, a used size of 0 and a
        // capacity of 0xFFFFFFFF. The call's own capacity is 0, so the read can only go by the
        // object's fields.
        ScratchBuffer buffer{&scratchBufferOps, reinterpret_cast<uint8_t*>(storage.data()), 0,
                             ALL_BITS, nullptr};
        uint32_t size = UNTOUCHED;
        uint32_t type = 58;
        EXPECT_EQ(registry_.GetValue(&size, nullptr, "Text", &type, &buffer, 0), 0);
        EXPECT_EQ(size, 6u);
        EXPECT_EQ(buffer.size, 6u);
        EXPECT_TRUE(storage.Holds(HELLO));
        EXPECT_TRUE(storage.GuardsIntact());
    });
}

TEST_P(ReadInputTest, RefusedTypeAndByIndex) {
    // The value exists and the buffer is large enough, so the id alone causes the refusal. Size,
    // type and buffer follow the same rules as in any other failed read.
    RunCase("id 55", [&] {
        uint32_t size = UNTOUCHED;
        uint32_t type = 55;
        GuardedBuffer buffer(64);
        EXPECT_EQ(registry_.GetValue(&size, nullptr, "Text", &type, buffer.data(), 64),
                  ERR_NOT_IMPLEMENTED);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(type, 55u);
        EXPECT_EQ(buffer.Extent(), 0u);
    });
    // Six here: "Inner" from the base fixture and the five values of SetUp.
    const uint32_t count = ValueCount(src_);
    // The first index past the values and 10 both count as a missing value; 11 and above are out
    // of range. With six values the list covers 6, 10, 11 and 0xFFFFFFFF, so both sides of that
    // limit are met.
    for (uint32_t index : {count, 10u, 11u, ALL_BITS}) {
        RunCase("index " + std::to_string(index), [&] {
            uint32_t size = UNTOUCHED;
            uint32_t type = 9;
            GuardedBuffer buffer(64);
            EXPECT_EQ(registry_.GetValueByIndex(&size, nullptr, index, &type, buffer.data(), 64),
                      index > 10 ? ERR_INDEX_OUT_OF_RANGE : ERR_KEY_NOT_FOUND);
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(type, 9u);
            EXPECT_EQ(buffer.Extent(), 0u);
        });
    }
    // A name longer than the 260 characters the by-index read holds.
    SetText(foreign_, LongName(300), "long");
    // Index 0 of this key is "Inner" and index 1 the value just added. The status is the one for a
    // small buffer, but the size is 0 and not a needed size, because it is the name that does not
    // fit and not the data.
    RunCase("a name of 300 characters", [&] {
        uint32_t size = UNTOUCHED;
        uint32_t type = 9;
        EXPECT_EQ(registry_.GetValueByIndex(&size, foreign_, 1, &type, nullptr, 0),
                  ERR_BUFFER_TOO_SMALL);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(type, 9u);
    });
    // All the out-parameters are optional at once. Without a target the capacity has no meaning,
    // so 0xFFFFFFFF is accepted.
    RunCase("by index, no size out, no type, no target", [&] {
        EXPECT_EQ(registry_.GetValueByIndex(nullptr, foreign_, 0, nullptr, nullptr, ALL_BITS), 0);
    });
    // "sub" and its terminator need 4 bytes, so 3 is one short and 4 just fits. The size is 4
    // either way, which lets a caller retry after a failure.
    for (uint32_t capacity : {0u, 1u, 3u, 4u, ALL_BITS}) {
        RunCase("by index, capacity " + std::to_string(capacity), [&] {
            GuardedBuffer buffer(64);
            uint32_t size = UNTOUCHED;
            const Status status =
                registry_.GetValueByIndex(&size, foreign_, 0, nullptr, buffer.data(), capacity);
            EXPECT_EQ(status, capacity >= 4 ? 0 : ERR_BUFFER_TOO_SMALL) << "Inner: \"sub\"";
            EXPECT_EQ(size, 4u);
            if (capacity >= 4) {
                EXPECT_TRUE(buffer.Holds(std::string("sub\0", 4)));
            }
            EXPECT_LE(buffer.Extent(), std::min<size_t>(capacity, 64));
            EXPECT_TRUE(buffer.GuardsIntact());
        });
    }
}

// Supplies the families as parameters and names each run after its family. Without it none of the
// TEST_P bodies above would run.
INSTANTIATE_TEST_SUITE_P(Families, ReadInputTest, AllFamilies(), FamilyName);

}  // namespace
}  // namespace win32_reg::test

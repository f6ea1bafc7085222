// Every host type written through the module, checked in the registry directly and with
// Wine's reg tool, then read back through each read path that applies to what was stored.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/host/system.h"
#include "frame/status.h"
#include "registry/interface.h"
#include "support/read_values.h"
#include "support/reg_tool.h"
#include "support/value_fixture.h"
#include "tessel/client/buffer_object.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::BufferObject;
using tessel::RegistryObject;
using tessel::Status;

// A write of caller bytes: type id, data, and what the registry must then hold.
struct WriteCase {
    const char* name;
    uint32_t typeId;
    Bytes data;
    StoredValue stored;
};

std::vector<WriteCase> WriteCases() {
    const uint64_t wide64 = 0x0000000100000002ull;
    return {
        {"u8", 2, {0xFF}, DwordValue(0xFF)},
        {"s8", 7, {0xFF}, DwordValue(0xFFFFFFFF)},
        {"u16", 3, {0x00, 0x80}, DwordValue(0x8000)},
        {"s16", 17, {0x00, 0x80}, DwordValue(0xFFFF8000)},
        {"u32", 4, DwordValue(0x12345678).bytes, DwordValue(0x12345678)},
        {"u64", 12, BytesOf(&wide64, 8), DwordValue(2)},
        {"bool1", 6, {7}, DwordValue(1)},
        {"bool4", 6, DwordValue(7).bytes, DwordValue(7)},
        {"raw8", 5, Pattern(8), BinaryValue(Pattern(8))},
        {"raw24", 51, Pattern(24), BinaryValue(Pattern(24))},
        {"bytes", 48, Pattern(300), BinaryValue(Pattern(300))},
        {"ansi", 9, AnsiBytes("abc"), WideValue(u"abc")},
        {"wide", 10, WideBytes(u"wide text"), WideValue(u"wide text")},
    };
}

class ValueRoundTripTest : public WritingValueTest<> {
  protected:
    // A read into a sentinel-filled caller buffer of exactly the stored size and two guard
    // bytes after it.
    void ExpectCallerRead(const std::string& name, uint32_t requested, const Bytes& expected,
                          uint32_t reported) {
        const Read read =
            ReadInto(registry_, name.c_str(), requested, static_cast<uint32_t>(expected.size()), 2);
        ASSERT_EQ(read.status, 0);
        EXPECT_EQ(read.size, expected.size());
        EXPECT_EQ(read.type, reported);
        EXPECT_EQ(read.Head(expected.size()), expected);
        EXPECT_TRUE(read.UntouchedFrom(expected.size()));
    }

    // A raw read (requested id 48).
    void ExpectRawRead(const std::string& name, const Bytes& expected, uint32_t reported) {
        SCOPED_TRACE("raw read of " + name);
        ExpectCallerRead(name, value_type::Bytes, expected, reported);
    }

    // A read into a client buffer object that starts without storage.
    void ExpectBufferRead(const std::string& name, const Bytes& expected, uint32_t reported) {
        SCOPED_TRACE("buffer object read of " + name);
        BufferObject buffer(host_.root());
        const TargetRead read =
            ReadTarget(registry_, name.c_str(), value_type::Buffer, buffer.get());
        ASSERT_EQ(read.status, 0);
        EXPECT_EQ(read.size, expected.size());
        EXPECT_EQ(read.type, reported);
        EXPECT_EQ(BytesOf(buffer.bytes()), expected);
    }

    // The wide text read through the 10 path, into a TextRecord and into a string object.
    void ExpectTextReads(const std::string& name, std::u16string_view text) {
        SCOPED_TRACE("text reads of " + name);
        const Bytes expected = WideBytes(text);
        ExpectCallerRead(name, value_type::WideText, expected, value_type::WideText);
        if (HasFatalFailure()) {
            return;
        }

        // A record whose block is too small: the module grows it on the root object's heap.
        void* block = nullptr;
        ASSERT_EQ(tessel::SysMemAlloc(host_.root(), &block, 2), 0);
        TextRecord record{block, UNTOUCHED, 2};
        const TargetRead grown =
            ReadTarget(registry_, name.c_str(), value_type::StringObject, &record);
        EXPECT_EQ(grown.status, 0);
        EXPECT_EQ(grown.type, value_type::WideText);
        EXPECT_EQ(grown.size, expected.size());
        EXPECT_EQ(record.usedCount, expected.size());
        EXPECT_EQ(record.capacity, expected.size());
        EXPECT_EQ(BytesOf(record.text, record.capacity), expected);
        tessel::SysMemFree(host_.root(), record.text);

        tessel::Object string = host_.CreateString(u"before");
        ASSERT_NE(string, nullptr);
        TextRecord holder{string, UNTOUCHED, UNTOUCHED};
        const TargetRead imported =
            ReadTarget(registry_, name.c_str(), value_type::StringObject, &holder);
        EXPECT_EQ(imported.status, 0);
        EXPECT_EQ(imported.type, value_type::WideText);
        EXPECT_EQ(host_.StringText(string), text);
        tessel::SysCloseObject(string);
    }
};

TEST_F(ValueRoundTripTest, CallerBytesOfEveryKind) {
    for (const WriteCase& c : WriteCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(registry_.SetValue(nullptr, c.name, c.typeId, c.data.data(),
                                     static_cast<uint32_t>(c.data.size())),
                  0);
        EXPECT_EQ(Stored(c.name), c.stored);

        if (c.stored.type == REG_SZ) {
            // The ANSI form of the text, reported as ANSI text; then the wide forms.
            std::u16string text(reinterpret_cast<const char16_t*>(c.stored.bytes.data()),
                                c.stored.bytes.size() / 2 - 1);
            const Bytes ansi = AnsiBytes(std::string(text.begin(), text.end()));
            ExpectRawRead(c.name, ansi, value_type::AnsiText);
            ExpectBufferRead(c.name, ansi, value_type::AnsiText);
            ExpectTextReads(c.name, text);
        } else {
            const uint32_t reported =
                c.stored.type == REG_DWORD ? value_type::U32 : value_type::Bytes;
            ExpectRawRead(c.name, c.stored.bytes, reported);
            ExpectBufferRead(c.name, c.stored.bytes, reported);
        }
    }
}

TEST_F(ValueRoundTripTest, HostObjects) {
    // A string object written as type 56 is stored as wide text.
    tessel::Object string = host_.CreateString(u"from a string object");
    ASSERT_NE(string, nullptr);
    TextRecord holder{string, 0, 0};
    ASSERT_EQ(registry_.SetValue(nullptr, "string", value_type::StringObject, &holder, 0), 0);
    tessel::SysCloseObject(string);
    EXPECT_EQ(Stored("string"), WideValue(u"from a string object"));
    ExpectTextReads("string", u"from a string object");

    // A plain TextRecord: its used count is the characters without the terminator.
    std::u16string text = u"record";
    void* block = nullptr;
    ASSERT_EQ(tessel::SysMemAlloc(host_.root(), &block, 14), 0);
    std::memcpy(block, text.c_str(), 14);
    TextRecord record{block, 6, 14};
    ASSERT_EQ(registry_.SetValue(nullptr, "record", value_type::StringObject, &record, 0), 0);
    EXPECT_EQ(BytesOf(block, 14), WideBytes(u"record")) << "the caller's text is unchanged";
    tessel::SysMemFree(host_.root(), block);
    EXPECT_EQ(Stored("record"), WideValue(u"record"));
    ExpectTextReads("record", u"record");

    // A serialized sample: the stored bytes are its serialized form, which restores it whole
    // and reads back unchanged through the raw and buffer paths.
    const Bytes payload = Pattern(700);
    tessel::Object sample = Sample(payload);
    ASSERT_EQ(registry_.SetValue(nullptr, "sample", value_type::Serialized, sample, 0), 0);
    const std::optional<StoredValue> stored = Stored("sample");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->type, static_cast<DWORD>(REG_BINARY));
    ASSERT_EQ(stored->bytes.size(), 16 + payload.size());
    EXPECT_EQ(Bytes(stored->bytes.begin() + 16, stored->bytes.end()), payload);

    tessel::Object restored = host_.CreateSample();
    uint32_t size = UNTOUCHED;
    uint32_t type = value_type::Serialized;
    EXPECT_EQ(registry_.GetValue(&size, nullptr, "sample", &type, restored, 0), 0);
    EXPECT_EQ(size, stored->bytes.size());
    EXPECT_EQ(type, value_type::Bytes);
    EXPECT_EQ(PayloadOf(restored), payload);
    ExpectRawRead("sample", stored->bytes, value_type::Bytes);
    ExpectBufferRead("sample", stored->bytes, value_type::Bytes);
    tessel::SysCloseObject(restored);
    tessel::SysCloseObject(sample);

    // A client buffer object: its bytes in use are what is stored.
    BufferObject buffer(host_.root(), BufferObject::Kind::Inline256);
    uint8_t* data = buffer.EnsureSize(40);
    ASSERT_NE(data, nullptr);
    const Bytes pattern = Pattern(40);
    std::memcpy(data, pattern.data(), pattern.size());
    ASSERT_EQ(registry_.SetValue(nullptr, "buffer", value_type::Buffer, buffer.get(), 0), 0);
    EXPECT_EQ(Stored("buffer"), BinaryValue(pattern));
    ExpectRawRead("buffer", pattern, value_type::Bytes);
    ExpectBufferRead("buffer", pattern, value_type::Bytes);
}

TEST_F(ValueRoundTripTest, WineRegToolReadsWhatTheModuleWrote) {
    const uint32_t number = 0x0badf00d;
    ASSERT_EQ(registry_.SetValue(nullptr, "number", 4, &number, 4), 0);
    const char ansi[] = "ansi text";
    ASSERT_EQ(registry_.SetValue(nullptr, "ansi", value_type::AnsiText, ansi, sizeof(ansi)), 0);
    const std::u16string wide = u"wide \u00e9t\u00e9";
    ASSERT_EQ(registry_.SetValue(nullptr, "wide", value_type::WideText, wide.c_str(),
                                 static_cast<uint32_t>(wide.size() * 2 + 2)),
              0);
    const uint8_t raw[] = {0xde, 0xad, 0xbe, 0xef, 0x01};
    ASSERT_EQ(registry_.SetValue(nullptr, "raw", value_type::Bytes, raw, sizeof(raw)), 0);

    const RegToolResult query = RunRegTool("query \"HKCU\\" + scratch_.path() + "\"");
    ASSERT_EQ(query.exitCode, 0) << query.output;
    for (const char* expected : {"number    REG_DWORD    0xbadf00d", "ansi    REG_SZ    ansi text",
                                 "raw    REG_BINARY    DEADBEEF01"}) {
        EXPECT_NE(query.output.find(expected), std::string::npos) << expected << " in:\n"
                                                                  << query.output;
    }
    // The accented text passes through the console's code page; its plain start must be there.
    EXPECT_NE(query.output.find("wide    REG_SZ    wide "), std::string::npos) << query.output;
}

}  // namespace
}  // namespace win32_reg::test

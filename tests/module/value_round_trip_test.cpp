// Every host type written through the module, checked in the registry directly and with
// Wine's reg tool, then read back through each read path that applies to what was stored.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "frame/host/system.h"
#include "frame/status.h"
#include "registry/interface.h"
#include "support/module_fixture.h"
#include "support/reg_tool.h"
#include "tessel/client/buffer_object.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::BufferObject;
using tessel::RegistryObject;
using tessel::Status;
using Bytes = std::vector<uint8_t>;

struct Stored {
    LONG result = -1;
    DWORD type = 0xdeadbeef;
    Bytes bytes;
};

// The value as the registry holds it, read with the wide function.
Stored ReadStored(HKEY key, const std::string& name) {
    std::wstring wide(name.begin(), name.end());
    Stored stored;
    DWORD size = 0;
    stored.result = RegQueryValueExW(key, wide.c_str(), nullptr, &stored.type, nullptr, &size);
    if (stored.result != ERROR_SUCCESS) {
        return stored;
    }
    stored.bytes.assign(size, 0xAB);
    stored.result =
        RegQueryValueExW(key, wide.c_str(), nullptr, &stored.type, stored.bytes.data(), &size);
    stored.bytes.resize(size);
    return stored;
}

Bytes Dword(uint32_t value) {
    Bytes bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

Bytes Of(const void* data, size_t size) {
    const auto* first = static_cast<const uint8_t*>(data);
    return Bytes(first, first + size);
}

Bytes Wide(std::u16string_view text) {
    Bytes bytes = Of(text.data(), text.size() * 2);
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

Bytes Pattern(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    return bytes;
}

// A write of caller bytes: type id, data, and what the registry must then hold.
struct WriteCase {
    const char* name;
    uint32_t typeId;
    Bytes data;
    DWORD storedType;
    Bytes stored;
};

std::vector<WriteCase> WriteCases() {
    const uint64_t wide64 = 0x0000000100000002ull;
    return {
        {"u8", 2, {0xFF}, REG_DWORD, Dword(0xFF)},
        {"s8", 7, {0xFF}, REG_DWORD, Dword(0xFFFFFFFF)},
        {"u16", 3, {0x00, 0x80}, REG_DWORD, Dword(0x8000)},
        {"s16", 17, {0x00, 0x80}, REG_DWORD, Dword(0xFFFF8000)},
        {"u32", 4, Dword(0x12345678), REG_DWORD, Dword(0x12345678)},
        {"u64", 12, Of(&wide64, 8), REG_DWORD, Dword(2)},
        {"bool1", 6, {7}, REG_DWORD, Dword(1)},
        {"bool4", 6, Dword(7), REG_DWORD, Dword(7)},
        {"raw8", 5, Pattern(8), REG_BINARY, Pattern(8)},
        {"raw24", 51, Pattern(24), REG_BINARY, Pattern(24)},
        {"bytes", 48, Pattern(300), REG_BINARY, Pattern(300)},
        {"ansi", 9, {'a', 'b', 'c', 0}, REG_SZ, Wide(u"abc")},
        {"wide", 10, Wide(u"wide text"), REG_SZ, Wide(u"wide text")},
    };
}

class ValueRoundTripTest : public LoadedModuleTest {
  protected:
    void SetUp() override {
        LoadedModuleTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        registry_ = ReadyObject(host_, scratch_.RootText(), true);
    }
    void TearDown() override {
        registry_ = {};
        LoadedModuleTest::TearDown();
    }

    // A raw read (requested id 48) into a sentinel-filled buffer of exactly the stored size
    // and two guard bytes after it.
    void ExpectRawRead(const std::string& name, const Bytes& expected, uint32_t reported) {
        SCOPED_TRACE("raw read of " + name);
        Bytes buffer(expected.size() + 2, 'x');
        uint32_t size = UNTOUCHED;
        uint32_t type = value_type::Bytes;
        ASSERT_EQ(registry_.GetValue(&size, nullptr, name.c_str(), &type, buffer.data(),
                                     static_cast<uint32_t>(expected.size())),
                  0);
        EXPECT_EQ(size, expected.size());
        EXPECT_EQ(type, reported);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(expected.size())),
                  expected);
        EXPECT_EQ(buffer[expected.size()], 'x');
        EXPECT_EQ(buffer[expected.size() + 1], 'x');
    }

    // A read into a client buffer object that starts without storage.
    void ExpectBufferRead(const std::string& name, const Bytes& expected, uint32_t reported) {
        SCOPED_TRACE("buffer object read of " + name);
        BufferObject buffer(host_.root());
        uint32_t size = UNTOUCHED;
        uint32_t type = value_type::Buffer;
        ASSERT_EQ(registry_.GetValue(&size, nullptr, name.c_str(), &type, buffer.get(), 0), 0);
        EXPECT_EQ(size, expected.size());
        EXPECT_EQ(type, reported);
        EXPECT_EQ(Of(buffer.bytes().data(), buffer.bytes().size()), expected);
    }

    // The wide text read through the 10 path, into a TextRecord and into a string object.
    void ExpectTextReads(const std::string& name, std::u16string_view text) {
        SCOPED_TRACE("text reads of " + name);
        const Bytes expected = Wide(text);
        Bytes buffer(expected.size() + 2, 'x');
        uint32_t size = UNTOUCHED;
        uint32_t type = value_type::WideText;
        ASSERT_EQ(registry_.GetValue(&size, nullptr, name.c_str(), &type, buffer.data(),
                                     static_cast<uint32_t>(expected.size())),
                  0);
        EXPECT_EQ(size, expected.size());
        EXPECT_EQ(type, value_type::WideText);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(expected.size())),
                  expected);
        EXPECT_EQ(buffer[expected.size()], 'x');

        // A record whose block is too small: the module grows it on the root object's heap.
        void* block = nullptr;
        ASSERT_EQ(tessel::SysMemAlloc(host_.root(), &block, 2), 0);
        TextRecord record{block, UNTOUCHED, 2};
        type = value_type::StringObject;
        size = UNTOUCHED;
        EXPECT_EQ(registry_.GetValue(&size, nullptr, name.c_str(), &type, &record, 0), 0);
        EXPECT_EQ(type, value_type::WideText);
        EXPECT_EQ(size, expected.size());
        EXPECT_EQ(record.usedCount, expected.size());
        EXPECT_EQ(record.capacity, expected.size());
        EXPECT_EQ(Of(record.text, record.capacity), expected);
        tessel::SysMemFree(host_.root(), record.text);

        tessel::Object string = host_.CreateString(u"before");
        ASSERT_NE(string, nullptr);
        TextRecord holder{string, UNTOUCHED, UNTOUCHED};
        type = value_type::StringObject;
        EXPECT_EQ(registry_.GetValue(&size, nullptr, name.c_str(), &type, &holder, 0), 0);
        EXPECT_EQ(type, value_type::WideText);
        EXPECT_EQ(host_.StringText(string), text);
        tessel::SysCloseObject(string);
    }

    ScratchKey scratch_;
    RegistryObject registry_;
};

TEST_F(ValueRoundTripTest, CallerBytesOfEveryKind) {
    for (const WriteCase& c : WriteCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(registry_.SetValue(nullptr, c.name, c.typeId, c.data.data(),
                                     static_cast<uint32_t>(c.data.size())),
                  0);
        const Stored stored = ReadStored(scratch_.key(), c.name);
        ASSERT_EQ(stored.result, ERROR_SUCCESS);
        EXPECT_EQ(stored.type, c.storedType);
        EXPECT_EQ(stored.bytes, c.stored);

        if (c.storedType == REG_SZ) {
            // The ANSI form of the text, reported as ANSI text; then the wide forms.
            std::u16string text(reinterpret_cast<const char16_t*>(c.stored.data()),
                                c.stored.size() / 2 - 1);
            Bytes ansi(text.begin(), text.end());
            ansi.push_back(0);
            ExpectRawRead(c.name, ansi, value_type::AnsiText);
            ExpectBufferRead(c.name, ansi, value_type::AnsiText);
            ExpectTextReads(c.name, text);
        } else {
            const uint32_t reported =
                c.storedType == REG_DWORD ? value_type::U32 : value_type::Bytes;
            ExpectRawRead(c.name, c.stored, reported);
            ExpectBufferRead(c.name, c.stored, reported);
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
    Stored stored = ReadStored(scratch_.key(), "string");
    EXPECT_EQ(stored.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(stored.bytes, Wide(u"from a string object"));
    ExpectTextReads("string", u"from a string object");

    // A plain TextRecord: its used count is the characters without the terminator.
    std::u16string text = u"record";
    void* block = nullptr;
    ASSERT_EQ(tessel::SysMemAlloc(host_.root(), &block, 14), 0);
    std::memcpy(block, text.c_str(), 14);
    TextRecord record{block, 6, 14};
    ASSERT_EQ(registry_.SetValue(nullptr, "record", value_type::StringObject, &record, 0), 0);
    EXPECT_EQ(Of(block, 14), Wide(u"record")) << "the caller's text is unchanged";
    tessel::SysMemFree(host_.root(), block);
    stored = ReadStored(scratch_.key(), "record");
    EXPECT_EQ(stored.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(stored.bytes, Wide(u"record"));
    ExpectTextReads("record", u"record");

    // A serialized sample: the stored bytes are its serialized form, which restores it whole
    // and reads back unchanged through the raw and buffer paths.
    const Bytes payload = Pattern(700);
    tessel::Object sample = host_.CreateSample(std::as_bytes(std::span(payload)));
    ASSERT_EQ(registry_.SetValue(nullptr, "sample", value_type::Serialized, sample, 0), 0);
    stored = ReadStored(scratch_.key(), "sample");
    EXPECT_EQ(stored.type, static_cast<DWORD>(REG_BINARY));
    ASSERT_EQ(stored.bytes.size(), 16 + payload.size());
    EXPECT_EQ(Bytes(stored.bytes.begin() + 16, stored.bytes.end()), payload);

    tessel::Object restored = host_.CreateSample();
    uint32_t size = UNTOUCHED;
    uint32_t type = value_type::Serialized;
    EXPECT_EQ(registry_.GetValue(&size, nullptr, "sample", &type, restored, 0), 0);
    EXPECT_EQ(size, stored.bytes.size());
    EXPECT_EQ(type, value_type::Bytes);
    const std::vector<std::byte> back = host_.SamplePayload(restored);
    EXPECT_EQ(Of(back.data(), back.size()), payload);
    ExpectRawRead("sample", stored.bytes, value_type::Bytes);
    ExpectBufferRead("sample", stored.bytes, value_type::Bytes);
    tessel::SysCloseObject(restored);
    tessel::SysCloseObject(sample);

    // A client buffer object: its bytes in use are what is stored.
    BufferObject buffer(host_.root(), BufferObject::Kind::Inline256);
    uint8_t* data = buffer.EnsureSize(40);
    ASSERT_NE(data, nullptr);
    const Bytes pattern = Pattern(40);
    std::memcpy(data, pattern.data(), pattern.size());
    ASSERT_EQ(registry_.SetValue(nullptr, "buffer", value_type::Buffer, buffer.get(), 0), 0);
    stored = ReadStored(scratch_.key(), "buffer");
    EXPECT_EQ(stored.type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(stored.bytes, pattern);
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

// GetValue's raw path (every requested id without a path of its own): the bytes as the ANSI
// registry function gives them, the reported type ids, size queries, buffers too small; the
// name rule for the default value; the refused id 55.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/status.h"
#include "registry/interface.h"
#include "support/module_fixture.h"
#include "support/read_values.h"
#include "support/value_fixture.h"
#include "tessel/client/buffer_object.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;

using GetValueRawTest = StartedValueTest<>;

struct RawCase {
    const char* what;
    const char* name;
    uint32_t requested;
    uint32_t reported;
    Bytes bytes;  // what the read returns
};

TEST_F(GetValueRawTest, ReadsEveryRegistryTypeAndReportsItsHostType) {
    const uint32_t dword = 0x12345678;
    const uint64_t qword = 0x1122334455667788ull;
    const Bytes binary = Pattern(5);
    const char multi[] = "one\0two\0";
    PutDword(key(), "dword", dword);
    PutQword(key(), "qword", qword);
    PutBytes(key(), "binary", binary);
    PutAnsiText(key(), "text", "some text");
    PutAnsiText(key(), "expand", "%TEMP%\\x", REG_EXPAND_SZ);
    PutValue(key(), "multi", REG_MULTI_SZ, multi, sizeof multi);
    PutValue(key(), "none", REG_NONE, "ab", 2);
    RegistryObject registry = Ready();

    const std::vector<RawCase> cases = {
        {"REG_DWORD read as ANSI text", "dword", value_type::AnsiText, value_type::U32,
         BytesOf(&dword, 4)},
        {"REG_DWORD read as u32", "dword", value_type::U32, value_type::U32, BytesOf(&dword, 4)},
        {"REG_QWORD", "qword", value_type::Bytes, value_type::U64, BytesOf(&qword, 8)},
        {"REG_BINARY", "binary", value_type::Default, value_type::Bytes, binary},
        {"REG_SZ", "text", value_type::Bytes, value_type::AnsiText, AnsiBytes("some text")},
        {"REG_EXPAND_SZ as stored", "expand", value_type::AnsiText, value_type::AnsiText,
         AnsiBytes("%TEMP%\\x")},
        {"REG_MULTI_SZ keeps the requested id", "multi", value_type::Bytes, value_type::Bytes,
         BytesOf(multi, sizeof multi)},
        {"REG_MULTI_SZ keeps id 0", "multi", 0, 0, BytesOf(multi, sizeof multi)},
        {"REG_NONE keeps the requested id", "none", 77, 77, BytesOf("ab", 2)},
    };
    for (const RawCase& c : cases) {
        SCOPED_TRACE(c.what);
        Read read = ReadInto(registry, c.name, c.requested, 64);
        EXPECT_EQ(read.status, 0);
        EXPECT_EQ(read.size, c.bytes.size());
        EXPECT_EQ(read.type, c.reported);
        EXPECT_EQ(read.Head(c.bytes.size()), c.bytes);
        EXPECT_TRUE(read.UntouchedFrom(c.bytes.size()));
        EXPECT_EQ(LastWinError(registry), 0u);
    }
}

TEST_F(GetValueRawTest, EmptyTextIsOneZeroByte) {
    PutValue(key(), "empty", REG_SZ, "", 0);
    PutValue(key(), "emptyExpand", REG_EXPAND_SZ, "", 0);
    ASSERT_EQ(ReadStored(key(), "empty", QueryWith::Ansi), (StoredValue{REG_SZ, {}}))
        << "stored with size 0";
    RegistryObject registry = Ready();

    for (const char* name : {"empty", "emptyExpand"}) {
        SCOPED_TRACE(name);
        Read read = ReadInto(registry, name, value_type::Bytes, 8);
        EXPECT_EQ(read.status, 0);
        EXPECT_EQ(read.size, 1u);
        EXPECT_EQ(read.type, value_type::AnsiText);
        EXPECT_EQ(read.buffer[0], 0);
        EXPECT_TRUE(read.UntouchedFrom(1));

        SizeQuery query = QuerySize(registry, name, value_type::Bytes);
        EXPECT_EQ(query.status, 0);
        EXPECT_EQ(query.size, 1u);
        EXPECT_EQ(query.type, value_type::AnsiText);
    }
    // A buffer of no bytes has no room for the zero.
    Read none = ReadInto(registry, "empty", value_type::Bytes, 0);
    EXPECT_EQ(none.status, ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(none.size, 1u);
    EXPECT_EQ(none.type, value_type::AnsiText);
    EXPECT_TRUE(none.UntouchedFrom(0));
}

TEST_F(GetValueRawTest, NullTargetAsksForTheSize) {
    PutAnsiText(key(), "text", "hello");
    PutBytes(key(), "binary", Pattern(700));
    RegistryObject registry = Ready();

    SizeQuery text = QuerySize(registry, "text", value_type::AnsiText);
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.size, 6u);
    EXPECT_EQ(text.type, value_type::AnsiText);

    SizeQuery binary = QuerySize(registry, "binary", value_type::Bytes);
    EXPECT_EQ(binary.status, 0);
    EXPECT_EQ(binary.size, 700u);
    EXPECT_EQ(binary.type, value_type::Bytes);
}

TEST_F(GetValueRawTest, BufferTooSmallReportsTheNeededSizeAndTheType) {
    PutBytes(key(), "binary", Pattern(10));
    PutAnsiText(key(), "text", "0123456789");
    RegistryObject registry = Ready();

    Read binary = ReadInto(registry, "binary", value_type::Default, 4);
    EXPECT_EQ(binary.status, ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(binary.size, 10u);
    EXPECT_EQ(binary.type, value_type::Bytes);
    EXPECT_TRUE(binary.UntouchedFrom(4));
    EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_MORE_DATA));

    Read text = ReadInto(registry, "text", value_type::AnsiText, 5);
    EXPECT_EQ(text.status, ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(text.size, 11u);
    EXPECT_EQ(text.type, value_type::AnsiText);
    EXPECT_TRUE(text.UntouchedFrom(5));
}

TEST_F(GetValueRawTest, MissingValueGivesTheMappedErrorAndLeavesTheType) {
    RegistryObject registry = Ready();
    Read read = ReadInto(registry, "missing", value_type::Bytes, 16);
    EXPECT_EQ(read.status, ERR_KEY_NOT_FOUND);
    EXPECT_EQ(read.size, 0u);
    EXPECT_EQ(read.type, value_type::Bytes);
    EXPECT_TRUE(read.UntouchedFrom(0));
    EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));

    // The next call starts from 0 again.
    PutDword(key(), "dword", 1);
    EXPECT_EQ(ReadInto(registry, "dword", value_type::U32, 4).status, 0);
    EXPECT_EQ(LastWinError(registry), 0u);
}

TEST_F(GetValueRawTest, ReadsBelowAKeyTheCallerOpened) {
    CreateSubKey(key(), "sub");
    HKEY sub = nullptr;
    ASSERT_EQ(RegOpenKeyExA(key(), "sub", 0, KEY_ALL_ACCESS, &sub), ERROR_SUCCESS);
    PutDword(sub, "inner", 42);
    RegCloseKey(sub);
    RegistryObject registry = Ready();

    HKEY opened = nullptr;
    ASSERT_EQ(registry.OpenKey(&opened, nullptr, "sub", 0), 0);
    Read read = ReadInto(registry, "inner", value_type::U32, 4, 16, opened);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.size, 4u);
    EXPECT_EQ(read.Head(4), BytesOf("\x2a\0\0\0", 4));
    EXPECT_EQ(ReadInto(registry, "inner", value_type::U32, 4).status, ERR_KEY_NOT_FOUND)
        << "the root key has no such value";
    EXPECT_EQ(registry.CloseKey(opened), 0);
}

TEST_F(GetValueRawTest, NullTypeArgumentReadsRawBytes) {
    PutDword(key(), "dword", 7);
    PutAnsiText(key(), "", "default");
    RegistryObject registry = Ready();

    uint32_t size = UNTOUCHED;
    uint32_t data = UNTOUCHED;
    EXPECT_EQ(registry.GetValue(&size, nullptr, "dword", nullptr, &data, 4), 0);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(data, 7u);

    // Requested id 1: the default value only by its empty name, and only when allowed.
    size = UNTOUCHED;
    char text[16] = "xxxxxxxxxxxxxxx";
    EXPECT_EQ(registry.GetValue(&size, nullptr, "", nullptr, text, sizeof text), ERR_BAD_PARAMETER);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(registry.GetValue(&size, nullptr, nullptr, nullptr, text, sizeof text),
              ERR_BAD_PARAMETER);
    EXPECT_EQ(std::string(text), "xxxxxxxxxxxxxxx");
    ASSERT_EQ(registry.SetEmptyNameAnyType(true), 0);
    EXPECT_EQ(registry.GetValue(&size, nullptr, nullptr, nullptr, text, sizeof text),
              ERR_BAD_PARAMETER);
    EXPECT_EQ(registry.GetValue(&size, nullptr, "", nullptr, text, sizeof text), 0);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(std::string(text), "default");
}

TEST_F(GetValueRawTest, RequestedId55IsRefusedWithoutAsking) {
    PutDword(key(), "dword", 7);
    RegistryObject registry = Ready();
    interposer_->ResetCounts();
    Read read = ReadInto(registry, "dword", value_type::Refused, 16);
    EXPECT_EQ(read.status, ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(read.size, 0u);
    EXPECT_EQ(read.type, value_type::Refused);
    EXPECT_TRUE(read.UntouchedFrom(0));
    EXPECT_EQ(ValueQueries(*interposer_), 0u);
}

// The name rule: which requested ids may read the default value by a null or an empty name.
struct NameRuleCase {
    bool anyType;  // PROP_EMPTY_NAME_ANY_TYPE
    bool nullName;
    uint32_t requested;
    bool reads;  // the registry is asked
};

TEST_F(GetValueRawTest, NameRuleForTheDefaultValue) {
    PutAnsiText(key(), "", "default");
    RegistryObject registry = Ready();
    tessel::Object sample = host_.CreateSample();
    tessel::BufferObject bufferObject(host_.root(), tessel::BufferObject::Kind::Inline256);

    std::vector<NameRuleCase> cases;
    for (bool anyType : {false, true}) {
        for (bool nullName : {true, false}) {
            for (uint32_t id : {0u, 1u, 4u, 5u, 9u, 10u, 48u, 56u, 57u, 58u}) {
                const bool text = id == value_type::AnsiText || id == value_type::WideText;
                // A null name with id 10 passes the rule, but the wide read refuses it.
                bool reads = text || (anyType && !nullName);
                if (nullName && id == value_type::WideText) {
                    reads = false;
                }
                cases.push_back({anyType, nullName, id, reads});
            }
        }
    }
    for (const NameRuleCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "any type " << c.anyType << ", " << (c.nullName ? "null" : "empty")
                     << " name, id " << c.requested);
        ASSERT_EQ(registry.SetEmptyNameAnyType(c.anyType), 0);
        TextRecord record = {nullptr, UNTOUCHED, UNTOUCHED};
        Bytes bytes(64, FILL);
        void* target = bytes.data();
        if (c.requested == value_type::StringObject) {
            target = &record;
        } else if (c.requested == value_type::Serialized) {
            target = sample;
        } else if (c.requested == value_type::Buffer) {
            target = bufferObject.get();
        }
        interposer_->ResetCounts();
        uint32_t size = UNTOUCHED;
        uint32_t type = c.requested;
        tessel::Status status =
            registry.GetValue(&size, nullptr, c.nullName ? nullptr : "", &type, target, 64);
        EXPECT_EQ(ValueQueries(*interposer_) != 0, c.reads);
        if (!c.reads) {
            EXPECT_EQ(status, ERR_BAD_PARAMETER);
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(type, c.requested);
            EXPECT_EQ(bytes, Bytes(64, FILL));
        } else if (c.requested == value_type::AnsiText || c.requested < value_type::AnsiText ||
                   c.requested == value_type::Bytes) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(size, 8u);
            EXPECT_EQ(type, value_type::AnsiText);
            EXPECT_EQ(std::memcmp(bytes.data(), "default", 8), 0);
        } else if (c.requested == value_type::WideText || c.requested == value_type::StringObject) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(size, 16u);
            EXPECT_EQ(type, value_type::WideText);
        }
    }
    host_.CloseObject(sample);
}

}  // namespace
}  // namespace win32_reg::test

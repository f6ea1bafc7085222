// Typed writes: what each stores, as the wide Win32 API reads it back, and the typed read of it
// through the API again; under an ASCII name, a name outside ASCII and the default value.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/client_fixture.h"
#include "frame/status.h"
#include "support/reg_tool.h"
#include "support/value_bytes.h"

namespace win32_reg::test {
namespace {

using tessel::reg::Key;
using tessel::reg::Registry;
using tessel::reg::Result;

using ValuesTest = ClientTest;

// Takes the bytes as they lie in memory, which is little-endian order on Windows:
// 0x0123456789abcdef becomes ef cd ab 89 67 45 23 01.
Bytes LittleEndian(uint64_t value) {
    return BytesOf(&value, sizeof value);
}

// Copies the bytes into the type ReadBytes returns, so that the two can be compared with ==. The
// copy owns its data and does not depend on the argument afterwards.
std::vector<std::byte> HostBytesOf(const Bytes& bytes) {
    const auto span = HostBytes(bytes);
    return {span.begin(), span.end()};
}

// One typed value: its write, what the registry holds after it, the generic read's reported
// id (asked with id 1, or 10 for wide text), and whether the typed read gives it back.
struct TypedCase {
    const char* what;
    std::function<Result<void>(const Key&, const std::string&)> write;
    // Type and bytes together, so a write that stores the right bytes under a wrong type fails as
    // well.
    StoredValue stored;
    uint32_t reportedId;
    std::function<::testing::AssertionResult(const Key&, const std::string&)> readBack;
    // False leaves the case to the two named values; the test adds the empty name only when this
    // is true.
    bool asDefault;  // also as the default value
};

// Compares any result that has ok(), error() and a value with what is expected. A failed read
// gives its own message, and the check for it must come first, because the value is dereferenced
// after it.
template <class T, class R>
::testing::AssertionResult Gives(const R& read, const T& expected) {
    if (!read.ok()) {
        return ::testing::AssertionFailure() << read.error().Message();
    }
    if (!(*read == expected)) {
        return ::testing::AssertionFailure() << "read back something else";
    }
    return ::testing::AssertionSuccess();
}

std::vector<TypedCase> Cases() {
    const Bytes three = {0x00, 0x7f, 0xff};
    const Bytes large = Pattern(100000);
    const uint64_t u64 = 0x0123456789abcdefull;
    std::vector<TypedCase> cases = {
        {"u32 0", [](const Key& k, const std::string& n) { return k.WriteU32(n, 0); },
         DwordValue(0), 4,
         [](const Key& k, const std::string& n) { return Gives(k.ReadU32(n), 0u); }, true},
        {"u32 0xdeadbeef",
         [](const Key& k, const std::string& n) { return k.WriteU32(n, 0xdeadbeef); },
         DwordValue(0xdeadbeef), 4,
         [](const Key& k, const std::string& n) { return Gives(k.ReadU32(n), 0xdeadbeefu); }, true},
        {"u64", [u64](const Key& k, const std::string& n) { return k.WriteU64(n, u64); },
         BinaryValue(LittleEndian(u64)), 48,
         [u64](const Key& k, const std::string& n) { return Gives(k.ReadU64(n), u64); }, false},
        {"bool true", [](const Key& k, const std::string& n) { return k.WriteBool(n, true); },
         DwordValue(1), 4,
         [](const Key& k, const std::string& n) { return Gives(k.ReadBool(n), true); }, false},
        {"bool false", [](const Key& k, const std::string& n) { return k.WriteBool(n, false); },
         DwordValue(0), 4,
         [](const Key& k, const std::string& n) { return Gives(k.ReadBool(n), false); }, false},
        {"empty string", [](const Key& k, const std::string& n) { return k.WriteString(n, ""); },
         WideValue(u""), 9,
         [](const Key& k, const std::string& n) { return Gives(k.ReadString(n), std::string()); },
         true},
        {"string in the code page",
         [](const Key& k, const std::string& n) { return k.WriteString(n, GREETING); },
         WideValue(u"Gr\u00fc\u00dfe"), 9,
         [](const Key& k, const std::string& n) { return Gives(k.ReadString(n), GREETING); }, true},
        {"wide string beyond the code page",
         [](const Key& k, const std::string& n) { return k.WriteWString(n, FOREIGN); },
         WideValue(u"\u65e5\u672c \u0141\u00f3d\u017a"), 10,
         [](const Key& k, const std::string& n) { return Gives(k.ReadWString(n), FOREIGN); }, true},
        {"no bytes", [](const Key& k, const std::string& n) { return k.WriteBytes(n, {}); },
         BinaryValue({}), 48,
         [](const Key& k, const std::string& n) {
             return Gives(k.ReadBytes(n), std::vector<std::byte>());
         },
         false},
        {"three bytes",
         [three](const Key& k, const std::string& n) { return k.WriteBytes(n, HostBytes(three)); },
         BinaryValue(three), 48,
         [three](const Key& k, const std::string& n) {
             return Gives(k.ReadBytes(n), HostBytesOf(three));
         },
         false},
        {"100000 bytes",
         [large](const Key& k, const std::string& n) { return k.WriteBytes(n, HostBytes(large)); },
         BinaryValue(large), 48,
         [large](const Key& k, const std::string& n) {
             return Gives(k.ReadBytes(n), HostBytesOf(large));
         },
         false},
    };
    return cases;
}

TEST_F(ValuesTest, TypedWritesStoreTheModulesTypesAndReadBack) {
    Registry registry = OpenScratch();
    ASSERT_TRUE(registry);
    const Key& root = registry.Root();
    for (const TypedCase& c : Cases()) {
        std::vector<std::string> names = {"Plain", COUNTER};
        if (c.asDefault) {
            names.push_back("");
        }
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(c.what) + ", name \"" + Utf8OfAnsi(name) + "\"");
            ASSERT_TRUE(Succeeded(c.write(root, name)));
            EXPECT_EQ(Stored(name), c.stored) << Describe(Stored(name));
            EXPECT_TRUE(c.readBack(root, name));
            if (!name.empty()) {
                // The generic read: the module's id for the stored type, and the bytes as
                // stored (wide text in the form asked for).
                auto read = root.Read(name, c.reportedId == 10 ? 10 : 1);
                ASSERT_TRUE(Succeeded(read));
                EXPECT_EQ(read->typeId, c.reportedId);
                EXPECT_EQ(read->size, read->bytes.size());
                if (c.reportedId != 9) {
                    EXPECT_EQ(BytesOf(read->bytes), c.stored.bytes);
                }
            }
            EXPECT_TRUE(Succeeded(root.DeleteValue(name)));
            EXPECT_FALSE(Stored(name).has_value());
        }
    }
}

// A value written again takes the new type and bytes, a shorter one included.
TEST_F(ValuesTest, OverwriteReplacesTypeAndBytes) {
    Registry registry = OpenScratch();
    ASSERT_TRUE(registry);
    const Key& root = registry.Root();
    ASSERT_TRUE(Succeeded(root.WriteBytes(COUNTER, HostBytes(Pattern(300)))));
    ASSERT_TRUE(Succeeded(root.WriteU32(COUNTER, 5)));
    EXPECT_EQ(Stored(COUNTER), DwordValue(5));
    ASSERT_TRUE(Succeeded(root.WriteString(COUNTER, "x")));
    EXPECT_EQ(Stored(COUNTER), WideValue(u"x"));
    EXPECT_EQ(root.ReadString(COUNTER).value_or("?"), "x");
    EXPECT_TRUE(FailsWith(root.ReadU32(COUNTER), ERR_TYPE_MISMATCH, 0));
}

// Wine's reg sees the types the module chose: a DWORD, and the 8 bytes of a u64 as binary.
TEST_F(ValuesTest, RegToolSeesTheStoredTypes) {
    Registry registry = OpenScratch();
    ASSERT_TRUE(registry);
    ASSERT_TRUE(Succeeded(registry.Root().WriteU32("Number", 0xdeadbeef)));
    ASSERT_TRUE(Succeeded(registry.Root().WriteU64("Wide", 0x0123456789abcdefull)));
    ASSERT_TRUE(Succeeded(registry.Root().WriteBool("Flag", true)));
    // The quotes keep the key path one argument on the command line.
    const std::string key = "\"HKCU\\" + scratch_.path() + "\"";
    struct Case {
        const char* name;
        const char* type;
        const char* data;
    };
    // A DWORD is printed as a number, but binary data byte by byte in stored order, so
    // 0x0123456789abcdef appears as EFCDAB8967452301. The bool shows as a plain DWORD of 1.
    const Case cases[] = {
        {"Number", "REG_DWORD", "0xdeadbeef"},
        {"Wide", "REG_BINARY", "EFCDAB8967452301"},
        {"Flag", "REG_DWORD", "0x1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RegToolResult result = RunRegTool("query " + key + " /v " + c.name);
        // Stops here on a failed query, since its output would not hold the line searched for
        // below.
        ASSERT_EQ(result.exitCode, 0) << result.output;
        // Looks for name, type and data in one piece, with the four spaces reg puts between its
        // columns, so that a match cannot be put together from different lines.
        EXPECT_NE(result.output.find(std::string(c.name) + "    " + c.type + "    " + c.data),
                  std::string::npos)
            << result.output;
    }
}

}  // namespace
}  // namespace win32_reg::test

// Typed and generic reads of values made with the Win32 API: the types each read takes, the
// errors of the others, missing values, names the module must never see, text without an ANSI
// form; the generic Read's and Write's ids.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/client_fixture.h"
#include "frame/status.h"
#include "support/read_values.h"
#include "support/value_bytes.h"
#include "support/wide_names.h"

namespace win32_reg::test {
namespace {

using tessel::reg::Error;
using tessel::reg::Key;
using tessel::reg::Registry;
using tessel::reg::Result;

// How a read ended, whatever it returns.
struct Outcome {
    bool ok;
    // Copied from the result whether or not the read succeeded, so a test can stream its message
    // in either case.
    Error error;
};
// Drops the value and keeps only success and error. Reads that return different types then have
// one return type and can stand in one table.
template <class T>
Outcome Of(const Result<T>& result) {
    return {result.ok(), result.error()};
}

using ReadCall = std::function<Outcome(const Key&, const std::string&)>;

const ReadCall READ_U32 = [](const Key& k, const std::string& n) { return Of(k.ReadU32(n)); };
const ReadCall READ_U64 = [](const Key& k, const std::string& n) { return Of(k.ReadU64(n)); };
const ReadCall READ_BOOL = [](const Key& k, const std::string& n) { return Of(k.ReadBool(n)); };
const ReadCall READ_STRING = [](const Key& k, const std::string& n) { return Of(k.ReadString(n)); };
const ReadCall READ_W_STRING = [](const Key& k, const std::string& n) {
    return Of(k.ReadWString(n));
};
const ReadCall READ_BYTES = [](const Key& k, const std::string& n) { return Of(k.ReadBytes(n)); };
const ReadCall READ = [](const Key& k, const std::string& n) { return Of(k.Read(n)); };

struct NamedRead {
    const char* what;
    ReadCall call;
};
const NamedRead ALL_READS[] = {
    {"ReadU32", READ_U32},
    {"ReadU64", READ_U64},
    {"ReadBool", READ_BOOL},
    {"ReadString", READ_STRING},
    {"ReadWString", READ_W_STRING},
    {"ReadBytes", READ_BYTES},
    {"Read", READ},
};

class ReadsTest : public ClientTest {
  protected:
    void SetUp() override {
        ClientTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const HKEY key = scratch_.key();
        PutDword(key, "Dword", 7);
        PutDword(key, "Two", 2);
        PutDword(key, COUNTER, 0);
        PutQword(key, "Qword", 0x1122334455667788ull);
        PutQword(key, SIZE_NAME, 1);
        PutAnsiText(key, "Text", "abc");
        PutAnsiText(key, GREETING, GREETING, REG_EXPAND_SZ);
        PutBytes(key, "Binary100", Pattern(100));
        PutBytes(key, "Binary4", Pattern(4));
        const char multi[] = "one\0two\0";
        PutValue(key, "Multi", REG_MULTI_SZ, multi, sizeof multi);
        PutValue(key, "None", REG_NONE, "\x01\x02", 2);
        const uint32_t big = 0x01000000;
        PutValue(key, "BigEndian", REG_DWORD_BIG_ENDIAN, &big, sizeof big);
        PutWideText(key, "Foreign", u"\u4e2d \u0141\u00f3d\u017a");
    }
};

TEST_F(ReadsTest, TypedReadsTakeTheirTypesAndRefuseOthers) {
    Registry registry = OpenScratch({.readOnly = true});
    ASSERT_TRUE(registry);
    const Key& root = registry.Root();
    EXPECT_EQ(root.ReadU32("Dword").value_or(0), 7u);
    EXPECT_EQ(root.ReadU64("Qword").value_or(0), 0x1122334455667788ull);
    EXPECT_EQ(root.ReadU64(SIZE_NAME).value_or(0), 1u);
    EXPECT_EQ(root.ReadBool("Two").value_or(false), true);
    EXPECT_EQ(root.ReadBool(COUNTER).value_or(true), false);
    EXPECT_EQ(root.ReadString("Text").value_or(""), "abc");
    EXPECT_EQ(root.ReadString(GREETING).value_or(""), GREETING);
    EXPECT_EQ(root.ReadWString(GREETING).value_or(L""), L"Gr\u00fc\u00dfe");
    EXPECT_EQ(BytesOf(root.ReadBytes("Binary100").value_or(std::vector<std::byte>())),
              Pattern(100));

    struct Case {
        const char* what;
        ReadCall call;
        const char* name;
    };
    const Case mismatches[] = {
        {"ReadU32 of REG_SZ", READ_U32, "Text"},
        {"ReadU32 of REG_BINARY", READ_U32, "Binary100"},
        {"ReadU32 of 4 bytes REG_BINARY", READ_U32, "Binary4"},
        {"ReadU32 of REG_QWORD", READ_U32, "Qword"},
        {"ReadU32 of REG_DWORD_BIG_ENDIAN", READ_U32, "BigEndian"},
        {"ReadBool of REG_QWORD", READ_BOOL, "Qword"},
        {"ReadU64 of REG_DWORD", READ_U64, "Dword"},
        {"ReadU64 of 4 bytes REG_BINARY", READ_U64, "Binary4"},
        {"ReadU64 of REG_SZ", READ_U64, "Text"},
        {"ReadString of REG_MULTI_SZ", READ_STRING, "Multi"},
        {"ReadString of REG_NONE", READ_STRING, "None"},
        {"ReadString of REG_DWORD", READ_STRING, "Dword"},
        {"ReadString of REG_BINARY", READ_STRING, "Binary100"},
        {"ReadWString of REG_DWORD", READ_W_STRING, "Dword"},
        {"ReadWString of REG_QWORD", READ_W_STRING, "Qword"},
        {"ReadWString of REG_BINARY", READ_W_STRING, "Binary100"},
        {"ReadWString of REG_MULTI_SZ", READ_W_STRING, "Multi"},
        {"ReadBytes of REG_DWORD", READ_BYTES, "Dword"},
        {"ReadBytes of REG_SZ", READ_BYTES, "Text"},
        {"ReadBytes of REG_MULTI_SZ", READ_BYTES, "Multi"},
    };
    for (const Case& c : mismatches) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = c.call(root, c.name);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error.status, ERR_TYPE_MISMATCH) << outcome.error.Message();
        EXPECT_EQ(outcome.error.winError, 0u);
    }
}

// The default value is read as text by the typed reads; what is not text is refused, however
// the module reports it to that request.
TEST_F(ReadsTest, TypedReadsOfTheDefaultValue) {
    const HKEY key = scratch_.key();
    Registry registry = OpenScratch({.readOnly = true});
    ASSERT_TRUE(registry);
    const Key& root = registry.Root();
    struct Case {
        const char* what;
        std::function<void()> put;
        ReadCall call;
        bool ok;
    };
    const char multi[] = "one\0two\0";
    const Case cases[] = {
        {"ReadString of REG_MULTI_SZ",
         [&] { PutValue(key, "", REG_MULTI_SZ, multi, sizeof multi); }, READ_STRING, false},
        {"ReadWString of REG_MULTI_SZ",
         [&] { PutValue(key, "", REG_MULTI_SZ, multi, sizeof multi); }, READ_W_STRING, false},
        {"ReadString of REG_NONE", [&] { PutValue(key, "", REG_NONE, "ab", 2); }, READ_STRING,
         false},
        {"ReadString of REG_DWORD", [&] { PutDword(key, "", 3); }, READ_STRING, false},
        {"ReadU32 of REG_SZ", [&] { PutAnsiText(key, "", "3"); }, READ_U32, false},
        {"ReadBytes of REG_SZ", [&] { PutAnsiText(key, "", "3"); }, READ_BYTES, false},
        {"ReadString of REG_EXPAND_SZ", [&] { PutAnsiText(key, "", "3", REG_EXPAND_SZ); },
         READ_STRING, true},
        {"ReadU64 of REG_QWORD", [&] { PutQword(key, "", 3); }, READ_U64, true},
        {"ReadBytes of REG_BINARY", [&] { PutBytes(key, "", Pattern(3)); }, READ_BYTES, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.put();
        const Outcome outcome = c.call(root, "");
        EXPECT_EQ(outcome.ok, c.ok) << outcome.error.Message();
        if (!c.ok) {
            EXPECT_EQ(outcome.error.status, ERR_TYPE_MISMATCH) << outcome.error.Message();
            EXPECT_EQ(outcome.error.winError, 0u);
        }
    }
    PutAnsiText(key, "", GREETING);
    EXPECT_EQ(root.ReadString("").value_or(""), GREETING);
    EXPECT_EQ(root.ReadWString("").value_or(L""), L"Gr\u00fc\u00dfe");
}

// A missing value is the registry's "file not found" for every read, and says so.
TEST_F(ReadsTest, MissingValueIsNotFoundForEveryRead) {
    Registry registry = OpenScratch({.readOnly = true});
    ASSERT_TRUE(registry);
    for (const std::string& name : {std::string("Missing"), SUMMER}) {
        for (const NamedRead& read : ALL_READS) {
            SCOPED_TRACE(std::string(read.what) + " " + Utf8OfAnsi(name));
            const Outcome outcome = read.call(registry.Root(), name);
            EXPECT_FALSE(outcome.ok);
            EXPECT_EQ(outcome.error.status, ERR_KEY_NOT_FOUND);
            EXPECT_EQ(outcome.error.winError, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
            EXPECT_EQ(outcome.error.Name(), "ERR_KEY_NOT_FOUND");
            EXPECT_EQ(outcome.error.Message(), "ERR_KEY_NOT_FOUND (0x8000D002), Windows error 2");
        }
    }
    // The default value is missing too.
    EXPECT_TRUE(FailsWith(registry.Root().ReadString(""), ERR_KEY_NOT_FOUND, 2));
}

// A zero inside a name would name another value ("Dword\0x" is "Dword" to the module): every
// call refuses it before the registry is asked.
TEST_F(ReadsTest, NameWithAZeroIsRefusedBeforeAnyRegistryCall) {
    Registry registry = OpenScratch();
    ASSERT_TRUE(registry);
    const Key& root = registry.Root();
    const std::string names[] = {std::string("Dword\0x", 7), std::string("\0", 1),
                                 COUNTER + std::string(1, '\0')};
    const std::byte four[4] = {};
    for (const std::string& name : names) {
        interposer_->ResetCounts();
        for (const NamedRead& read : ALL_READS) {
            SCOPED_TRACE(read.what);
            const Outcome outcome = read.call(root, name);
            EXPECT_FALSE(outcome.ok);
            EXPECT_EQ(outcome.error.status, ERR_BAD_PARAMETER);
            EXPECT_EQ(outcome.error.winError, 0u);
        }
        EXPECT_TRUE(FailsWith(root.WriteU32(name, 1), ERR_BAD_PARAMETER, 0));
        EXPECT_TRUE(FailsWith(root.Write(name, 4, four), ERR_BAD_PARAMETER, 0));
        EXPECT_TRUE(FailsWith(root.WriteString(name, "x"), ERR_BAD_PARAMETER, 0));
        EXPECT_TRUE(FailsWith(root.DeleteValue(name), ERR_BAD_PARAMETER, 0));
        EXPECT_EQ(interposer_->CallsInBothForms("RegQueryValueExA"), 0u);
        EXPECT_EQ(interposer_->CallsInBothForms("RegSetValueExA"), 0u);
        EXPECT_EQ(interposer_->CallsInBothForms("RegDeleteValueA"), 0u);
    }
    // Text with a zero in it is refused the same way.
    EXPECT_TRUE(FailsWith(root.WriteString("T", std::string("a\0b", 3)), ERR_BAD_PARAMETER, 0));
    EXPECT_TRUE(FailsWith(root.WriteWString("T", std::wstring(L"a\0b", 3)), ERR_BAD_PARAMETER, 0));
    EXPECT_EQ(interposer_->CallsInBothForms("RegSetValueExA"), 0u);
    EXPECT_EQ(Stored("Dword"), DwordValue(7));
    EXPECT_FALSE(Stored("T").has_value());
}

// Text the code page lacks has no ANSI form: the module refuses it to the ANSI read and hands
// it out whole to the wide one; the same for writing it.
TEST_F(ReadsTest, TextWithoutAnAnsiFormIsReadWideOnly) {
    Registry registry = OpenScratch();
    ASSERT_TRUE(registry);
    const Key& root = registry.Root();
    EXPECT_TRUE(
        FailsWith(root.ReadString("Foreign"), ERR_UNEXPECTED, ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(root.ReadWString("Foreign").value_or(L""), L"\u4e2d \u0141\u00f3d\u017a");
    // Id 10 asks for wide text, so the generic read avoids the ANSI conversion that failed above
    // and returns the UTF-16 bytes.
    auto raw = root.Read("Foreign", 10);
    ASSERT_TRUE(Succeeded(raw));
    EXPECT_EQ(raw->typeId, 10u);
    EXPECT_EQ(BytesOf(raw->bytes), WideBytes(u"\u4e2d \u0141\u00f3d\u017a"));

    // A name the code page lacks cannot be passed at all; its best fit names nothing.
    PutWideNamedDword(scratch_.key(), L"\u0141\u00f3d\u017a", 1);
    // The value exists under its wide name, but the approximated ANSI spelling is a different name
    // and must not lead to it.
    EXPECT_TRUE(FailsWith(root.ReadU32(BestFitAnsi(L"\u0141\u00f3d\u017a")), ERR_KEY_NOT_FOUND, 2));
}

// The generic Read: raw bytes with the module's id, the requested id back for a type the
// module names none for, and no read into objects.
TEST_F(ReadsTest, GenericReadReportsIdsAndRefusesObjectIds) {
    Registry registry = OpenScratch({.readOnly = true});
    ASSERT_TRUE(registry);
    const Key& root = registry.Root();
    const char multi[] = "one\0two\0";
    struct Case {
        const char* name;
        // The id passed to Read, which is not always the one that comes back: Dword asked for with
        // 1 reports 4, while Multi reports whichever of 1 or 48 was asked for.
        uint32_t requested;
        uint32_t reported;
        Bytes bytes;
    };
    // The bytes come back as stored, without conversion: 7 is 07 00 00 00, and the big-endian 1
    // stays 00 00 00 01. Text is the exception, since the id chooses its form: 1 gives ANSI bytes
    // and reports 9, and 10 gives UTF-16.
    const Case cases[] = {
        {"Multi", 1, 1, BytesOf(multi, sizeof multi)},
        {"Multi", 48, 48, BytesOf(multi, sizeof multi)},
        {"None", 1, 1, {1, 2}},
        {"BigEndian", 4, 4, {0, 0, 0, 1}},
        {"Dword", 1, 4, {7, 0, 0, 0}},
        {"Qword", 1, 5, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},
        {"Text", 1, 9, AnsiBytes("abc")},
        {"Text", 10, 10, WideBytes(u"abc")},
        {"Binary100", 1, 48, Pattern(100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " as " + std::to_string(c.requested));
        auto read = root.Read(c.name, c.requested);
        // Has to be an ASSERT, as the lines below dereference the result.
        ASSERT_TRUE(Succeeded(read));
        EXPECT_EQ(read->typeId, c.reported);
        EXPECT_EQ(read->size, c.bytes.size());
        EXPECT_EQ(BytesOf(read->bytes), c.bytes);
    }
    interposer_->ResetCounts();
    // Dword exists and can be read, so the id is what gets refused. The range starts at 55 here
    // but at 56 for Write, which leaves 55 to the module.
    for (uint32_t id = 55; id <= 58; ++id) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(FailsWith(root.Read("Dword", id), ERR_BAD_PARAMETER, 0));
    }
    // Shows that the ids were refused before the registry was queried.
    EXPECT_EQ(interposer_->CallsInBothForms("RegQueryValueExA"), 0u);
}

// The generic Write: the module's table decides; ids whose data are objects are refused first.
TEST_F(ReadsTest, GenericWriteTakesTheModulesTableAndRefusesObjectIds) {
    Registry registry = OpenScratch();
    ASSERT_TRUE(registry);
    const Key& root = registry.Root();
    const std::byte four[4] = {std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}};
    const std::span<const std::byte> two(four, 2);

    interposer_->ResetCounts();
    for (uint32_t id = 56; id <= 58; ++id) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(FailsWith(root.Write("Obj", id, four), ERR_BAD_PARAMETER, 0));
    }
    EXPECT_EQ(interposer_->CallsInBothForms("RegSetValueExA"), 0u);
    // The module's own refusals.
    EXPECT_TRUE(FailsWith(root.Write("Obj", 55, four), ERR_NOT_IMPLEMENTED, 0));
    EXPECT_TRUE(FailsWith(root.Write("Obj", 4, two), ERR_BAD_PARAMETER, 0));
    EXPECT_FALSE(Stored("Obj").has_value());

    ASSERT_TRUE(Succeeded(root.Write(COUNTER, 4, four)));
    EXPECT_EQ(Stored(COUNTER), DwordValue(0x04030201));
    ASSERT_TRUE(Succeeded(root.Write(COUNTER, 48, two)));
    EXPECT_EQ(Stored(COUNTER), BinaryValue({1, 2}));
    ASSERT_TRUE(Succeeded(root.Write(COUNTER, 6, two.first(1))));
    EXPECT_EQ(Stored(COUNTER), DwordValue(1));
}

}  // namespace
}  // namespace win32_reg::test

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
#include "support/wide_names.h"
#include "tessel/client/buffer_object.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;

using GetValueRawTest = StartedValueTest<>;

// One stored value, the id the caller asks for and the id it gets back. The two ids are kept apart
// because the raw path does not convert: asking for ANSI text still returns the four bytes of a
// REG_DWORD.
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
    // The array has nine bytes: "one" and its zero, "two" and its zero, and the zero the compiler
    // adds to every literal, which serves as the end of the list. That is why sizeof is used for
    // storing and comparing.
    const char multi[] = "one\0two\0";
    PutDword(key(), "dword", dword);
    PutQword(key(), "qword", qword);
    PutBytes(key(), "binary", binary);
    PutAnsiText(key(), "text", "some text");
    PutAnsiText(key(), "expand", "%TEMP%\\x", REG_EXPAND_SZ);
    PutValue(key(), "multi", REG_MULTI_SZ, multi, sizeof multi);
    PutValue(key(), "none", REG_NONE, "ab", 2);
    RegistryObject registry = Ready();

    // Where the registry type has a host type, the requested id is overwritten. REG_MULTI_SZ and
    // REG_NONE have none here, so whatever the caller passed comes back, even 0 or 77.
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
        // The buffer of 64 bytes is larger than any of the values, so this shows that nothing is
        // written past the reported size, not even an extra zero.
        EXPECT_TRUE(read.UntouchedFrom(c.bytes.size()));
        EXPECT_EQ(LastWinError(registry), 0u);
    }
}

TEST_F(GetValueRawTest, EmptyTextIsOneZeroByte) {
    PutValue(key(), "empty", REG_SZ, "", 0);
    PutValue(key(), "emptyExpand", REG_EXPAND_SZ, "", 0);
    // This precondition gives the test its meaning: had the registry stored a terminator, a result
    // of one byte would just be the stored data. With zero bytes stored, the single zero must have
    // been added by the read.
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

        // The size query has to count the added zero as well, or a caller who allocates what it
        // reports would get a buffer of no bytes, which the read below refuses.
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
    // Five letters and the stored zero; text sizes include the terminator.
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

    // A buffer that is too small is the failure that still reports a type: Default was requested
    // and Bytes comes back, along with the full size of 10. A missing value leaves the requested
    // id and gives the size 0.
    Read binary = ReadInto(registry, "binary", value_type::Default, 4);
    EXPECT_EQ(binary.status, ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(binary.size, 10u);
    EXPECT_EQ(binary.type, value_type::Bytes);
    // Only the bytes from the capacity on are checked. RegQueryValueExA leaves the contents of the
    // buffer undefined when it returns ERROR_MORE_DATA, so the first four may hold anything.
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
    // The returned status is the mapped error, while the object keeps the plain Win32 code for
    // LastWinError.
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
    // 42 is 0x2a, and a REG_DWORD is stored with its low byte first, hence 2a 00 00 00.
    EXPECT_EQ(read.Head(4), BytesOf("\x2a\0\0\0", 4));
    // The same name without the key argument falls back to the root key. Failing here proves that
    // the successful read above went through the opened handle.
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

// Id 55's former name stays in the installed header for the consumers that use it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
static_assert(value_type::Refused == value_type::NotImplemented);
#pragma GCC diagnostic pop

TEST_F(GetValueRawTest, RequestedId55IsRefusedWithoutAsking) {
    PutDword(key(), "dword", 7);
    RegistryObject registry = Ready();
    interposer_->ResetCounts();
    Read read = ReadInto(registry, "dword", value_type::NotImplemented, 16);
    EXPECT_EQ(read.status, ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(read.size, 0u);
    EXPECT_EQ(read.type, value_type::NotImplemented);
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

// Two settings, two kinds of name and ten ids give 40 cases, all run on one object. Whether a case
// may read is worked out from the rule instead of being listed by hand.
TEST_F(GetValueRawTest, NameRuleForTheDefaultValue) {
    PutAnsiText(key(), "", "default");
    RegistryObject registry = Ready();
    tessel::Object sample = host_.CreateSample();
    tessel::BufferObject bufferObject(host_.root(), tessel::BufferObject::Kind::Inline256);

    std::vector<NameRuleCase> cases;
    for (bool anyType : {false, true}) {
        for (bool nullName : {true, false}) {
            for (uint32_t id : {0u, 1u, 4u, 5u, 9u, 10u, 48u, 56u, 57u, 58u}) {
                // The two text ids may read the default value whatever the setting; the others
                // need the setting and an empty name. Id 1 with an empty name reads only when the
                // setting is on, and with a null name it does not read at all. Id 10 reads with an
                // empty name in both settings.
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
        // The object is shared by the cases, so the setting is written for each one and cannot
        // carry over from the case before.
        ASSERT_EQ(registry.SetEmptyNameAnyType(c.anyType), 0);
        TextRecord record = {nullptr, UNTOUCHED, UNTOUCHED};
        Bytes bytes(64, FILL);
        void* target = bytes.data();
        // The requested id decides what the target pointer must point to: a text record, a host
        // object, a buffer object or plain bytes. Passing the byte buffer for all of them would
        // have the module treat fill bytes as a record or an object.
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
        // The rule is judged by whether the registry was asked, not by the status, because a read
        // that passes the rule can still fail later. An id that matches neither of the success
        // branches below is checked for this alone.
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
            // Eight bytes are compared, so the closing zero is included.
            EXPECT_EQ(std::memcmp(bytes.data(), "default", 8), 0);
        } else if (c.requested == value_type::WideText || c.requested == value_type::StringObject) {
            EXPECT_EQ(status, 0);
            // Seven letters and the zero at two bytes each. A request for a string object also
            // reports WideText, the form in which the record receives the text.
            EXPECT_EQ(size, 16u);
            EXPECT_EQ(type, value_type::WideText);
        }
    }
    host_.CloseObject(sample);
}

// The calls of a raw read of text, from the ANSI read on: the ANSI read, the value's name in
// UTF-16, the UTF-16 read, its exact form measured and converted in the ANSI code page.
std::vector<std::string> TextReadCalls(const Interposer& interposer) {
    std::vector<std::string> calls;
    for (const CallRecord& call : interposer.Log()) {
        // GetVersion is left out because it is not a step of the read, and its presence in the log
        // would break the exact comparison of the sequence.
        if (call.function == "GetVersion") {
            continue;
        }
        std::string line(call.function);
        // Registry calls are written with the value's name and conversions with the logged detail,
        // which is their code page: "RegQueryValueExA sz", "MultiByteToWideChar 0". lstrlenA
        // stands alone.
        if (call.function.starts_with("Reg")) {
            line += " " + call.name;
        } else if (call.function != "lstrlenA") {
            line += " " + std::to_string(call.detail);
        }
        calls.push_back(line);
    }
    return calls;
}

std::vector<std::string> ReadAgainInUtf16(const std::string& name) {
    // The 0 is CP_ACP. The first WideCharToMultiByte measures and the second converts; the order
    // matters to the refusal test, which drops the last entry.
    return {"RegQueryValueExA " + name, "lstrlenA",
            "MultiByteToWideChar 0",    "RegQueryValueExW " + name,
            "WideCharToMultiByte 0",    "WideCharToMultiByte 0"};
}

// What the test's own ANSI read of a value delivers: its size, the best fit included.
uint32_t AnsiSizeOf(HKEY key, const char* name) {
    DWORD size = 0;
    // A null data pointer makes this a pure size query, and the size includes the terminator if
    // one is stored.
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    return size;
}

// Text read in ANSI form (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) is read once more in UTF-16 and
// handed out in its exact form in the code page: Latin-1 and the euro sign in their 1252
// bytes, for every requested id of the raw path. Other types, empty text and size queries are
// read once.
TEST_F(GetValueRawTest, TextIsReadAgainInUtf16AndHandedOutInItsExactForm) {
    // The expected bytes are written out for one code page, with the euro sign as 0x80 and the
    // sharp s as 0xdf. Under another one the comparisons would fail without saying anything about
    // the module.
    ASSERT_EQ(GetACP(), TEST_CODE_PAGE);
    PutWideText(key(), "sz", u"Gr\u00fc\u00dfe \u20ac5");
    PutWideText(key(), "expand", u"%TEMP%\\caf\u00e9", true, REG_EXPAND_SZ);
    // The length of 11 is given because a string built from the bare literal would end at the
    // first zero: four letters and a zero, then five letters and a zero.
    PutWideText(key(), "multi", std::u16string(u"eins\0zw\u00f6lf\0", 11), true, REG_MULTI_SZ);
    PutWideText(key(), "ascii", u"plain");
    PutDword(key(), "dword", 5);
    PutValue(key(), "empty", REG_SZ, "", 0);
    RegistryObject registry = Ready();
    struct Case {
        const char* name;
        uint32_t requested;
        uint32_t reported;
        Bytes bytes;
        bool again;  // read again in UTF-16
    };
    const char multi[] = "eins\0zw\xf6lf\0";
    // The literals are split after \xdf and \x80 because a hex escape takes in every hex digit
    // that follows: "\xdfe" would be read as one escape, not as two characters. In "\xf6lf" the
    // letter l ends the escape by itself.
    const Case cases[] = {
        {"sz", value_type::AnsiText, value_type::AnsiText,
         AnsiBytes("Gr\xfc\xdf"
                   "e \x80"
                   "5"),
         true},
        {"sz", value_type::Bytes, value_type::AnsiText,
         AnsiBytes("Gr\xfc\xdf"
                   "e \x80"
                   "5"),
         true},
        {"sz", value_type::Default, value_type::AnsiText,
         AnsiBytes("Gr\xfc\xdf"
                   "e \x80"
                   "5"),
         true},
        {"expand", value_type::AnsiText, value_type::AnsiText, AnsiBytes("%TEMP%\\caf\xe9"), true},
        {"multi", value_type::Bytes, value_type::Bytes, BytesOf(multi, sizeof multi), true},
        {"ascii", value_type::AnsiText, value_type::AnsiText, AnsiBytes("plain"), true},
        {"dword", value_type::AnsiText, value_type::U32, DwordValue(5).bytes, false},
        {"empty", value_type::AnsiText, value_type::AnsiText, Bytes{0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", id " << c.requested);
        interposer_->ResetCounts();
        Read read = ReadInto(registry, c.name, c.requested, 64);
        EXPECT_EQ(read.status, 0);
        EXPECT_EQ(read.size, c.bytes.size());
        EXPECT_EQ(read.type, c.reported);
        EXPECT_EQ(read.Head(c.bytes.size()), c.bytes);
        EXPECT_TRUE(read.UntouchedFrom(c.bytes.size()));
        EXPECT_EQ(LastWinError(registry), 0u);
        // The whole sequence is compared, so an extra, missing or reordered call fails. For the
        // REG_DWORD and the empty text the list is just the one ANSI read.
        EXPECT_EQ(TextReadCalls(*interposer_),
                  c.again ? ReadAgainInUtf16(c.name)
                          : std::vector<std::string>{std::string("RegQueryValueExA ") + c.name});

        // The counts are cleared again so that the UTF-16 read made by the full read above is not
        // charged to the size query.
        interposer_->ResetCounts();
        const SizeQuery query = QuerySize(registry, c.name, c.requested);
        EXPECT_EQ(query.status, 0);
        // The size query relies on the ANSI size alone, yet it must match what the full read hands
        // out; for text that has an exact form in the code page the two agree.
        EXPECT_EQ(query.size, c.bytes.size());
        EXPECT_EQ(interposer_->Calls("RegQueryValueExW"), 0u) << "a size query reads once";
    }
}

// Text without an exact form in the code page is refused: ERR_UNEXPECTED with
// ERROR_NO_UNICODE_TRANSLATION, the size 0, the requested id left, and the bytes the ANSI read
// delivered (its best fit: "??", "Lodz") cleared; the buffer beyond them is untouched.
TEST_F(GetValueRawTest, TextWithoutAnExactFormIsRefusedAndTheFirstReadCleared) {
    ASSERT_EQ(GetACP(), TEST_CODE_PAGE);
    struct Case {
        const char* name;
        DWORD type;
        std::u16string text;
        uint32_t requested;
    };
    // A single character outside the code page is enough for a refusal: the Polish name also has
    // an o with acute, which 1252 does contain, and the expand case is plain ASCII up to its last
    // character. The multi case gives its length of 4 to keep the zeros inside.
    const Case cases[] = {
        {"cjk", REG_SZ, u"\u65e5\u672c", value_type::AnsiText},
        {"polish", REG_SZ, u"\u0141\u00f3d\u017a", value_type::Bytes},
        {"beyond the plane", REG_SZ, u"smile \U0001F600", value_type::Default},
        {"expand", REG_EXPAND_SZ, u"%TEMP%\\\u4e2d", value_type::AnsiText},
        {"multi", REG_MULTI_SZ, std::u16string(u"a\0\u4e2d\0", 4), value_type::Bytes},
    };
    for (const Case& c : cases) {
        PutWideText(key(), c.name, c.text, true, c.type);
    }
    RegistryObject registry = Ready();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t delivered = AnsiSizeOf(key(), c.name);
        // With a size of 0 the check for cleared bytes would compare two empty ranges and pass
        // without proving anything.
        ASSERT_GT(delivered, 0u);
        interposer_->ResetCounts();
        Read read = ReadInto(registry, c.name, c.requested, 64);
        EXPECT_EQ(read.status, ERR_UNEXPECTED);
        EXPECT_EQ(read.size, 0u);
        EXPECT_EQ(read.type, c.requested);
        // For the first case this is three bytes, two question marks and the zero. All three must
        // be zero now, although the call reports the size 0 and a caller would have no reason to
        // look at them.
        EXPECT_EQ(read.Head(delivered), Bytes(delivered, 0)) << "the best fit is not handed out";
        EXPECT_TRUE(read.UntouchedFrom(delivered));
        EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_NO_UNICODE_TRANSLATION));
        std::vector<std::string> calls = ReadAgainInUtf16(c.name);
        calls.pop_back();  // measured, never converted
        EXPECT_EQ(TextReadCalls(*interposer_), calls);
    }
}

// A failure after the ANSI read (the UTF-16 read, its buffer, the measure or the conversion of
// its exact form) is the call's answer, with its code as the last error, and hands out nothing
// of what the ANSI read delivered: the buffer holds it no more.
TEST_F(GetValueRawTest, AFailureAfterTheAnsiReadHandsOutNothingOfIt) {
    PutWideText(key(), "text", u"Gr\u00fc\u00dfe");
    PutWideText(key(), "big", Wide(Letters(299)));
    RegistryObject registry = Ready();
    struct Case {
        const char* what;
        const char* name;
        const char* function;  // fails at its first call; null: the UTF-16 block is not had
        LONG code;
        Status status;
    };
    const Case cases[] = {
        {"the UTF-16 read, not found", "text", "RegQueryValueExW", ERROR_FILE_NOT_FOUND,
         ERR_KEY_NOT_FOUND},
        {"the UTF-16 read, access denied", "text", "RegQueryValueExW", ERROR_ACCESS_DENIED,
         ERR_ACCESS_DENIED},
        {"the measure", "text", "WideCharToMultiByte", ERROR_INVALID_FLAGS, ERR_UNEXPECTED},
        {"the UTF-16 block of 300 characters", "big", nullptr, 0, ERR_NO_MEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t delivered = AnsiSizeOf(key(), c.name);
        interposer_->ResetCounts();
        if (c.function != nullptr) {
            interposer_->FailCall(c.function, 1, c.code);
        } else {
            probe_.FailAllocationAfter(1);
        }
        Read read = ReadInto(registry, c.name, value_type::AnsiText, 320);
        probe_.FailAllocationAfter(0);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.size, 0u);
        EXPECT_EQ(read.type, value_type::AnsiText);
        EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(c.code));
        const bool untouched = read.UntouchedFrom(0);
        const bool cleared =
            read.Head(delivered) == Bytes(delivered, 0) && read.UntouchedFrom(delivered);
        EXPECT_TRUE(untouched || cleared)
            << "the buffer holds what the ANSI read delivered: "
            << std::string(read.buffer.begin(), read.buffer.begin() + 8);
    }
    // The conversion itself failing, after the measure.
    interposer_->ResetCounts();
    interposer_->FailCall("WideCharToMultiByte", 2, ERROR_INSUFFICIENT_BUFFER);
    Read read = ReadInto(registry, "text", value_type::AnsiText, 64);
    EXPECT_EQ(read.status, ERR_UNEXPECTED);
    EXPECT_EQ(read.size, 0u);
    EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_TRUE(read.UntouchedFrom(0) || (read.Head(6) == Bytes(6, 0) && read.UntouchedFrom(6)))
        << "the buffer holds what the ANSI read delivered";
}

}  // namespace
}  // namespace win32_reg::test

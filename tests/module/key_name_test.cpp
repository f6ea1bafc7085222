// Key names through the host: GetKeyName (the native key query, its 1024-byte block on the
// object's heap, the exact conversion to ANSI) and GetKeyNameByIndex (sub-key names by index).
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "frame/status.h"
#include "support/module_fixture.h"
#include "support/value_fixture.h"
#include "support/wide_names.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;
using tessel::Status;

// Not zero, so that a stray terminating zero written by the module shows up as a change.
constexpr char FILL = 'x';
// Large enough for the longest key name: 255 characters take 510 bytes, after a fixed part of 16
// bytes in the native structure.
constexpr uint32_t QUERY_BLOCK_BYTES = 1024;
// The native information class, declared here by its number because it is not part of the ordinary
// Windows headers.
constexpr int KEY_BASIC_INFORMATION = 0;

// A caller's buffer, filled with FILL.
struct Buffer {
    Buffer() { std::memset(bytes, FILL, sizeof(bytes)); }
    // The bytes from `from` on still hold FILL.
    bool UntouchedFrom(size_t from) const {
        // With `from` at or past the end there is nothing to check and the answer is true.
        for (size_t i = from; i < sizeof(bytes); ++i) {
            if (bytes[i] != FILL) {
                return false;
            }
        }
        return true;
    }
    // The buffer starts with `text` and its terminating zero and holds FILL after them.
    bool Holds(const std::string& text) const {
        // Compares the terminator too. The text must be shorter than the buffer, at most 599
        // characters, or the comparison would read past its end.
        return std::memcmp(bytes, text.c_str(), text.size() + 1) == 0 &&
               UntouchedFrom(text.size() + 1);
    }
    // More than the 510 bytes that the longest name requires, so that test still has a filled tail
    // to check.
    char bytes[600];
};

// Sizes go through the module as 32-bit values; this keeps comparisons with size_t free of sign
// and width warnings.
uint32_t Size(size_t size) {
    return static_cast<uint32_t>(size);
}

class KeyNameTest : public LoadedModuleTest {
  protected:
    // A ready read-only object whose root key is the scratch key.
    RegistryObject OnScratch() {
        RegistryObject registry = ReadyObject(host_, scratch_.RootText());
        // Kept so that a test can check which handle the native query received when it passed a
        // null key.
        root_ = registry.RootHandle().value;
        return registry;
    }

    // Opens the sub-key through the module; the caller closes it with CloseKey.
    HKEY OpenSub(const RegistryObject& registry, const char* name) {
        // A failure is recorded but does not stop the test. If no handle is stored, the null goes
        // on to later calls, where it stands for the root key.
        HKEY key = nullptr;
        EXPECT_EQ(registry.OpenKey(&key, nullptr, name, 0), 0) << name;
        return key;
    }

    // The native queries since the last ResetCounts were one KeyBasicInformation query of key.
    void ExpectOneQueryOf(HKEY key) {
        // Without this count the loop below would pass on a log that holds no native query at all.
        EXPECT_EQ(interposer_->Calls("ZwQueryKey"), 1u);
        for (const CallRecord& call : interposer_->Log()) {
            if (call.function == "ZwQueryKey") {
                EXPECT_EQ(call.key, key);
                // For this function the log's detail is the information class that was asked for.
                EXPECT_EQ(call.detail, static_cast<uint64_t>(KEY_BASIC_INFORMATION));
            }
        }
    }

    ScratchKey scratch_;
    HKEY root_ = nullptr;
};

// The two forms of the call count differently. A size query gives the UTF-16 length in bytes
// without a terminator, 2 * 8 = 16 for "Software", while a read gives the 8 characters written.
// The buffer is measured against the first number, so 9 bytes are refused although the ANSI text
// and its zero would fit.
TEST_F(KeyNameTest, NameOfSoftwareBySizeQueryAndBufferSize) {
    CreateSubKey(scratch_.key(), "Software");
    RegistryObject registry = OnScratch();
    const HKEY key = OpenSub(registry, "Software");
    // Taken after the sub-key is opened, so that blocks the open may have left on the object are
    // in the baseline.
    const size_t blocks = host_.heap().LiveBlocks(registry.get());

    struct Case {
        const char* name;
        bool withBuffer;
        uint32_t bufferSize;
        Status status;
        uint32_t size;
        const char* written;  // null: the buffer is untouched
    };
    // 15 and 16 bytes stand on either side of the limit. A buffer of size 0 is a bad parameter,
    // not a buffer too small, and is told apart from the null buffer of a size query.
    const Case cases[] = {
        {"size query", false, 0, 0, 16, nullptr},
        {"size query with a size", false, 32, 0, 16, nullptr},
        {"8 bytes", true, 8, ERR_BUFFER_TOO_SMALL, 0, nullptr},
        {"9 bytes", true, 9, ERR_BUFFER_TOO_SMALL, 0, nullptr},
        {"15 bytes", true, 15, ERR_BUFFER_TOO_SMALL, 0, nullptr},
        {"16 bytes", true, 16, 0, 8, "Software"},
        {"32 bytes", true, 32, 0, 8, "Software"},
        {"no bytes", true, 0, ERR_BAD_PARAMETER, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        interposer_->ResetCounts();
        const uint64_t allocations = host_.heap().Allocations();
        Buffer buffer;
        // Starts with a marker value, so a size of 0 after a failure shows that the call stored
        // it.
        uint32_t size = UNTOUCHED;
        EXPECT_EQ(
            registry.GetKeyName(&size, key, c.withBuffer ? buffer.bytes : nullptr, c.bufferSize),
            c.status);
        EXPECT_EQ(size, c.size);
        if (c.written != nullptr) {
            EXPECT_TRUE(buffer.Holds(c.written)) << std::string(buffer.bytes, 16);
        } else {
            EXPECT_TRUE(buffer.UntouchedFrom(0)) << std::string(buffer.bytes, 16);
        }
        // A buffer too small is the module's own finding here and leaves no Windows error, unlike
        // in GetKeyNameByIndex, where it comes with ERROR_MORE_DATA.
        EXPECT_EQ(registry.LastWinError().value, 0u);
        // This holds for the refused cases as well: even a buffer of size 0 is turned down after
        // the query has run.
        ExpectOneQueryOf(key);
        // The first check counts blocks handed out, the second those still held, so a leak and a
        // missing or extra allocation are told apart.
        EXPECT_EQ(host_.heap().Allocations(), allocations + 1) << "one block per call";
        EXPECT_EQ(host_.heap().LiveBlocks(registry.get()), blocks) << "and it is freed";
    }

    Buffer buffer;
    // The size pointer is optional; the name must be written all the same.
    EXPECT_EQ(registry.GetKeyName(nullptr, key, buffer.bytes, 16), 0) << "no size out";
    EXPECT_TRUE(buffer.Holds("Software"));
    EXPECT_EQ(registry.CloseKey(key), 0);
}

TEST_F(KeyNameTest, NonZeroReservedArgumentIsRefusedBeforeTheQuery) {
    CreateSubKey(scratch_.key(), "Software");
    RegistryObject registry = OnScratch();
    const HKEY key = OpenSub(registry, "Software");
    // The lowest and the highest bit, so neither a test for one value nor a signed comparison for
    // more than zero would pass.
    for (uint32_t reserved : {1u, 0x80000000u}) {
        SCOPED_TRACE(reserved);
        interposer_->ResetCounts();
        const uint64_t allocations = host_.heap().Allocations();
        Buffer buffer;
        uint32_t size = UNTOUCHED;
        EXPECT_EQ(registry.GetKeyName(&size, key, buffer.bytes, 16, reserved), ERR_BAD_PARAMETER);
        EXPECT_EQ(size, 0u);
        EXPECT_TRUE(buffer.UntouchedFrom(0));
        EXPECT_EQ(interposer_->Calls("ZwQueryKey"), 0u);
        // Refused before the query block is taken, so there is nothing to free on this path.
        EXPECT_EQ(host_.heap().Allocations(), allocations);
    }
    EXPECT_EQ(registry.CloseKey(key), 0);
}

TEST_F(KeyNameTest, NullKeyNamesTheRootKey) {
    RegistryObject registry = OnScratch();
    const std::string name = scratch_.name();
    interposer_->ResetCounts();
    uint32_t size = UNTOUCHED;
    EXPECT_EQ(registry.GetKeyName(&size, nullptr, nullptr, 0), 0);
    // Two bytes for each UTF-16 unit of the scratch key's name; the read below gives half of that.
    EXPECT_EQ(size, Size(2 * name.size()));

    interposer_->ResetCounts();
    Buffer buffer;
    size = UNTOUCHED;
    EXPECT_EQ(registry.GetKeyName(&size, nullptr, buffer.bytes, sizeof(buffer.bytes)), 0);
    EXPECT_EQ(size, Size(name.size()));
    EXPECT_TRUE(buffer.Holds(name)) << buffer.bytes;
    // The counts were reset after the size query, so this sees the second call alone, made on the
    // object's own root handle.
    ExpectOneQueryOf(root_);
}

TEST_F(KeyNameTest, LongestKeyNameRoundTrips) {
    // 255 characters is the registry's limit for a key name, which makes this the largest answer
    // the query block must hold.
    const std::string name(255, 'n');
    CreateSubKey(scratch_.key(), name);
    RegistryObject registry = OnScratch();
    const HKEY key = OpenSub(registry, name.c_str());

    uint32_t size = UNTOUCHED;
    EXPECT_EQ(registry.GetKeyName(&size, key, nullptr, 0), 0);
    EXPECT_EQ(size, 510u);

    // The buffer must hold the name's UTF-16 length, though only half of it is written.
    Buffer buffer;
    size = UNTOUCHED;
    // One byte short of 2 * 255 = 510, although 256 bytes would hold the ANSI name and its zero.
    EXPECT_EQ(registry.GetKeyName(&size, key, buffer.bytes, 509), ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(buffer.UntouchedFrom(0));

    size = UNTOUCHED;
    EXPECT_EQ(registry.GetKeyName(&size, key, buffer.bytes, 510), 0);
    EXPECT_EQ(size, 255u);
    EXPECT_TRUE(buffer.Holds(name));
    EXPECT_EQ(registry.CloseKey(key), 0);
}

TEST_F(KeyNameTest, PredefinedHiveWithoutRootKeyIsUnexpected) {
    // The object is left without a root point and is not made ready, so the predefined hive is all
    // the call has to work with.
    auto [status, registry] = RegistryObject::Create(host_);
    ASSERT_EQ(status, 0);
    interposer_->ResetCounts();
    Buffer buffer;
    uint32_t size = UNTOUCHED;
    // HKEY_CURRENT_USER is a value that the Win32 registry functions interpret, not a handle known
    // to the kernel. It reaches the native query as it is, the query fails, and any such failure
    // becomes ERR_UNEXPECTED.
    EXPECT_EQ(registry.GetKeyName(&size, HKEY_CURRENT_USER, buffer.bytes, 64), ERR_UNEXPECTED);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(buffer.UntouchedFrom(0));
    EXPECT_EQ(registry.LastWinError().value, 0u);
    ExpectOneQueryOf(HKEY_CURRENT_USER);
    EXPECT_EQ(host_.heap().LiveBlocks(registry.get()), 0u);
}

TEST_F(KeyNameTest, FailedQueryIsUnexpectedAndLeavesTheLastErrorAlone) {
    CreateSubKey(scratch_.key(), "Software");
    RegistryObject registry = OnScratch();
    const HKEY key = OpenSub(registry, "Software");
    const size_t blocks = host_.heap().LiveBlocks(registry.get());
    struct Case {
        const char* name;
        LONG ntStatus;
        bool withBuffer;
    };
    // As signed numbers these are all negative, the warning included, so each counts as a failure
    // under the usual NTSTATUS test for values below zero. The warning matters because it must not
    // be taken for a partial success.
    const Case cases[] = {
        {"access denied, size query", static_cast<LONG>(0xC0000022), false},
        {"access denied", static_cast<LONG>(0xC0000022), true},
        {"buffer overflow, a warning", static_cast<LONG>(0x80000005), true},
        {"invalid handle", static_cast<LONG>(0xC0000008), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        interposer_->ResetCounts();
        // The status is put in place of the query's own answer; the call is still logged, which
        // ExpectOneQueryOf relies on.
        interposer_->FailCall("ZwQueryKey", 1, c.ntStatus);
        Buffer buffer;
        uint32_t size = UNTOUCHED;
        EXPECT_EQ(registry.GetKeyName(&size, key, c.withBuffer ? buffer.bytes : nullptr, 64),
                  ERR_UNEXPECTED);
        EXPECT_EQ(size, 0u);
        EXPECT_TRUE(buffer.UntouchedFrom(0));
        // An NTSTATUS is neither stored nor translated into the object's Windows error.
        EXPECT_EQ(registry.LastWinError().value, 0u);
        ExpectOneQueryOf(key);
        // The block is already allocated when the query fails, so the failure path has to free it
        // too.
        EXPECT_EQ(host_.heap().LiveBlocks(registry.get()), blocks);
    }
    EXPECT_EQ(registry.CloseKey(key), 0);
}

TEST_F(KeyNameTest, FailedAllocationReturnsItsStatusBeforeTheQuery) {
    CreateSubKey(scratch_.key(), "Software");
    RegistryObject registry = OnScratch();
    const HKEY key = OpenSub(registry, "Software");
    for (bool withBuffer : {false, true}) {
        SCOPED_TRACE(withBuffer ? "name" : "size query");
        interposer_->ResetCounts();
        const uint64_t allocations = host_.heap().Allocations();
        probe_.FailAllocationAfter(1);
        Buffer buffer;
        uint32_t size = UNTOUCHED;
        EXPECT_EQ(registry.GetKeyName(&size, key, withBuffer ? buffer.bytes : nullptr, 64),
                  ERR_NO_MEMORY);
        EXPECT_EQ(size, 0u);
        EXPECT_TRUE(buffer.UntouchedFrom(0));
        EXPECT_EQ(host_.heap().Allocations(), allocations + 1);
        EXPECT_EQ(interposer_->Calls("ZwQueryKey"), 0u);
    }
    probe_.FailAllocationAfter(0);
    Buffer buffer;
    EXPECT_EQ(registry.GetKeyName(nullptr, key, buffer.bytes, 64), 0) << "the next call works";
    EXPECT_TRUE(buffer.Holds("Software"));
    EXPECT_EQ(registry.CloseKey(key), 0);
}

// A name is handed out in its exact form in the ANSI code page or not at all: a character the
// code page lacks (中), or has only a best fit for (Ł and ź, which would give "Lodz"), makes
// the name ERR_UNEXPECTED with ERROR_NO_UNICODE_TRANSLATION, on a size query as on a read, with
// the size 0 and the caller's buffer untouched. The refusal takes one measuring conversion and
// no GetLastError.
TEST_F(KeyNameTest, NameWithoutAnExactFormInTheCodePageIsRefused) {
    ASSERT_EQ(GetACP(), TEST_CODE_PAGE);
    struct Case {
        const char* what;
        std::wstring name;
    };
    const Case cases[] = {
        {"a CJK character", L"\u4e2d"},
        {"Polish, with a best fit", L"\u0141\u00f3d\u017a"},
        {"Latin-1 with one CJK character", L"Gr\u00fc\u00dfe \u4e2d"},
        {"beyond the basic plane", L"smile \U0001F600"},
    };
    RegistryObject registry = OnScratch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HKEY created = nullptr;
        ASSERT_EQ(RegCreateKeyExW(scratch_.key(), c.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &created, nullptr),
                  ERROR_SUCCESS);
        const size_t blocks = host_.heap().LiveBlocks(registry.get());
        for (bool withBuffer : {false, true}) {
            SCOPED_TRACE(withBuffer ? "read into 64 bytes" : "size query");
            interposer_->ResetCounts();
            Buffer buffer;
            uint32_t size = UNTOUCHED;
            EXPECT_EQ(registry.GetKeyName(&size, created, withBuffer ? buffer.bytes : nullptr, 64),
                      ERR_UNEXPECTED);
            EXPECT_EQ(size, 0u);
            EXPECT_TRUE(buffer.UntouchedFrom(0)) << std::string(buffer.bytes, 16);
            EXPECT_EQ(registry.LastWinError().value,
                      static_cast<uint32_t>(ERROR_NO_UNICODE_TRANSLATION));
            ExpectOneQueryOf(created);
            const std::vector<CallRecord> conversions =
                CallsOf(*interposer_, "WideCharToMultiByte");
            ASSERT_EQ(conversions.size(), 1u) << "measured once, never converted";
            EXPECT_EQ(conversions[0].detail, static_cast<uint64_t>(CP_ACP));
            EXPECT_EQ(interposer_->Calls("GetLastError"), 0u);
            EXPECT_EQ(host_.heap().LiveBlocks(registry.get()), blocks);
        }
        RegCloseKey(created);
    }
}

// A name with an exact form is handed out in its code page bytes. A size query answers the
// larger of the name's UTF-16 length and its ANSI form with the zero, and a buffer must hold
// both; the form is measured, then converted, both in the process's ANSI code page.
TEST_F(KeyNameTest, NameWithAnExactFormIsHandedOutInItsCodePageBytes) {
    ASSERT_EQ(GetACP(), TEST_CODE_PAGE);
    struct Case {
        const char* what;
        std::wstring name;
        std::string ansi;  // its form in code page 1252
    };
    const Case cases[] = {
        {"Latin-1", L"Gr\u00fc\u00dfe",
         "Gr\xfc\xdf"
         "e"},
        {"the euro sign, 0x80 in the code page", L"\u20ac and \u00e9", "\x80 and \xe9"},
        {"ASCII", L"plain", "plain"},
    };
    RegistryObject registry = OnScratch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HKEY created = nullptr;
        ASSERT_EQ(RegCreateKeyExW(scratch_.key(), c.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &created, nullptr),
                  ERROR_SUCCESS);
        const uint32_t nameLength = Size(2 * c.name.size());

        interposer_->ResetCounts();
        uint32_t size = UNTOUCHED;
        EXPECT_EQ(registry.GetKeyName(&size, created, nullptr, 0), 0);
        EXPECT_EQ(size, nameLength) << "the UTF-16 length is the larger";
        EXPECT_EQ(interposer_->Calls("WideCharToMultiByte"), 1u) << "measured only";

        struct Attempt {
            uint32_t bufferSize;
            Status status;
        };
        for (const Attempt& read :
             {Attempt{nameLength - 1, ERR_BUFFER_TOO_SMALL}, Attempt{nameLength, 0},
              Attempt{Size(sizeof(Buffer::bytes)), 0}}) {
            SCOPED_TRACE("buffer of " + std::to_string(read.bufferSize));
            interposer_->ResetCounts();
            Buffer buffer;
            size = UNTOUCHED;
            EXPECT_EQ(registry.GetKeyName(&size, created, buffer.bytes, read.bufferSize),
                      read.status);
            EXPECT_EQ(registry.LastWinError().value, 0u);
            ExpectOneQueryOf(created);
            std::vector<uint64_t> codePages;
            for (const CallRecord& call : CallsOf(*interposer_, "WideCharToMultiByte")) {
                codePages.push_back(call.detail);
            }
            if (read.status == 0) {
                EXPECT_EQ(size, Size(c.ansi.size()));
                EXPECT_TRUE(buffer.Holds(c.ansi)) << std::string(buffer.bytes, 16);
                EXPECT_EQ(codePages, std::vector<uint64_t>(2, CP_ACP)) << "measured, converted";
            } else {
                EXPECT_EQ(size, 0u);
                EXPECT_TRUE(buffer.UntouchedFrom(0)) << std::string(buffer.bytes, 16);
                EXPECT_EQ(codePages, std::vector<uint64_t>{CP_ACP}) << "measured only";
            }
        }
        RegCloseKey(created);
    }
}

// A conversion that fails, at the measure or at the conversion itself, is ERR_UNEXPECTED with
// the failure's code as the last error, read from the thread with GetLastError; the size is 0
// and the buffer untouched.
TEST_F(KeyNameTest, AFailedConversionIsUnexpectedWithItsCode) {
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyExW(scratch_.key(), L"Gr\u00fc\u00dfe", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &created, nullptr),
              ERROR_SUCCESS);
    RegistryObject registry = OnScratch();
    const size_t blocks = host_.heap().LiveBlocks(registry.get());
    struct Case {
        const char* what;
        bool withBuffer;
        uint32_t nth;  // the failing WideCharToMultiByte call
        LONG code;
    };
    const Case cases[] = {
        {"size query, the measure", false, 1, ERROR_INVALID_FLAGS},
        {"read, the measure", true, 1, ERROR_INSUFFICIENT_BUFFER},
        {"read, the conversion", true, 2, ERROR_INSUFFICIENT_BUFFER},
        {"read, the conversion, no translation", true, 2, ERROR_NO_UNICODE_TRANSLATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        interposer_->ResetCounts();
        interposer_->FailCall("WideCharToMultiByte", c.nth, c.code);
        Buffer buffer;
        uint32_t size = UNTOUCHED;
        EXPECT_EQ(registry.GetKeyName(&size, created, c.withBuffer ? buffer.bytes : nullptr, 64),
                  ERR_UNEXPECTED);
        EXPECT_EQ(size, 0u);
        EXPECT_TRUE(buffer.UntouchedFrom(0)) << std::string(buffer.bytes, 16);
        EXPECT_EQ(registry.LastWinError().value, static_cast<uint32_t>(c.code));
        EXPECT_EQ(interposer_->Calls("WideCharToMultiByte"), c.nth);
        EXPECT_EQ(interposer_->Calls("GetLastError"), 1u);
        EXPECT_EQ(host_.heap().LiveBlocks(registry.get()), blocks);
    }
    interposer_->ResetCounts();
    Buffer buffer;
    EXPECT_EQ(registry.GetKeyName(nullptr, created, buffer.bytes, 64), 0) << "the next call works";
    EXPECT_TRUE(
        buffer.Holds("Gr\xfc\xdf"
                     "e"));
    RegCloseKey(created);
}

// Unlike GetKeyName, this call counts ANSI characters with the terminator, 8 + 1 = 9, both in a
// size query and in a read, and a buffer of exactly that size is enough.
TEST_F(KeyNameTest, NameByIndexOfSoftwareBySizeQueryAndBufferSize) {
    CreateSubKey(scratch_.key(), "Software");
    RegistryObject registry = OnScratch();
    struct Case {
        const char* name;
        bool withBuffer;
        uint32_t bufferSize;
        uint32_t reserved;
        Status status;
        std::optional<uint32_t> size;  // nullopt: not to be relied on
        const char* written;           // the name written, or null
        size_t untouchedFrom;          // the buffer holds its fill from here on
        uint32_t enumCalls;
    };
    // With 8 bytes the contents of the buffer are left open and checks start behind it. A non-zero
    // reserved argument gives ERR_NOT_IMPLEMENTED here, where GetKeyName gives ERR_BAD_PARAMETER,
    // and is refused before any enumeration.
    const Case cases[] = {
        {"size query", false, 0, 0, 0, 9, nullptr, 0, 1},
        {"size query with a size", false, 4, 0, 0, 9, nullptr, 0, 1},
        {"9 bytes", true, 9, 0, 0, 9, "Software", 9, 1},
        {"32 bytes", true, 32, 0, 0, 9, "Software", 9, 1},
        {"8 bytes", true, 8, 0, ERR_BUFFER_TOO_SMALL, std::nullopt, nullptr, 8, 1},
        // A zero-sized buffer has no first byte to clear.
        {"no bytes", true, 0, 0, ERR_BUFFER_TOO_SMALL, std::nullopt, nullptr, 0, 1},
        {"reserved", true, 32, 1, ERR_NOT_IMPLEMENTED, 0, nullptr, 0, 0},
        {"reserved, size query", false, 0, 7, ERR_NOT_IMPLEMENTED, 0, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        interposer_->ResetCounts();
        Buffer buffer;
        uint32_t size = UNTOUCHED;
        EXPECT_EQ(
            registry.GetKeyNameByIndex(&size, nullptr, 0, c.withBuffer ? buffer.bytes : nullptr,
                                       c.bufferSize, c.reserved),
            c.status);
        // After a buffer too small the size has no defined value, so it is not compared.
        if (c.size) {
            EXPECT_EQ(size, *c.size);
        }
        if (c.written != nullptr) {
            EXPECT_TRUE(buffer.Holds(c.written)) << std::string(buffer.bytes, 16);
        }
        EXPECT_TRUE(buffer.UntouchedFrom(c.untouchedFrom)) << std::string(buffer.bytes, 16);
        // Counts the ANSI and the wide function together, so the test does not depend on which of
        // them the module calls.
        EXPECT_EQ(interposer_->CallsInBothForms("RegEnumKeyExA"), c.enumCalls);
        // The enumeration itself reports the lack of room, so its error is kept; the size queries
        // succeed and leave 0.
        const uint32_t lastWinError = c.status == ERR_BUFFER_TOO_SMALL ? ERROR_MORE_DATA : 0;
        EXPECT_EQ(registry.LastWinError().value, lastWinError);
    }

    Buffer buffer;
    EXPECT_EQ(registry.GetKeyNameByIndex(nullptr, nullptr, 0, buffer.bytes, 9), 0) << "no size";
    EXPECT_TRUE(buffer.Holds("Software"));
}

TEST_F(KeyNameTest, NamesByIndexComeInTheRegistrysOrder) {
    // Created out of order and in mixed case, so neither the order of creation nor a
    // case-sensitive sort is likely to match by accident.
    for (const char* name : {"delta", "Alpha", "charlie", "bravo", "Echo"}) {
        CreateSubKey(scratch_.key(), name);
    }
    std::vector<std::string> expected;
    for (DWORD index = 0;; ++index) {
        char name[64];
        // Set again for each key: it goes in as the buffer's size and comes back as the name's
        // length without the terminator.
        DWORD length = sizeof(name);
        // Any error ends the loop, not just the end of the list; the check for five names catches
        // a loop that stopped early.
        if (RegEnumKeyExA(scratch_.key(), index, name, &length, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS) {
            break;
        }
        expected.emplace_back(name, length);
    }
    ASSERT_EQ(expected.size(), 5u);

    RegistryObject registry = OnScratch();
    interposer_->ResetCounts();
    std::vector<std::string> names;
    for (uint32_t index = 0; index < expected.size(); ++index) {
        Buffer buffer;
        uint32_t size = UNTOUCHED;
        ASSERT_EQ(registry.GetKeyNameByIndex(&size, nullptr, index, buffer.bytes, 64), 0) << index;
        // The reported size includes the terminator, one more than strlen gives.
        EXPECT_EQ(size, Size(std::strlen(buffer.bytes) + 1)) << index;
        names.emplace_back(buffer.bytes);
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(interposer_->CallsInBothForms("RegEnumKeyExA"), expected.size())
        << "one call per index";

    Buffer buffer;
    // The index one past the last sub-key, 5 for the five names. A caller can count up until it
    // gets ERR_KEY_NOT_FOUND.
    EXPECT_EQ(registry.GetKeyNameByIndex(nullptr, nullptr, Size(expected.size()), buffer.bytes, 64),
              ERR_KEY_NOT_FOUND);
    EXPECT_EQ(registry.LastWinError().value, static_cast<uint32_t>(ERROR_NO_MORE_ITEMS));
}

// Keeps what GetKeyName's native query saw of the host heap while it ran.
struct QueryProbe {
    // The heap and the owner are filled in by the test before the probe is activated; the fields
    // after them are written by ProbingQueryKey.
    tessel::Heap* heap = nullptr;
    tessel::Object owner = nullptr;
    size_t calls = 0;
    bool blockOnHeap = false;
    size_t ownerBytes = 0;
    ULONG length = 0;
};
// A global, because the replaced function has the native signature and no parameter through which
// a probe could be passed.
QueryProbe* activeProbe = nullptr;

using QueryKeyFn = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);

LONG WINAPI ProbingQueryKey(HANDLE key, int informationClass, void* information, ULONG length,
                            ULONG* resultLength) {
    if (activeProbe != nullptr) {
        ++activeProbe->calls;
        activeProbe->blockOnHeap = activeProbe->heap->Owns(information);
        activeProbe->ownerBytes = activeProbe->heap->LiveBytes(activeProbe->owner);
        activeProbe->length = length;
    }
    static const auto real =
        FromProcedure<QueryKeyFn>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryKey"));
    return real(key, informationClass, information, length, resultLength);
}

// Tests that change what the module finds at load.
class KeyNameLoadTest : public ModuleTest {
  protected:
    void TearDown() override {
        // The probe is a local of the test body and no longer exists here. A failed assertion can
        // leave the body before it clears the pointer, so it is cleared before the base class
        // takes the module down.
        activeProbe = nullptr;
        ModuleTest::TearDown();
    }
};

TEST_F(KeyNameLoadTest, WithoutTheNativeQueryNamesAreNotImplemented) {
    // Comes before Start because the module looks the function up while it loads.
    interposer_->HideProcedure("ZwQueryKey");
    ASSERT_EQ(Start(), 0);
    ScratchKey scratch;
    auto [status, registry] = RegistryObject::Create(host_);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(registry.SetRootPoint(scratch.RootText()), 0);
    ASSERT_EQ(registry.Ready(), 0);

    // With the native function absent, a non-zero reserved argument no longer gives
    // ERR_BAD_PARAMETER: the absence is checked first.
    for (uint32_t reserved : {0u, 1u}) {
        for (bool withBuffer : {false, true}) {
            SCOPED_TRACE(std::to_string(reserved) + (withBuffer ? " name" : " size query"));
            interposer_->ResetCounts();
            const uint64_t allocations = host_.heap().Allocations();
            Buffer buffer;
            uint32_t size = UNTOUCHED;
            EXPECT_EQ(registry.GetKeyName(&size, nullptr, withBuffer ? buffer.bytes : nullptr, 64,
                                          reserved),
                      ERR_NOT_IMPLEMENTED);
            EXPECT_EQ(size, 0u);
            EXPECT_TRUE(buffer.UntouchedFrom(0));
            EXPECT_EQ(host_.heap().Allocations(), allocations);
            // Refused without any intercepted call, not just without a native query.
            EXPECT_TRUE(interposer_->Log().empty()) << interposer_->LogText();
        }
    }
    // Names by index do not need the native query.
    CreateSubKey(scratch.key(), "Software");
    Buffer buffer;
    EXPECT_EQ(registry.GetKeyNameByIndex(nullptr, nullptr, 0, buffer.bytes, 64), 0);
    EXPECT_TRUE(buffer.Holds("Software"));
}

TEST_F(KeyNameLoadTest, QueryBlockIsOnTheObjectsHeapForTheCallOnly) {
    QueryProbe probe;
    interposer_->ReplaceProcedure("ZwQueryKey", &ProbingQueryKey);
    ASSERT_EQ(Start(), 0);
    ScratchKey scratch;
    auto [status, registry] = RegistryObject::Create(host_);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(registry.SetRootPoint(scratch.RootText()), 0);
    ASSERT_EQ(registry.Ready(), 0);
    probe.heap = &host_.heap();
    probe.owner = registry.get();
    activeProbe = &probe;

    const size_t bytes = host_.heap().LiveBytes(registry.get());
    Buffer buffer;
    uint32_t size = UNTOUCHED;
    EXPECT_EQ(registry.GetKeyName(&size, nullptr, buffer.bytes, sizeof(buffer.bytes)), 0);
    EXPECT_TRUE(buffer.Holds(scratch.name()));
    EXPECT_EQ(size, Size(scratch.name().size()));
    EXPECT_EQ(probe.calls, 1u);
    EXPECT_TRUE(probe.blockOnHeap) << "the query writes into a host block";
    EXPECT_EQ(probe.ownerBytes, bytes + QUERY_BLOCK_BYTES) << "of the object, 1024 bytes";
    EXPECT_EQ(probe.length, QUERY_BLOCK_BYTES);
    EXPECT_EQ(host_.heap().LiveBytes(registry.get()), bytes) << "freed before the return";
    activeProbe = nullptr;
}

}  // namespace
}  // namespace win32_reg::test

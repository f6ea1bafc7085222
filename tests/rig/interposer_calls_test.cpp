// Interposer on the fixture DLL: every function is reached, counted and logged, and fails
// where and how the test asks.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fixture/rig_fixture.h"
#include "support/scratch_key.h"
#include "support/import_patch.h"
#include "support/interposer.h"

namespace win32_reg::test {
namespace {

// Checks that an Interposer catches the calls which the fixture DLL makes through its imports,
// passes them on, logs them and fails them on request. The Rig functions make the calls from
// inside the DLL; the same Windows functions called directly from this program bypass the rig, so
// tests use them to prepare keys and to verify results without disturbing the counts. A schedule
// is set with FailCall or FailAll before the calls it concerns, and the log and counts are read
// afterwards. The patches last as long as the Interposer lives, and only one may be active at a
// time. Keys opened through the DLL must be closed through it or released before ExpectBalanced.
constexpr std::array<std::string_view, 26> importedFunctions = {
    "RegOpenKeyExA",       "RegOpenKeyExW",     "RegCreateKeyExA",  "RegCloseKey",
    "RegQueryInfoKeyA",    "RegQueryInfoKeyW",  "RegEnumKeyExA",    "RegEnumKeyExW",
    "RegEnumValueA",       "RegEnumValueW",     "RegQueryValueExA", "RegQueryValueExW",
    "RegSetValueExA",      "RegSetValueExW",    "RegDeleteKeyA",    "RegDeleteKeyW",
    "RegDeleteValueA",     "RegDeleteValueW",   "GetVersion",       "GetModuleHandleA",
    "GetProcAddress",      "GetCurrentProcess", "GetLastError",     "MultiByteToWideChar",
    "WideCharToMultiByte", "lstrlenA",
};
// Names the rig answers to as well. They are kept apart because the tests that look up import
// slots and per-call counts walk the table above.
constexpr std::array<std::string_view, 4> standIns = {"IsWow64Process", "ZwQueryKey",
                                                      "RegDeleteKeyExA", "RegDeleteKeyExW"};

const HKEY sentinelKey = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0xdeadbeef));
// Put into outputs before a call, so that an untouched output can be told from a written one.
constexpr DWORD sentinel = 0xdeadbeef;

// Reads through this program's own import, so the rig neither counts nor fails it. A value that is
// absent, or is not a DWORD, comes back as the sentinel; tests therefore must not store the
// sentinel itself.
DWORD ReadDword(HKEY key, const char* name) {
    DWORD value = sentinel;
    DWORD size = sizeof value;
    LONG status = RegGetValueA(key, nullptr, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
    return status == ERROR_SUCCESS ? value : sentinel;
}

// A key with one sub-key "child" and one value "number" = 0x12345678.
class InterposerCalls : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(scratch_.key(), nullptr);
        CreateSubKey(scratch_.key(), "child");
        const DWORD number = 0x12345678;
        // Written directly, before any Interposer exists, so the setup appears in no log.
        ASSERT_EQ(RegSetValueExA(scratch_.key(), "number", 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&number), sizeof number),
                  ERROR_SUCCESS);
    }

    HKEY key() const { return scratch_.key(); }

    ScratchKey scratch_;
};

TEST_F(InterposerCalls, InterceptsWhatTheModuleImports) {
    Interposer rig(RigFixtureModule());
    for (std::string_view function : importedFunctions) {
        EXPECT_TRUE(rig.Intercepts(function)) << function;
    }
    for (std::string_view function : standIns) {
        EXPECT_TRUE(rig.Intercepts(function)) << function;
    }
    EXPECT_FALSE(rig.Intercepts("RegDeleteTreeA")) << "imported, but no wrapper of it";
    EXPECT_FALSE(rig.Intercepts("NoSuchFunction"));
}

TEST_F(InterposerCalls, EachWrapperReachesItsOwnFunctionOnce) {
    // Pairs the name expected in the log with a callback that makes exactly one call through the
    // DLL. Whatever else a callback needs, it does with direct calls.
    struct Case {
        std::string_view function;
        std::function<void(Interposer&)> call;
    };
    const Case cases[] = {
        {"RegOpenKeyExA",
         [&](Interposer& rig) {
             HKEY opened = sentinelKey;
             ASSERT_EQ(RigOpenKey(key(), "child", KEY_READ, &opened), ERROR_SUCCESS);
             EXPECT_NE(opened, sentinelKey);
             // Closing through the DLL would add a RegCloseKey to the log and break the check for
             // a single call. The key is therefore released from the rig's books and closed
             // directly.
             rig.Release(opened);
             RegCloseKey(opened);
         }},
        {"RegCreateKeyExA",
         [&](Interposer& rig) {
             HKEY created = sentinelKey;
             DWORD disposition = sentinel;
             ASSERT_EQ(RigCreateKey(key(), "created", &created, &disposition), ERROR_SUCCESS);
             // The constant is a signed long, so the cast keeps the comparison between unsigned
             // values.
             EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
             rig.Release(created);
             RegCloseKey(created);
             EXPECT_TRUE(KeyExists(key(), "created"));
         }},
        {"RegCloseKey",
         [&](Interposer& rig) {
             HKEY own = nullptr;
             ASSERT_EQ(RegOpenKeyExA(key(), "child", 0, KEY_READ, &own), ERROR_SUCCESS);
             // The key was opened directly, where the rig could not see it. Adopt tells the rig of
             // it, so that the close through the DLL has an open to match.
             rig.Adopt(own);
             EXPECT_EQ(RigCloseKey(own), ERROR_SUCCESS);
         }},
        {"RegQueryInfoKeyA",
         [&](Interposer&) {
             // The expected count is asked for directly because the cases share one key. The
             // create case has already added "created" beside "child", so a fixed 1 would be wrong
             // by now.
             DWORD expected = 0;
             ASSERT_EQ(RegQueryInfoKeyA(key(), nullptr, nullptr, nullptr, &expected, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                       ERROR_SUCCESS);
             DWORD count = sentinel;
             EXPECT_EQ(RigCountSubKeys(key(), &count), ERROR_SUCCESS);
             EXPECT_EQ(count, expected);
         }},
        {"RegEnumKeyExA",
         [&](Interposer&) {
             char name[16] = "xxxx";
             DWORD size = sizeof name;
             EXPECT_EQ(RigEnumKey(key(), 0, name, &size), ERROR_SUCCESS);
             EXPECT_STREQ(name, "child");
             // The size goes in as the room in the buffer, 16, and comes back as the length
             // without the terminator, 5 for "child".
             EXPECT_EQ(size, 5u);
         }},
        {"RegEnumValueA",
         [&](Interposer&) {
             char name[16] = "xxxx";
             DWORD size = sizeof name;
             EXPECT_EQ(RigEnumValue(key(), 0, name, &size), ERROR_SUCCESS);
             // At this point "number" is still the sole value, since the cases that write values
             // come later in the table.
             EXPECT_STREQ(name, "number");
         }},
        {"RegQueryValueExA",
         [&](Interposer&) {
             DWORD type = sentinel, value = sentinel, size = sizeof value;
             EXPECT_EQ(
                 RigQueryValueA(key(), "number", &type, reinterpret_cast<BYTE*>(&value), &size),
                 ERROR_SUCCESS);
             EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
             EXPECT_EQ(value, 0x12345678u);
         }},
        {"RegQueryValueExW",
         [&](Interposer&) {
             DWORD type = sentinel, value = sentinel, size = sizeof value;
             EXPECT_EQ(
                 RigQueryValueW(key(), L"number", &type, reinterpret_cast<BYTE*>(&value), &size),
                 ERROR_SUCCESS);
             // The wide query reads the same value as the ANSI one: the name's form differs, the
             // DWORD data does not.
             EXPECT_EQ(value, 0x12345678u);
         }},
        {"RegSetValueExA",
         [&](Interposer&) {
             const DWORD value = 7;
             EXPECT_EQ(RigSetValueA(key(), "narrow", REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&value), sizeof value),
                       ERROR_SUCCESS);
             // The two set cases use different names and numbers, 7 here and 8 for the wide form,
             // so neither can pass on what the other wrote.
             EXPECT_EQ(ReadDword(key(), "narrow"), 7u);
         }},
        {"RegSetValueExW",
         [&](Interposer&) {
             const DWORD value = 8;
             EXPECT_EQ(RigSetValueW(key(), L"wide", REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&value), sizeof value),
                       ERROR_SUCCESS);
             EXPECT_EQ(ReadDword(key(), "wide"), 8u);
         }},
        {"RegDeleteKeyA",
         [&](Interposer&) {
             // Created and closed directly, so that the delete is the one call logged.
             HKEY doomed = nullptr;
             ASSERT_EQ(RegCreateKeyExA(key(), "doomed", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                       &doomed, nullptr),
                       ERROR_SUCCESS);
             RegCloseKey(doomed);
             EXPECT_EQ(RigDeleteKey(key(), "doomed"), ERROR_SUCCESS);
             EXPECT_FALSE(KeyExists(key(), "doomed"));
         }},
        {"RegDeleteValueA",
         [&](Interposer&) {
             const DWORD value = 9;
             ASSERT_EQ(RegSetValueExA(key(), "doomed", 0, REG_DWORD,
                                      reinterpret_cast<const BYTE*>(&value), sizeof value),
                       ERROR_SUCCESS);
             EXPECT_EQ(RigDeleteValue(key(), "doomed"), ERROR_SUCCESS);
             // The sentinel means that the value can no longer be read, which is how ReadDword
             // reports a deleted one.
             EXPECT_EQ(ReadDword(key(), "doomed"), sentinel);
         }},
        {"RegOpenKeyExW",
         [&](Interposer& rig) {
             HKEY opened = sentinelKey;
             ASSERT_EQ(RigOpenKeyW(key(), L"child", KEY_READ, &opened), ERROR_SUCCESS);
             EXPECT_NE(opened, sentinelKey);
             // Checked before Release, which would empty the list. The list holds this one key
             // because the earlier cases released or closed theirs.
             EXPECT_EQ(rig.OpenKeys(), std::vector<HKEY>{opened}) << "a key the module opened";
             rig.Release(opened);
             RegCloseKey(opened);
         }},
        {"RegQueryInfoKeyW",
         [&](Interposer&) {
             DWORD expected = 0;
             ASSERT_EQ(RegQueryInfoKeyW(key(), nullptr, nullptr, nullptr, &expected, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                       ERROR_SUCCESS);
             DWORD count = sentinel;
             EXPECT_EQ(RigCountSubKeysW(key(), &count), ERROR_SUCCESS);
             EXPECT_EQ(count, expected);
         }},
        {"RegEnumKeyExW",
         [&](Interposer&) {
             wchar_t name[16] = L"xxxx";
             // The wide functions take the room in characters. sizeof name would give 32, the
             // bytes, and claim twice the space there is.
             DWORD size = 16;
             EXPECT_EQ(RigEnumKeyW(key(), 0, name, &size), ERROR_SUCCESS);
             EXPECT_STREQ(name, L"child");
             EXPECT_EQ(size, 5u);
         }},
        {"RegEnumValueW",
         [&](Interposer&) {
             // By now the key also holds the values written by the two set cases, so the name at
             // index 0 is taken from a direct call instead of being assumed.
             wchar_t expected[16] = L"";
             DWORD expectedSize = 16;
             ASSERT_EQ(RegEnumValueW(key(), 0, expected, &expectedSize, nullptr, nullptr, nullptr,
                                     nullptr),
                       ERROR_SUCCESS);
             wchar_t name[16] = L"xxxx";
             DWORD size = 16;
             EXPECT_EQ(RigEnumValueW(key(), 0, name, &size), ERROR_SUCCESS);
             EXPECT_STREQ(name, expected);
             EXPECT_EQ(size, expectedSize);
         }},
        {"RegDeleteKeyW",
         [&](Interposer&) {
             HKEY doomed = nullptr;
             ASSERT_EQ(RegCreateKeyExW(key(), L"doomed", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                       &doomed, nullptr),
                       ERROR_SUCCESS);
             RegCloseKey(doomed);
             EXPECT_EQ(RigDeleteKeyW(key(), L"doomed"), ERROR_SUCCESS);
             EXPECT_FALSE(KeyExists(key(), "doomed"));
         }},
        {"RegDeleteValueW",
         [&](Interposer&) {
             const DWORD value = 9;
             // The ANSI and wide delete cases can both use the name "doomed", as each creates the
             // value anew and removes it.
             ASSERT_EQ(RegSetValueExA(key(), "doomed", 0, REG_DWORD,
                                      reinterpret_cast<const BYTE*>(&value), sizeof value),
                       ERROR_SUCCESS);
             EXPECT_EQ(RigDeleteValueW(key(), L"doomed"), ERROR_SUCCESS);
             EXPECT_EQ(ReadDword(key(), "doomed"), sentinel);
         }},
        {"GetVersion", [](Interposer&) { EXPECT_EQ(RigVersion(), GetVersion()); }},
        {"GetModuleHandleA",
         [](Interposer&) {
             EXPECT_EQ(RigModule("kernel32.dll"), GetModuleHandleW(L"kernel32.dll"));
         }},
        {"GetProcAddress",
         [](Interposer&) {
             HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
             EXPECT_EQ(RigProcedure(kernel32, "GetTickCount"),
                       GetProcAddress(kernel32, "GetTickCount"));
         }},
        {"GetCurrentProcess",
         [](Interposer&) { EXPECT_EQ(RigCurrentProcess(), GetCurrentProcess()); }},
        {"GetLastError",
         [](Interposer&) {
             // The last error belongs to the thread, not to a module, so a code set by this
             // program is what the DLL reads.
             SetLastError(1234);
             EXPECT_EQ(RigLastError(), 1234u);
         }},
        {"MultiByteToWideChar",
         [](Interposer&) {
             wchar_t wide[8] = L"xxxxxxx";
             // Three letters and the terminator make 4. The buffer is filled with x beforehand, so
             // the terminator must have been written for the comparison to hold.
             EXPECT_EQ(RigToWide("abc", wide, 8), 4);
             EXPECT_STREQ(wide, L"abc");
         }},
        {"WideCharToMultiByte",
         [](Interposer&) {
             char text[8] = "xxxxxxx";
             EXPECT_EQ(RigToAnsi(L"abc", text, 8), 4);
             EXPECT_STREQ(text, "abc");
         }},
        {"lstrlenA", [](Interposer&) { EXPECT_EQ(RigLength("abcd"), 4); }},
    };
    Interposer rig(RigFixtureModule());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // One rig serves the whole table, so the counts and the log are cleared before each case.
        // The registry is not, and later cases see what earlier ones left.
        rig.ResetCounts();
        c.call(rig);
        for (std::string_view function : importedFunctions) {
            // Going through the whole table for each case also catches a wrapper that counts under
            // a neighbour's name, such as the wide form under the ANSI one.
            EXPECT_EQ(rig.Calls(function), function == c.function ? 1u : 0u) << function;
        }
        // Covers the names that the loop above does not ask about, and guards the index below.
        ASSERT_EQ(rig.Log().size(), 1u);
        EXPECT_EQ(rig.Log()[0].function, c.function);
        EXPECT_FALSE(rig.Log()[0].injected);
    }
    // Fails if one of the callbacks left a key open in the rig's books.
    rig.ExpectBalanced();
}

TEST_F(InterposerCalls, LogKeepsTheArgumentsAndResults) {
    Interposer rig(RigFixtureModule());
    HKEY opened = nullptr;
    // The extra view flag makes the mask differ from a plain KEY_READ, so the log must have kept
    // the mask as it was passed.
    ASSERT_EQ(RigOpenKey(key(), "child", KEY_READ | KEY_WOW64_64KEY, &opened), ERROR_SUCCESS);
    HKEY missing = sentinelKey;
    EXPECT_EQ(RigOpenKey(key(), "missing", KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    const DWORD value = 1;
    EXPECT_EQ(RigSetValueW(key(), L"\u00e9t\u00e9", REG_DWORD,
                           reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    char name[16];
    DWORD size = sizeof name;
    // There is one sub-key, so index 3 is past the end. It also gives the log an index that cannot
    // be mistaken for a default of 0.
    EXPECT_EQ(RigEnumKey(key(), 3, name, &size), ERROR_NO_MORE_ITEMS);

    // A reference to the rig's own log, not a copy, so its entries have to be checked before
    // ResetCounts clears them below.
    const std::vector<CallRecord>& log = rig.Log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].function, "RegOpenKeyExA");
    EXPECT_EQ(log[0].key, key());
    EXPECT_EQ(log[0].name, "child");
    EXPECT_EQ(log[0].detail, static_cast<uint64_t>(KEY_READ | KEY_WOW64_64KEY));
    EXPECT_EQ(log[0].result, ERROR_SUCCESS);
    // The failed open handed out nothing, so the one key in the list comes from the first call.
    EXPECT_EQ(log[0].opened, rig.OpenKeys().at(0));
    EXPECT_EQ(log[1].name, "missing");
    EXPECT_EQ(log[1].result, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(log[1].opened, nullptr);
    EXPECT_EQ(log[2].function, "RegSetValueExW");
    // The wide name is logged in UTF-8: U+00E9 becomes the two bytes C3 A9, and the t between
    // stays one byte.
    EXPECT_EQ(log[2].name, "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(log[2].detail, static_cast<uint64_t>(REG_DWORD));
    EXPECT_EQ(log[3].function, "RegEnumKeyExA");
    EXPECT_EQ(log[3].detail, 3u);
    EXPECT_EQ(log[3].result, ERROR_NO_MORE_ITEMS);

    EXPECT_NE(Describe(log[1]).find("\"missing\""), std::string::npos) << Describe(log[1]);

    EXPECT_NE(rig.LogText().find("RegSetValueExW"), std::string::npos);
    rig.ResetCounts();
    EXPECT_TRUE(rig.Log().empty());
    EXPECT_EQ(rig.Calls("RegOpenKeyExA"), 0u);

    // A predefined root has no path of its own to look up, so Describe is expected to print its
    // short name.
    HKEY hive = nullptr;
    ASSERT_EQ(RigOpenKey(HKEY_CURRENT_USER, scratch_.path().c_str(), KEY_READ, &hive),
              ERROR_SUCCESS);
    EXPECT_NE(Describe(rig.Log().at(0)).find("HKCU"), std::string::npos);
    EXPECT_EQ(RigCloseKey(hive), ERROR_SUCCESS);

    // The wide functions log their names in UTF-8, their access masks and indexes as the ANSI
    // ones do, and a key that RegOpenKeyExW hands out is open until its close.
    rig.ResetCounts();
    HKEY wide = sentinelKey;
    // The failed open comes first and leaves the sentinel, then the same variable receives the
    // real key, so the two log entries must differ in their opened field.
    EXPECT_EQ(RigOpenKeyW(key(), L"\u4e2d", KEY_READ, &wide), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RigOpenKeyW(key(), L"child", KEY_WRITE, &wide), ERROR_SUCCESS);
    wchar_t wideName[16];
    DWORD wideSize = 16;
    EXPECT_EQ(RigEnumValueW(key(), 5, wideName, &wideSize), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RigDeleteValueW(key(), L"\u0141\u00f3d\u017a"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RigDeleteKeyW(key(), L"Gr\u00fc\u00dfe"), ERROR_FILE_NOT_FOUND);
    const std::vector<CallRecord>& wideLog = rig.Log();
    ASSERT_EQ(wideLog.size(), 5u);
    EXPECT_EQ(wideLog[0].function, "RegOpenKeyExW");
    // U+4E2D takes three bytes in UTF-8, E4 B8 AD.
    EXPECT_EQ(wideLog[0].name, "\xe4\xb8\xad");
    EXPECT_EQ(wideLog[0].detail, static_cast<uint64_t>(KEY_READ));
    EXPECT_EQ(wideLog[0].opened, nullptr);
    EXPECT_EQ(wideLog[1].name, "child");
    EXPECT_EQ(wideLog[1].detail, static_cast<uint64_t>(KEY_WRITE));
    EXPECT_EQ(wideLog[1].opened, wide);
    // The first key was opened before two calls of ResetCounts and is still listed, ahead of the
    // new one: a reset clears counts and log, but not the books of open keys.
    EXPECT_EQ(rig.OpenKeys(), (std::vector<HKEY>{opened, wide}));
    EXPECT_EQ(wideLog[2].function, "RegEnumValueW");
    EXPECT_EQ(wideLog[2].detail, 5u);
    EXPECT_EQ(wideLog[2].result, ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(wideLog[3].function, "RegDeleteValueW");
    // The literal is split because a hex escape takes in each hex digit that follows. Written as
    // one piece, the letter d would become part of the escape before it. The same holds for the e
    // in the key name below.
    EXPECT_EQ(wideLog[3].name,
              "\xc5\x81\xc3\xb3"
              "d\xc5\xba");
    EXPECT_EQ(wideLog[4].function, "RegDeleteKeyW");
    EXPECT_EQ(wideLog[4].name,
              "Gr\xc3\xbc\xc3\x9f"
              "e");
    // Both keys are closed through the DLL, so that the rig sees the closes and the balance holds.
    EXPECT_EQ(RigCloseKey(wide), ERROR_SUCCESS);
    EXPECT_EQ(RigCloseKey(opened), ERROR_SUCCESS);
    rig.ExpectBalanced();
}

TEST_F(InterposerCalls, FailCallFailsTheNthCallOnly) {
    // The first, a middle and the last of the four calls; the calls on either side must succeed.
    for (uint32_t nth : {1u, 2u, 4u}) {
        SCOPED_TRACE(nth);
        Interposer rig(RigFixtureModule());
        rig.FailCall("RegOpenKeyExA", nth, ERROR_ACCESS_DENIED);
        for (uint32_t call = 1; call <= 4; ++call) {
            HKEY opened = sentinelKey;
            LONG status = RigOpenKey(key(), "child", KEY_READ, &opened);
            if (call == nth) {
                EXPECT_EQ(status, ERROR_ACCESS_DENIED);
                // A caller that ignores the status must not find a plausible key here.
                EXPECT_EQ(opened, sentinelKey);
                EXPECT_TRUE(rig.Log().back().injected);
            } else {
                ASSERT_EQ(status, ERROR_SUCCESS) << "call " << call;
                EXPECT_EQ(RigCloseKey(opened), ERROR_SUCCESS);
            }
        }
        EXPECT_EQ(rig.Calls("RegOpenKeyExA"), 4u);
        // Four calls, one failed, so three keys were handed out. The failed call still counts as a
        // call in the line above.
        EXPECT_EQ(rig.KeysOpened(), 3u);
        rig.ExpectBalanced();
    }
}

TEST_F(InterposerCalls, FailCallCountsFromTheCallsAlreadyMade) {
    Interposer rig(RigFixtureModule());
    char name[16];
    DWORD size = sizeof name;
    ASSERT_EQ(RigEnumKey(key(), 0, name, &size), ERROR_SUCCESS);
    rig.ResetCounts();  // counts restart, the schedule does not
    // The successful call left 5 in size, too little for "child" and its terminator, so without
    // this the next call would fail with ERROR_MORE_DATA.
    size = sizeof name;
    ASSERT_EQ(RigEnumKey(key(), 0, name, &size), ERROR_SUCCESS);
    // The numbers count from here, not from the reset. One call has already been made, so 2 and 3
    // mean the second and third calls in the loop below, which are the third and fourth since the
    // reset.
    rig.FailCall("RegEnumKeyExA", 2, ERROR_NOT_ENOUGH_MEMORY);
    rig.FailCall("RegEnumKeyExA", 3, ERROR_OUTOFMEMORY);

    std::vector<LONG> results;
    for (int call = 0; call < 4; ++call) {
        size = sizeof name;
        results.push_back(RigEnumKey(key(), 0, name, &size));
    }
    EXPECT_EQ(results, (std::vector<LONG>{ERROR_SUCCESS, ERROR_NOT_ENOUGH_MEMORY, ERROR_OUTOFMEMORY,
                                          ERROR_SUCCESS}));
    // One call before the schedule was set and four in the loop.
    EXPECT_EQ(rig.Calls("RegEnumKeyExA"), 5u);
}

TEST_F(InterposerCalls, FailedCallsLeaveOutputsAndRegistryAlone) {
    Interposer rig(RigFixtureModule());
    rig.FailCall("RegSetValueExA", 1, ERROR_ACCESS_DENIED);
    const DWORD value = 5;
    EXPECT_EQ(RigSetValueA(key(), "blocked", REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof value),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadDword(key(), "blocked"), sentinel) << "the registry must not have been written";
    // The schedule covered one call. The same call again goes through, which shows that the first
    // was stopped by the rig and not by the registry.
    EXPECT_EQ(RigSetValueA(key(), "blocked", REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof value),
              ERROR_SUCCESS);
    EXPECT_EQ(ReadDword(key(), "blocked"), 5u);

    rig.FailCall("RegQueryValueExW", 1, ERROR_MORE_DATA);
    // A size this large would be false for a four-byte variable. The call is failed before Windows
    // gets to use it, so the sentinel can stand in for it.
    DWORD type = sentinel, data = sentinel, size = sentinel;
    EXPECT_EQ(RigQueryValueW(key(), L"number", &type, reinterpret_cast<BYTE*>(&data), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(type, sentinel);
    EXPECT_EQ(data, sentinel);
    EXPECT_EQ(size, sentinel);

    rig.FailCall("RegCreateKeyExA", 1, ERROR_ACCESS_DENIED);
    HKEY created = sentinelKey;
    DWORD disposition = sentinel;
    EXPECT_EQ(RigCreateKey(key(), "never", &created, &disposition), ERROR_ACCESS_DENIED);
    EXPECT_EQ(created, sentinelKey);
    EXPECT_EQ(disposition, sentinel);
    EXPECT_FALSE(KeyExists(key(), "never"));
    // No key was handed out, so none is counted, although the create was called.
    EXPECT_EQ(rig.KeysOpened(), 0u);

    rig.FailCall("RegDeleteKeyA", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(RigDeleteKey(key(), "child"), ERROR_ACCESS_DENIED);
    // "child" must outlive this delete, because the wide calls below open and delete it again.
    EXPECT_TRUE(KeyExists(key(), "child"));

    // The wide forms alike.
    rig.FailCall("RegOpenKeyExW", 1, ERROR_ACCESS_DENIED);
    HKEY opened = sentinelKey;
    EXPECT_EQ(RigOpenKeyW(key(), L"child", KEY_READ, &opened), ERROR_ACCESS_DENIED);
    EXPECT_EQ(opened, sentinelKey);
    EXPECT_EQ(rig.KeysOpened(), 0u);
    rig.FailCall("RegQueryInfoKeyW", 1, ERROR_INVALID_HANDLE);
    DWORD count = sentinel;
    EXPECT_EQ(RigCountSubKeysW(key(), &count), ERROR_INVALID_HANDLE);
    EXPECT_EQ(count, sentinel);
    // The two wide enumerations have the same parameters here, so one body checks both: sub-keys
    // first, then values.
    for (const bool values : {false, true}) {
        rig.FailCall(values ? "RegEnumValueW" : "RegEnumKeyExW", 1, ERROR_MORE_DATA);
        wchar_t name[16] = L"xxxx";
        // This overstates the 16-character buffer and would be wrong for a real call; the injected
        // failure returns before the registry function sees it.
        DWORD nameSize = sentinel;
        EXPECT_EQ(values ? RigEnumValueW(key(), 0, name, &nameSize)
                         : RigEnumKeyW(key(), 0, name, &nameSize),
                  ERROR_MORE_DATA);
        EXPECT_STREQ(name, L"xxxx");
        EXPECT_EQ(nameSize, sentinel);
    }
    rig.FailCall("RegDeleteKeyW", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(RigDeleteKeyW(key(), L"child"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(KeyExists(key(), "child"));
    rig.FailCall("RegDeleteValueW", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(RigDeleteValueW(key(), L"number"), ERROR_ACCESS_DENIED);
    // The original number shows that the delete did not reach the registry.
    EXPECT_EQ(ReadDword(key(), "number"), 0x12345678u);
    rig.ExpectBalanced();
}

TEST_F(InterposerCalls, FailAllLastsUntilStopped) {
    Interposer rig(RigFixtureModule());
    rig.FailAll("RegQueryInfoKeyA", ERROR_INVALID_HANDLE);
    for (int call = 0; call < 3; ++call) {
        // Set anew on each pass, so each failed call is checked for an untouched count.
        DWORD count = sentinel;
        EXPECT_EQ(RigCountSubKeys(key(), &count), ERROR_INVALID_HANDLE);
        EXPECT_EQ(count, sentinel);
    }
    rig.StopFailing("RegQueryInfoKeyA");
    DWORD count = sentinel;
    EXPECT_EQ(RigCountSubKeys(key(), &count), ERROR_SUCCESS);
    EXPECT_EQ(count, 1u);
    // Three failed calls and one that went through; FailAll does not keep calls from being
    // counted.
    EXPECT_EQ(rig.Calls("RegQueryInfoKeyA"), 4u);
}

TEST_F(InterposerCalls, KernelFailuresReportThroughTheLastError) {
    Interposer rig(RigFixtureModule());
    // These functions return a handle, a pointer or a length, not an error code. An injected
    // failure therefore has to return null or 0 and put its code in the thread's last error.
    struct Case {
        std::string_view function;
        LONG error;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"GetModuleHandleA", ERROR_MOD_NOT_FOUND,
         [] { EXPECT_EQ(RigModule("kernel32.dll"), nullptr); }},
        {"GetProcAddress", ERROR_PROC_NOT_FOUND,
         [] {
             EXPECT_EQ(RigProcedure(GetModuleHandleW(L"kernel32.dll"), "GetTickCount"), nullptr);
         }},
        {"MultiByteToWideChar", ERROR_NO_UNICODE_TRANSLATION,
         [] {
             wchar_t wide[8] = L"xxxxxxx";
             EXPECT_EQ(RigToWide("abc", wide, 8), 0);
             // The failed conversion leaves the buffer as it was filled, with no terminator
             // written at its start.
             EXPECT_STREQ(wide, L"xxxxxxx");
         }},
        {"WideCharToMultiByte", ERROR_INSUFFICIENT_BUFFER,
         [] {
             char text[8] = "xxxxxxx";
             EXPECT_EQ(RigToAnsi(L"abc", text, 8), 0);
             EXPECT_STREQ(text, "xxxxxxx");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // Schedules are kept per function, so 1 means the next call of this function, whatever the
        // earlier cases called.
        rig.FailCall(c.function, 1, c.error);
        // Cleared so that a code left by the case before cannot pass for this one.
        SetLastError(0);
        c.check();
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
        EXPECT_TRUE(rig.Log().back().injected);
    }
    // GetLastError itself answers the code.
    rig.FailCall("GetLastError", 1, ERROR_BAD_PATHNAME);
    SetLastError(0);
    EXPECT_EQ(RigLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME));
    // The injected code was the answer to one call and was not stored, so the next call reads the
    // 0 set above.
    EXPECT_EQ(RigLastError(), 0u);
}

TEST_F(InterposerCalls, BookkeepingKeepsTheLastError) {
    // The wrappers record each call, and that work may itself change the thread's last error. The
    // code 4321 must come through a wrapped lstrlenA, or the DLL would read the rig's error
    // instead of its own.
    Interposer rig(RigFixtureModule());
    // lstrlenA and GetLastError both pass through the wrappers.
    EXPECT_EQ(RigLastErrorAcrossLength(4321, "abc"), 4321u);
    EXPECT_EQ(rig.Calls("lstrlenA"), 1u);
    EXPECT_EQ(rig.Calls("GetLastError"), 1u);
}

TEST_F(InterposerCalls, MisuseIsATestFailure) {
    Interposer rig(RigFixtureModule());
    // Neither GetVersion nor lstrlenA has a return value that reports an error, so a schedule for
    // them is refused when it is set.
    EXPECT_NONFATAL_FAILURE(rig.FailCall("GetVersion", 1, ERROR_ACCESS_DENIED),
                            "cannot be made to fail");
    EXPECT_NONFATAL_FAILURE(rig.FailAll("lstrlenA", ERROR_ACCESS_DENIED), "cannot be made to fail");
    EXPECT_NONFATAL_FAILURE(rig.FailCall("RegDeleteTreeW", 1, ERROR_ACCESS_DENIED),
                            "does not know RegDeleteTreeW");
    // The name without its A or W suffix is not one of the wrappers. Asking for its count is
    // reported too, since a silent 0 would let a misspelt check pass.
    EXPECT_NONFATAL_FAILURE(rig.Calls("RegOpenKey"), "does not know RegOpenKey");
    // Calls are numbered from 1, so a failure set for call 0 could never happen.
    EXPECT_NONFATAL_FAILURE(rig.FailCall("RegOpenKeyExA", 0, ERROR_ACCESS_DENIED), "from 1");
    EXPECT_EQ(RigVersion(), GetVersion());
}

TEST_F(InterposerCalls, OnlyOneInterposerAtATime) {
    Interposer rig(RigFixtureModule());
    // Gives the active rig a state of its own that the refused one could disturb.
    rig.SetVersion(0x80000A04);
    // The braces end the second object's life inside the macro, so its destructor has also run
    // before the checks below.
    EXPECT_NONFATAL_FAILURE({ Interposer second(RigFixtureModule()); },
                            "another Interposer is still active");
    // The refused one neither patched nor unpatched anything.
    EXPECT_EQ(RigVersion(), 0x80000A04u);
    // The one call is the RigVersion just above. A count of 1 shows that the first rig still
    // receives calls and that its counts are its own.
    EXPECT_EQ(rig.Calls("GetVersion"), 1u);
}

TEST_F(InterposerCalls, RefusesTheTestProgramAndNoModule) {
    // Both the program's own module and a null module are refused with the same message.
    EXPECT_NONFATAL_FAILURE({ Interposer own(GetModuleHandleW(nullptr)); }, "test program");
    EXPECT_NONFATAL_FAILURE({ Interposer none(nullptr); }, "test program");
    // Neither stayed active.
    Interposer rig(RigFixtureModule());
    // Had a refused object stayed registered as active, this rig would have been refused in turn
    // and would intercept nothing.
    EXPECT_TRUE(rig.Intercepts("GetVersion"));
}

TEST_F(InterposerCalls, DestructionRestoresEveryImport) {
    // Taken before the rig exists, so that the stored values are the real addresses. They are kept
    // in the order of the name table, which lets the loop below name a slot by its index.
    std::vector<ImportSlot> before;
    for (std::string_view function : importedFunctions) {
        std::vector<ImportSlot> slots = FindImportSlots(RigFixtureModule(), function);
        ASSERT_EQ(slots.size(), 1u) << function;
        before.push_back(slots[0]);
    }
    {
        Interposer rig(RigFixtureModule());
        rig.SetVersion(0x80000A04);
        rig.FailAll("RegOpenKeyExA", ERROR_ACCESS_DENIED);
        for (const ImportSlot& slot : before) {
            // The slots are redirected from construction on, including those of functions for
            // which no failure or answer was set.
            EXPECT_NE(*slot.address, slot.value);
        }
        EXPECT_EQ(RigVersion(), 0x80000A04u);
    }
    // The addresses stay valid after the rig is gone, because they point into the DLL, which is
    // still loaded.
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(*before[i].address, before[i].value) << importedFunctions[i];
    }
    EXPECT_EQ(RigVersion(), GetVersion());
    HKEY opened = nullptr;
    // FailAll was still in force when the rig was destroyed, so success here shows that the
    // failure ended with it.
    ASSERT_EQ(RigOpenKey(key(), "child", KEY_READ, &opened), ERROR_SUCCESS);
    RegCloseKey(opened);

    // The next Interposer starts from nothing.
    Interposer next(RigFixtureModule());
    EXPECT_EQ(RigVersion(), GetVersion());
    // The calls of RigVersion made under the first rig, and between the two, are not carried over.
    EXPECT_EQ(next.Calls("GetVersion"), 1u);
    // Under a new rig the open is intercepted again, yet the earlier FailAll must not apply to it.
    ASSERT_EQ(RigOpenKey(key(), "child", KEY_READ, &opened), ERROR_SUCCESS);
    EXPECT_EQ(RigCloseKey(opened), ERROR_SUCCESS);
    next.ExpectBalanced();
}

}  // namespace
}  // namespace win32_reg::test

// What the platform reports through an Interposer: version, WOW64, the procedures that
// GetProcAddress finds, and the stand-ins it hands out.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "fixture/rig_fixture.h"
#include "support/scratch_key.h"
#include "support/interposer.h"

namespace win32_reg::test {
namespace {

// Neither TRUE nor FALSE, so a test can tell an answer that was written from a variable left
// untouched.
constexpr BOOL sentinelBool = 0x5a5a;
// The constant does not fit a positive LONG; the cast gives the negative value that a status has
// when returned as LONG.
constexpr LONG statusAccessDenied = static_cast<LONG>(0xC0000022);

// The step through void* avoids the compiler warning about casting between unlike function types.
// Nothing checks the signature, so the caller must name the right one, calling convention
// included.
template <class Function>
Function As(FARPROC procedure) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(procedure));
}

// Has the same signature as FARPROC, so its address can be handed over and compared without a
// cast.
INT_PTR WINAPI FakeProcedure() {
    return 42;
}

// GetModuleHandleW adds no reference to the module, so there is nothing to free.
HMODULE Kernel32() {
    return GetModuleHandleW(L"kernel32.dll");
}
HMODULE Ntdll() {
    return GetModuleHandleW(L"ntdll.dll");
}

TEST(InterposerPlatform, SetVersionAnswersGetVersion) {
    // Zero is included because it must count as a version that was set, not as "none set".
    for (DWORD version : {0x80000A04u, 0x0A280105u, 0u}) {
        SCOPED_TRACE(version);
        {
            Interposer rig(RigFixtureModule());
            rig.SetVersion(version);
            EXPECT_EQ(RigVersion(), version);
            EXPECT_EQ(RigVersion(), version);
            // Calls answered by the Interposer are counted like real ones.
            EXPECT_EQ(rig.Calls("GetVersion"), 2u);
            EXPECT_TRUE(rig.Log().back().injected);
        }
        // The Interposer went out of scope with the block above, so the module must reach the real
        // GetVersion again.
        EXPECT_EQ(RigVersion(), GetVersion());
    }
}

TEST(InterposerPlatform, IsWow64ProcessIsRealUnlessTold) {
    Interposer rig(RigFixtureModule());
    BOOL wow64 = sentinelBool;
    EXPECT_EQ(RigIsWow64(&wow64), ERROR_SUCCESS);
    // Holds because the tests run as a 64-bit process; a 32-bit one on 64-bit Windows would get
    // TRUE.
    EXPECT_EQ(wow64, FALSE) << "a 64-bit process";
    EXPECT_EQ(rig.Calls("IsWow64Process"), 1u);
    EXPECT_FALSE(rig.Log().back().injected);
}

TEST(InterposerPlatform, SetWow64AnswersIsWow64Process) {
    // False matches the real answer here, so in that pass it is the sentinel that proves a value
    // was written.
    for (bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        Interposer rig(RigFixtureModule());
        rig.SetWow64(answer);
        BOOL wow64 = sentinelBool;
        EXPECT_EQ(RigIsWow64(&wow64), ERROR_SUCCESS);
        EXPECT_EQ(wow64, answer ? TRUE : FALSE);
        EXPECT_EQ(rig.Calls("IsWow64Process"), 1u);
        // The module looks IsWow64Process up by name when asked, and that lookup is logged as a
        // call of its own.
        EXPECT_EQ(rig.Calls("GetProcAddress"), 1u);
    }
    BOOL wow64 = sentinelBool;
    EXPECT_EQ(RigIsWow64(&wow64), ERROR_SUCCESS);
    EXPECT_EQ(wow64, FALSE);
}

TEST(InterposerPlatform, FailWow64ProcessFailsWithTheLastError) {
    for (DWORD error :
         {static_cast<DWORD>(ERROR_ACCESS_DENIED), static_cast<DWORD>(ERROR_INVALID_HANDLE)}) {
        SCOPED_TRACE(error);
        Interposer rig(RigFixtureModule());
        // The first pass relies on the default error, access denied. The second sets an answer
        // beforehand, to show that the failure wins over it.
        if (error == ERROR_ACCESS_DENIED) {
            rig.FailWow64Process();
        } else {
            rig.SetWow64(true);
            rig.FailWow64Process(error);
        }
        BOOL wow64 = sentinelBool;
        EXPECT_EQ(RigIsWow64(&wow64), static_cast<LONG>(error));
        // A failed call must leave the output as the caller set it.
        EXPECT_EQ(wow64, sentinelBool);
    }
}

TEST(InterposerPlatform, HideProcedureHidesThatNameOnly) {
    struct Case {
        HMODULE module;
        const char* hidden;
        const char* neighbour;
    };
    const Case cases[] = {
        {Ntdll(), "ZwQueryKey", "ZwClose"},
        {Kernel32(), "IsWow64Process", "GetTickCount"},
        {GetModuleHandleW(L"advapi32.dll"), "RegDeleteKeyExA", "RegDeleteTreeA"},
        {GetModuleHandleW(L"advapi32.dll"), "RegDeleteKeyExW", "RegDeleteTreeW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hidden);
        Interposer rig(RigFixtureModule());
        rig.HideProcedure(c.hidden);
        // Clears any older code, so the error checked below must come from this lookup.
        SetLastError(0);
        EXPECT_EQ(RigProcedure(c.module, c.hidden), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
        EXPECT_EQ(RigProcedure(c.module, c.neighbour), GetProcAddress(c.module, c.neighbour));
        // The hidden name and its neighbour make 2. The lookups the test makes itself for
        // comparison are not counted.
        EXPECT_EQ(rig.Calls("GetProcAddress"), 2u);
    }
    // Either form of RegDeleteKeyEx hidden, the other is still handed out as its stand-in.
    const HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
    for (const char* hidden : {"RegDeleteKeyExA", "RegDeleteKeyExW"}) {
        SCOPED_TRACE(hidden);
        Interposer rig(RigFixtureModule());
        rig.HideProcedure(hidden);
        const char* other =
            std::string_view(hidden) == "RegDeleteKeyExA" ? "RegDeleteKeyExW" : "RegDeleteKeyExA";
        const FARPROC standIn = RigProcedure(advapi, other);
        EXPECT_NE(standIn, nullptr);
        EXPECT_NE(standIn, GetProcAddress(advapi, other));
    }
    // No Interposer is alive here, so every name hidden above must resolve to its real address
    // again.
    for (const Case& c : cases) {
        EXPECT_EQ(RigProcedure(c.module, c.hidden), GetProcAddress(c.module, c.hidden));
    }
}

TEST(InterposerPlatform, HiddenIsWow64ProcessWinsOverSetWow64) {
    Interposer rig(RigFixtureModule());
    rig.SetWow64(true);
    rig.HideProcedure("IsWow64Process");
    BOOL wow64 = sentinelBool;
    // The lookup fails before there is anything to call, so its error comes back, the answer set
    // above is never used and the call count stays at 0.
    EXPECT_EQ(RigIsWow64(&wow64), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(wow64, sentinelBool);
    EXPECT_EQ(rig.Calls("IsWow64Process"), 0u);
}

TEST(InterposerPlatform, ReplaceProcedureHandsOutTheTestsFunction) {
    Interposer rig(RigFixtureModule());
    rig.ReplaceProcedure("GetTickCount", &FakeProcedure);
    FARPROC found = RigProcedure(Kernel32(), "GetTickCount");
    ASSERT_EQ(found, &FakeProcedure);
    EXPECT_EQ(found(), 42);
    // Calling the fake logs nothing, so the last entry is still the lookup, marked as answered by
    // the Interposer.
    EXPECT_TRUE(rig.Log().back().injected);
    // Names must match as a whole: "GetTickCount64" begins with the replaced name and still gets
    // the real procedure.
    EXPECT_EQ(RigProcedure(Kernel32(), "GetTickCount64"),
              GetProcAddress(Kernel32(), "GetTickCount64"));
}

TEST(InterposerPlatform, StandInsForwardToTheRealProcedures) {
    ScratchKey scratch;
    CreateSubKey(scratch.key(), "doomed");
    Interposer rig(RigFixtureModule());

    wchar_t name[128] = L"xxxx";
    EXPECT_EQ(RigQueryKeyName(scratch.key(), name, 128), 0);
    const std::string own = scratch.name();
    // Widening char by char is right for ASCII names only.
    EXPECT_EQ(std::wstring(name), std::wstring(own.begin(), own.end()));
    EXPECT_EQ(rig.Calls("ZwQueryKey"), 1u);
    EXPECT_EQ(rig.Log().back().key, scratch.key());

    EXPECT_EQ(RigDeleteKeyEx(scratch.key(), "doomed", KEY_WOW64_64KEY), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(scratch.key(), "doomed"));
    EXPECT_EQ(rig.Calls("RegDeleteKeyExA"), 1u);
    EXPECT_EQ(rig.Log().back().name, "doomed");
    EXPECT_EQ(rig.Log().back().detail, static_cast<uint64_t>(KEY_WOW64_64KEY));

    // The wide form, its name logged in UTF-8.
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyExW(scratch.key(), L"\u0141\u00f3d\u017a", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &created, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(created);
    EXPECT_EQ(RigDeleteKeyExW(scratch.key(), L"\u0141\u00f3d\u017a", KEY_WOW64_32KEY),
              ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(scratch.key(), "Lodz"));
    // Checked with the wide open, so that no conversion to the ANSI code page can blur which key
    // was looked for.
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(scratch.key(), L"\u0141\u00f3d\u017a", 0, KEY_READ, &gone),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(rig.Calls("RegDeleteKeyExW"), 1u);
    // Still 1 from the narrow delete above, so the wide form is logged under its own name only.
    EXPECT_EQ(rig.Calls("RegDeleteKeyExA"), 1u);
    EXPECT_EQ(rig.Log().back().function, "RegDeleteKeyExW");
    EXPECT_EQ(rig.Log().back().key, scratch.key());
    // U+0141 becomes C5 81, U+00F3 becomes C3 B3 and U+017A becomes C5 BA. The literal is split
    // before the "d" because that is a hex digit too and would be read as part of the \xb3 escape.
    EXPECT_EQ(rig.Log().back().name,
              "\xc5\x81\xc3\xb3"
              "d\xc5\xba");
    EXPECT_EQ(rig.Log().back().detail, static_cast<uint64_t>(KEY_WOW64_32KEY));
}

TEST(InterposerPlatform, StandInsFailOnRequest) {
    ScratchKey scratch;
    CreateSubKey(scratch.key(), "kept");
    Interposer rig(RigFixtureModule());

    rig.FailCall("ZwQueryKey", 1, statusAccessDenied);
    wchar_t name[8] = L"xxxx";
    // The status comes back as it was given, not turned into a Win32 error code.
    EXPECT_EQ(RigQueryKeyName(scratch.key(), name, 8), statusAccessDenied);
    EXPECT_STREQ(name, L"xxxx");

    rig.FailCall("RegDeleteKeyExA", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(RigDeleteKeyEx(scratch.key(), "kept", KEY_WOW64_64KEY), ERROR_ACCESS_DENIED);
    // The injected failure stands in for the real call, so nothing is deleted.
    EXPECT_TRUE(KeyExists(scratch.key(), "kept"));

    rig.FailCall("RegDeleteKeyExW", 1, ERROR_INVALID_HANDLE);
    EXPECT_EQ(RigDeleteKeyExW(scratch.key(), L"kept", KEY_WOW64_64KEY), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(KeyExists(scratch.key(), "kept"));
    EXPECT_TRUE(rig.Log().back().injected);
    EXPECT_EQ(rig.Calls("RegDeleteKeyExW"), 1u);
}

TEST(InterposerPlatform, StandInOutlivesTheInterposer) {
    ScratchKey scratch;
    FARPROC handedOut = nullptr;
    {
        Interposer rig(RigFixtureModule());
        // Fetched while the Interposer lives and called after it is gone.
        handedOut = RigProcedure(Ntdll(), "ZwQueryKey");
        ASSERT_NE(handedOut, nullptr);
        EXPECT_NE(handedOut, GetProcAddress(Ntdll(), "ZwQueryKey"));
    }
    // A module keeps what it looked up at load; afterwards it must still reach the real query.
    struct {
        // The fields follow the layout that ZwQueryKey fills for its basic information class, the
        // 0 passed below, so their order and types must stay as they are.
        LARGE_INTEGER lastWriteTime;
        ULONG titleIndex;
        ULONG nameLength;
        wchar_t name[128];
    } basic{};
    ULONG length = 0;
    auto zwQueryKey = As<LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*)>(handedOut);
    EXPECT_EQ(zwQueryKey(scratch.key(), 0, &basic, sizeof basic, &length), 0);
    // The length is in bytes, not characters: a name of 10 characters gives 20.
    EXPECT_EQ(basic.nameLength, scratch.name().size() * sizeof(wchar_t));
    EXPECT_EQ(RigProcedure(Ntdll(), "ZwQueryKey"), GetProcAddress(Ntdll(), "ZwQueryKey"));
}

}  // namespace
}  // namespace win32_reg::test

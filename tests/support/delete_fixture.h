// The fixture of the deletion tests: small trees built with the Win32 API, a listing of what a
// key holds, a writable object on a scratch key, and checks that a call left nothing behind.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/import_patch.h"
#include "support/module_fixture.h"
#include "support/scratch_key.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {

// Creates the key at `path` below parent (with any missing parents) and gives it two values,
// "x" (a DWORD) and "y" (text); a failure is a test failure.
void AddKey(HKEY parent, const std::string& path);

// Everything below a key, read with the Win32 API: every sub-key as its path ("a\b") and every
// value as the path of its key, a colon and its name ("a\b:x"; the key's own values ":x", the
// default value ":").
using Contents = std::set<std::string>;
Contents ContentsOf(HKEY key);
// The contents without the keys at these paths and everything below them.
Contents Without(Contents contents, std::initializer_list<std::string> keys);

// The name and the detail (access, index) of every logged call of one function, in order.
std::vector<std::string> NamesOf(const Interposer& interposer, std::string_view function);
std::vector<uint64_t> DetailsOf(const Interposer& interposer, std::string_view function);
// What each logged call of a deleting function (RegDeleteKeyW, RegDeleteKeyExW) removed: a
// call through a key that a logged open handed out, with the empty name, as the name of that
// open (the walk deletes every key through the handle that opened it); any other call as
// "by name: " and its name, so that a deletion by name again shows.
std::vector<std::string> DeletedKeys(const Interposer& interposer, std::string_view function);
// The logged calls of the registry functions of one form, 'A' (ANSI) or 'W' (wide), described:
// on the NT family a deletion walk names its keys in UTF-16 only, on the 9x family in ANSI.
std::vector<std::string> RegistryCallsInForm(const Interposer& interposer, char form);

// Adds to the sub-key and value counts that the module's RegQueryInfoKeyA and RegQueryInfoKeyW
// report (the 9x family's and the NT family's count queries), as when entries go while the
// module works on a key; patched over the interposer, which still counts, logs and fails the
// calls.
class InflatedCounts {
  public:
    InflatedCounts(HMODULE module, DWORD extraSubKeys, DWORD extraValues);
    ~InflatedCounts();
    InflatedCounts(const InflatedCounts&) = delete;
    InflatedCounts& operator=(const InflatedCounts&) = delete;

  private:
    static LONG WINAPI QueryA(HKEY key, LPSTR className, LPDWORD classLength, LPDWORD reserved,
                              LPDWORD subKeys, LPDWORD longestSubKey, LPDWORD longestClass,
                              LPDWORD values, LPDWORD longestValueName, LPDWORD longestValue,
                              LPDWORD securityDescriptor, PFILETIME lastWrite);
    static LONG WINAPI QueryW(HKEY key, LPWSTR className, LPDWORD classLength, LPDWORD reserved,
                              LPDWORD subKeys, LPDWORD longestSubKey, LPDWORD longestClass,
                              LPDWORD values, LPDWORD longestValueName, LPDWORD longestValue,
                              LPDWORD securityDescriptor, PFILETIME lastWrite);
    // Adds the extra entries to a successful query's counts.
    static LONG Inflate(LONG result, LPDWORD subKeys, LPDWORD values);

    static InflatedCounts* active_;
    ImportPatch ansi_;
    ImportPatch wide_;
    DWORD extraSubKeys_;
    DWORD extraValues_;
};

// Runs `action` once, just before the module's first RegEnumKeyExW and RegEnumValueW call of
// its life, as when another caller changes a key while the module walks it; patched over the
// interposer, which still counts, logs and fails the calls.
class BeforeFirstEnumeration {
  public:
    BeforeFirstEnumeration(HMODULE module, std::function<void()> action);
    ~BeforeFirstEnumeration();
    BeforeFirstEnumeration(const BeforeFirstEnumeration&) = delete;
    BeforeFirstEnumeration& operator=(const BeforeFirstEnumeration&) = delete;

    bool ran() const { return !action_; }

  private:
    static LONG WINAPI EnumKeyW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength,
                                LPDWORD reserved, LPWSTR className, LPDWORD classLength,
                                PFILETIME lastWrite);
    static LONG WINAPI EnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength,
                                  LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
    void RunOnce();

    static BeforeFirstEnumeration* active_;
    std::function<void()> action_;
    ImportPatch keys_;
    ImportPatch values_;
};

// The module mapped and interposed and a scratch key; the test or a fixture below starts the
// module. registry_ is closed before the fixture's balance checks.
class DeleteFixture : public ModuleTest {
  protected:
    void TearDown() override;

    // The host's load call; it must load and register.
    void StartModule();
    // registry_ made ready on the scratch key (writable unless asked otherwise), with PROP_CLEAN
    // as given and PROP_WOW64_32KEY / PROP_WOW64_64KEY set for the view bits given, and the
    // status of becoming ready. root_, baseline_ and live_ then describe the ready object,
    // readyLog_ holds the calls made on the way and the interposer's counts are reset.
    tessel::Status MakeReady(bool writable = true, uint32_t clean = 0, uint32_t view = 0);
    // Makes registry_'s last Windows error non-zero (2, from opening a missing key) and resets
    // the interposer's counts, so that a method's reset of it shows.
    void FailOnce();
    // registry_'s PROP_LAST_WIN_ERROR.
    uint32_t LastError() const;
    // No key that the module opened is left open beyond the ready object's, and no host block
    // beyond its root path.
    void ExpectNothingLeft();
    // The scratch key's contents (the test's own handle, not the object's).
    Contents Stored() const { return ContentsOf(scratch_.key()); }

    ScratchKey scratch_;
    tessel::RegistryObject registry_;
    HKEY root_ = nullptr;         // the object's root key
    std::vector<HKEY> baseline_;  // keys the ready object holds open
    size_t live_ = 0;             // host blocks of the ready object
    std::vector<CallRecord> readyLog_;
};

// Started on the NT family in SetUp.
class DeleteTest : public DeleteFixture {
  protected:
    void SetUp() override;
};

// A WOW64 process as the module sees it: platform level 4 and IsWow64Process as asked.
class Wow64DeleteTest : public DeleteFixture {
  protected:
    void StartAs(bool wow64);
};

}  // namespace win32_reg::test

// Stands between a loaded module and the registry and kernel32 functions it imports, for the
// life of one object: counts and logs the calls, fails chosen ones, changes what the platform
// reports (version, WOW64, procedures found) and keeps account of the key handles the module
// opens and closes. Everything is undone on destruction.
//
// Threads: the module may call through the Interposer from several threads at once. Its
// bookkeeping (counts, log, failure schedules, platform answers, key handles) is guarded by
// one lock, taken around the bookkeeping of each call but not held across the real function,
// so the calls themselves run concurrently. Every member function may be called from any
// thread; what a call answers is exact for the calls that were complete when it was made.
// Log() hands out a reference, a view to read while no other thread works; LogCopy() is the
// copy to take while others do. ResetCounts and the failure schedules apply to the calls of
// every thread.
//
// With several threads a key handle can be closed on one and handed out again to another
// before the first one's bookkeeping is done; the accounting stays exact (every open is
// matched by one close, and a close of a key that is open twice closes one of them), but the
// origin a still-open key is listed with may be that of the other open.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/import_patch.h"

namespace win32_reg::test {

namespace detail {
class InterposedCall;
}

// One call that the module made through an interposed function.
struct CallRecord {
    std::string_view function;
    HKEY key = nullptr;  // the key argument of a registry function
    // Sub-key or value name (wide names in UTF-8), module or procedure name; "(null)" for a
    // null name.
    std::string name;
    // Access mask (RegOpenKeyExA/W, RegCreateKeyExA, RegDeleteKeyExA/W), index
    // (RegEnumKeyExA/W, RegEnumValueA/W), value type (RegSetValueExA/W), code page
    // (MultiByteToWideChar, WideCharToMultiByte), information class (ZwQueryKey); else 0.
    uint64_t detail = 0;
    int64_t result = 0;     // the return value; handles and pointers as integers
    HKEY opened = nullptr;  // the key that a successful open or create handed out
    bool injected = false;  // answered by the interposer without calling the real function
};

std::string Describe(const CallRecord& call);

// The wide form of a function named in its ANSI form: "RegEnumKeyExA" gives "RegEnumKeyExW".
std::string WideFormOf(std::string_view ansiFunction);

// Where the interposer says that it was misused (a second one active, an unknown function, keys
// left open at ExpectBalanced): the tests make each a test failure (support/misuse_failures.cpp);
// without a reporter, as in the benchmark and the soak, each is a line on stderr.
using MisuseReporter = void (*)(const std::string& message);
void SetMisuseReporter(MisuseReporter reporter);

// A function as GetProcAddress hands one out, and back: through the generic function pointer,
// which the compiler takes as a cast between function types on purpose.
template <class Function>
FARPROC AsProcedure(Function* function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}
template <class Function>
Function FromProcedure(FARPROC procedure) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(procedure));
}

// Interposes on the functions below where `module` imports them; a function the module does not
// import is skipped (see Intercepts). GetProcAddress, when interposed, also hands out counting
// stand-ins for "IsWow64Process", "ZwQueryKey", "RegDeleteKeyExA" and "RegDeleteKeyExW", which
// forward to the real functions and stay callable after the Interposer is gone.
//
//   advapi32: RegOpenKeyExA/W RegCreateKeyExA RegCloseKey RegQueryInfoKeyA/W RegEnumKeyExA/W
//             RegEnumValueA/W RegQueryValueExA/W RegSetValueExA/W RegDeleteKeyA/W
//             RegDeleteValueA/W
//   kernel32: GetVersion GetModuleHandleA GetProcAddress GetCurrentProcess GetLastError
//             MultiByteToWideChar WideCharToMultiByte lstrlenA
//
// One Interposer may be active at a time; a second one while another lives is a test failure
// and stays inert.
class Interposer {
  public:
    explicit Interposer(HMODULE module);
    ~Interposer();
    Interposer(const Interposer&) = delete;
    Interposer& operator=(const Interposer&) = delete;

    // The function is imported by the module and now passes through this object. The stand-ins
    // count as intercepted when GetProcAddress is.
    bool Intercepts(std::string_view function) const;

    // Calls since construction or the last ResetCounts.
    uint32_t Calls(std::string_view function) const;
    // Calls of a registry function named in its ANSI form ("RegEnumKeyExA") and of its wide
    // form ("RegEnumKeyExW") together.
    uint32_t CallsInBothForms(std::string_view ansiFunction) const;
    // Zeroes the counts and clears the log; scheduled failures keep their place.
    void ResetCounts();
    // The calls in their order; a view to read while no other thread calls through.
    const std::vector<CallRecord>& Log() const { return log_; }
    // The same, copied under the lock: safe while other threads call through.
    std::vector<CallRecord> LogCopy() const;
    std::string LogText() const;
    // false: calls are counted, failed and their keys accounted for as before, but no longer
    // logged (a long run would grow the log without bound); FailedAmong then has no call to
    // answer. true (the default): logged again from the next call on.
    void KeepLog(bool keep);

    // The nth call of `function` from now on (1 = the next one) fails with `winError` instead of
    // reaching the real function; out-parameters are left untouched. Registry functions return
    // the code; GetModuleHandleA and GetProcAddress return null, MultiByteToWideChar and
    // WideCharToMultiByte 0 and IsWow64Process FALSE, each after SetLastError(winError);
    // GetLastError answers the code; ZwQueryKey returns it as its NTSTATUS. GetVersion,
    // GetCurrentProcess and lstrlenA cannot fail. A failed RegCloseKey leaves its key open.
    void FailCall(std::string_view function, uint32_t nth, LONG winError);
    // Every call from now on fails as FailCall describes, until StopFailing.
    void FailAll(std::string_view function, LONG winError);
    // Ends FailAll and drops the scheduled failures of `function`.
    void StopFailing(std::string_view function);

    // The registry functions the module imports, with the RegDeleteKeyExA/W stand-ins: the
    // advapi32 functions listed above. ZwQueryKey, ntdll's and answering an NTSTATUS, is not
    // one of them.
    static std::span<const std::string_view> RegistryFunctions();
    // Counts the calls of all of `functions` together from now on and fails the nth of them
    // (1 = the next one) with `winError`, as FailCall describes; a call that FailCall or
    // FailAll fails already keeps that failure. Replaces an earlier FailNthAmong.
    void FailNthAmong(std::span<const std::string_view> functions, uint32_t nth, LONG winError);
    // Calls of those functions since FailNthAmong (0 without one).
    uint32_t CallsAmong() const;
    // The call that FailNthAmong picked, as the log holds it; nullopt until it is made. A
    // ResetCounts after it leaves this undefined.
    std::optional<CallRecord> FailedAmong() const;
    // Ends FailNthAmong; its count stays readable until the next one.
    void StopFailingAmong();

    // GetVersion answers `value`, e.g. 0x80000A04 for a 9x family version.
    void SetVersion(DWORD value);
    // IsWow64Process, as GetProcAddress hands it out, reports `wow64` and succeeds.
    void SetWow64(bool wow64);
    // IsWow64Process, as GetProcAddress hands it out, fails with `lastError`.
    void FailWow64Process(DWORD lastError = ERROR_ACCESS_DENIED);
    // GetProcAddress finds no procedure of this name (null, ERROR_PROC_NOT_FOUND).
    void HideProcedure(std::string_view name);
    // GetProcAddress answers `replacement` for this name.
    void ReplaceProcedure(std::string_view name, FARPROC replacement);
    template <class Function>
    void ReplaceProcedure(std::string_view name, Function* replacement) {
        ReplaceProcedure(name, AsProcedure(replacement));
    }

    // Key handles. A key that RegOpenKeyExA/W or RegCreateKeyExA hands to the module is open
    // until the module closes it with RegCloseKey. Closing a key that is not open (closed
    // already, never opened by the module, a predefined hive) is a handle error.
    // Adopt: the test hands the module a key of its own to close.
    void Adopt(HKEY key);
    // Release: the test takes over a key the module opened and closes it itself.
    void Release(HKEY key);
    // Keys opened by the module or adopted and not yet closed, oldest first.
    std::vector<HKEY> OpenKeys() const;
    std::vector<std::string> HandleErrors() const;
    // Returns the handle errors so far and forgets them, for a test that makes one on purpose.
    std::vector<std::string> TakeHandleErrors();
    // Keys the module has opened or created since construction.
    size_t KeysOpened() const;
    // Reports the keys still open and the handle errors (SetMisuseReporter: a test failure).
    void ExpectBalanced() const;

  private:
    friend class detail::InterposedCall;

    struct FunctionState {
        bool intercepted = false;
        bool canFail = false;
        uint32_t calls = 0;
        uint64_t seen = 0;                // calls since construction
        std::map<uint64_t, LONG> failAt;  // error by the value of `seen` to fail at
        std::optional<LONG> failAlways;
    };
    struct OpenKey {
        HKEY key;
        std::string origin;
    };
    // The calls of several functions counted together, by FailNthAmong.
    struct Among {
        std::set<std::string, std::less<>> functions;
        uint32_t nth = 0;
        LONG error = ERROR_SUCCESS;
        bool armed = false;
        uint32_t calls = 0;
        std::optional<size_t> failedIndex;  // in log_
    };

    FunctionState* Find(std::string_view function);
    const FunctionState* Find(std::string_view function) const;
    FunctionState* FindFailing(std::string_view function);

    // Entry points for the wrappers, each under the lock. Enter answers the call's place in
    // the log, or NOT_LOGGED.
    static constexpr size_t NOT_LOGGED = ~size_t{0};
    size_t Enter(CallRecord record, std::optional<LONG>& failure);
    void Leave(size_t index, int64_t result, bool injected);
    void KeyOpened(size_t index, std::string_view function, HKEY key);
    void KeyClosed(HKEY key, LONG result);
    bool Hidden(std::string_view procedure) const;
    FARPROC Replacement(std::string_view procedure) const;
    std::optional<DWORD> Version() const;
    std::optional<bool> Wow64() const;

    static std::atomic<Interposer*> active_;

    // Guards every member below but the patches, which only construction and destruction
    // touch. Recursive: the public functions call one another.
    mutable std::recursive_mutex mutex_;
    bool isActive_ = false;
    bool keepLog_ = true;
    std::vector<ImportPatch> patches_;
    std::map<std::string_view, FunctionState, std::less<>> functions_;
    std::vector<CallRecord> log_;
    Among among_;

    std::optional<DWORD> version_;
    std::optional<bool> wow64_;
    std::set<std::string, std::less<>> hidden_;
    std::map<std::string, FARPROC, std::less<>> replaced_;

    std::vector<OpenKey> openKeys_;
    std::set<HKEY> closedKeys_;
    std::vector<std::string> handleErrors_;
    size_t keysOpened_ = 0;
};

}  // namespace win32_reg::test

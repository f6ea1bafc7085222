#include "support/interposer_hooks.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "support/interposer.h"

namespace win32_reg::test::detail {

// x64 has one calling convention, so a plain function pointer type matches every WINAPI one.
static_assert(sizeof(void*) == 8);

namespace {

// Keeps the bookkeeping of a wrapper from changing the thread's last error.
class KeepLastError {
  public:
    // These calls go through the test program's own imports, which an Interposer refuses to patch,
    // so they are neither counted nor made to fail.
    KeepLastError() : saved_(GetLastError()) {}
    ~KeepLastError() { SetLastError(saved_); }
    KeepLastError(const KeepLastError&) = delete;
    KeepLastError& operator=(const KeepLastError&) = delete;

  private:
    DWORD saved_;
};

// Signedness follows the argument type: a failing NTSTATUS held in a LONG is logged as a negative
// number, while the DWORD 0x80000A04 becomes 2147486212.
template <class T>
int64_t AsInteger(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(value));
    } else {
        return static_cast<int64_t>(value);
    }
}

// A null name is written out because constructing a std::string from a null pointer is undefined,
// and because the log has to tell it from an empty name.
std::string Text(const char* text) {
    return text != nullptr ? std::string(text) : "(null)";
}

std::string Text(const wchar_t* text) {
    if (text == nullptr) {
        return "(null)";
    }
    // Length -1 makes the conversion include the terminating null, so "ab" gives 3. A size of 1 is
    // therefore an empty string and 0 a failed conversion; both are logged as an empty name.
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return {};
    }
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    // Drops the terminating null that the conversion wrote into the string, leaving 2 characters
    // for "ab".
    utf8.pop_back();
    return utf8;
}

// `function` is kept as a view, so callers pass string literals, which outlive the log.
CallRecord Record(std::string_view function, HKEY key = nullptr, std::string name = {},
                  uint64_t detail = 0) {
    CallRecord record;
    record.function = function;
    record.key = key;
    record.name = std::move(name);
    record.detail = detail;
    return record;
}

}  // namespace

// The bookkeeping of one call through a wrapper. Without an active Interposer the call passes
// straight through. The Interposer takes its lock in each step; none is held across the real
// function.
class InterposedCall {
  public:
    // Loads the active pointer once, so that all steps of a call report to the same Interposer
    // even if active_ changes meanwhile; that object has to outlive the call. The function name is
    // copied out before the record is moved into Enter.
    explicit InterposedCall(CallRecord record)
        : rig_(Interposer::active_.load()), function_(record.function) {
        if (rig_ != nullptr) {
            KeepLastError keep;
            index_ = rig_->Enter(std::move(record), failure_);
        }
    }
    InterposedCall(const InterposedCall&) = delete;
    InterposedCall& operator=(const InterposedCall&) = delete;

    // Enter has already counted the call and used up a scheduled error by now, so asking
    // repeatedly gives the same answer.
    bool Failing() const { return failure_.has_value(); }
    LONG Error() const { return failure_.value_or(ERROR_SUCCESS); }

    // Returns what the real function answered.
    template <class R>
    R Result(R value) {
        // Finish puts the last error back, so the module sees the one the real function left.
        Finish(AsInteger(value), false);
        return value;
    }
    // Returns an answer made up in place of the real function's.
    template <class R>
    R Injected(R value) {
        // Whoever makes up a failure sets the last error before coming here; Finish preserves it.
        Finish(AsInteger(value), true);
        return value;
    }

    // Call it after the real function succeeded and before the wrapper returns, so that the key is
    // on the books before the module can use or close it.
    void KeyOpened(HKEY key) {
        if (rig_ != nullptr) {
            KeepLastError keep;
            rig_->KeyOpened(index_, function_, key);
        }
    }
    void KeyClosed(HKEY key, LONG result) {
        if (rig_ != nullptr) {
            KeepLastError keep;
            rig_->KeyClosed(key, result);
        }
    }

    // Without an Interposer there is no made-up version, and the wrapper goes on to the real
    // function.
    std::optional<DWORD> Version() const {
        return rig_ != nullptr ? rig_->Version() : std::nullopt;
    }
    std::optional<bool> Wow64() const { return rig_ != nullptr ? rig_->Wow64() : std::nullopt; }
    bool Hidden(std::string_view procedure) const {
        return rig_ != nullptr && rig_->Hidden(procedure);
    }
    // Null means that no replacement was registered, and the lookup proceeds normally.
    FARPROC Replacement(std::string_view procedure) const {
        return rig_ != nullptr ? rig_->Replacement(procedure) : nullptr;
    }
    bool Active() const { return rig_ != nullptr; }

  private:
    // Closes the record that Enter opened. With logging off index_ is NOT_LOGGED and Leave changes
    // nothing.
    void Finish(int64_t result, bool injected) {
        if (rig_ != nullptr) {
            KeepLastError keep;
            rig_->Leave(index_, result, injected);
        }
    }

    // Not owned; null for the whole call when no Interposer was active at its start.
    Interposer* rig_;
    std::string_view function_;
    // Place of the record in the log, needed again by KeyOpened and Finish.
    size_t index_ = Interposer::NOT_LOGGED;
    // The error this call must answer with; empty when it may reach the real function.
    std::optional<LONG> failure_;
};

namespace {

// The function each wrapper forwards to: the value its import slot held, or for a stand-in what
// the real GetProcAddress found, which a call on any thread may store again.
template <auto& Function>
std::atomic<std::remove_reference_t<decltype(Function)>*> original{nullptr};

// Each function used as template argument has its own atomic, so Real<RegCloseKey>() yields the
// pointer stored for RegCloseKey. The acquire load pairs with the release store in Hooked. The
// answer is null until setOriginal has run for that function.
template <auto& Function>
auto Real() {
    return original<Function>.load(std::memory_order_acquire);
}

using ZwQueryKeyFunction = LONG(WINAPI*)(HANDLE key, int informationClass, void* information,
                                         ULONG length, ULONG* resultLength);
// Has its own variable because `original` needs a declared function as template argument, and for
// ZwQueryKey there is just the pointer type above.
std::atomic<ZwQueryKeyFunction> originalZwQueryKey{nullptr};

// For functions whose return value is itself the error code. A failing call returns the code
// without touching the out-parameters or the last error.
template <class Real, class... Arguments>
LONG Forward(InterposedCall& call, Real real, Arguments... arguments) {
    if (call.Failing()) {
        return call.Injected(call.Error());
    }
    return call.Result(real(arguments...));
}

// For the functions that report failure by their result and the thread's last error.
template <class Real, class R, class... Arguments>
R ForwardOrFail(InterposedCall& call, R failed, Real real, Arguments... arguments) {
    // The last error is set before Injected, whose bookkeeping saves and restores it, so the
    // module finds the scheduled code there.
    if (call.Failing()) {
        SetLastError(static_cast<DWORD>(call.Error()));
        return call.Injected(failed);
    }
    return call.Result(real(arguments...));
}

// advapi32 -------------------------------------------------------------------------------------

LONG WINAPI WrapRegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) {
    // Does not use Forward because the opened key must be registered between the real call and the
    // return. The access mask goes into the record as its detail.
    InterposedCall call(Record("RegOpenKeyExA", key, Text(subKey), access));
    if (call.Failing()) {
        return call.Injected(call.Error());
    }
    LONG status = Real<RegOpenKeyExA>()(key, subKey, options, access, result);
    // The handle is read just after a success; after a failure *result need not hold a key.
    if (status == ERROR_SUCCESS && result != nullptr) {
        call.KeyOpened(*result);
    }
    return call.Result(status);
}

LONG WINAPI WrapRegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access,
                              PHKEY result) {
    // Same steps as the ANSI wrapper. Text turns the wide name into UTF-8, so both forms look
    // alike in the log.
    InterposedCall call(Record("RegOpenKeyExW", key, Text(subKey), access));
    if (call.Failing()) {
        return call.Injected(call.Error());
    }
    LONG status = Real<RegOpenKeyExW>()(key, subKey, options, access, result);
    if (status == ERROR_SUCCESS && result != nullptr) {
        call.KeyOpened(*result);
    }
    return call.Result(status);
}

LONG WINAPI WrapRegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass,
                                DWORD options, REGSAM access, LPSECURITY_ATTRIBUTES security,
                                PHKEY result, LPDWORD disposition) {
    // A success counts as an opened key whether the key was created or existed already, since
    // either way the module must close the handle. The disposition is not looked at.
    InterposedCall call(Record("RegCreateKeyExA", key, Text(subKey), access));
    if (call.Failing()) {
        return call.Injected(call.Error());
    }
    LONG status = Real<RegCreateKeyExA>()(key, subKey, reserved, keyClass, options, access,
                                          security, result, disposition);
    if (status == ERROR_SUCCESS && result != nullptr) {
        call.KeyOpened(*result);
    }
    return call.Result(status);
}

LONG WINAPI WrapRegCloseKey(HKEY key) {
    InterposedCall call(Record("RegCloseKey", key));
    // A made-up failure returns before KeyClosed, so the key stays on the books and a later close
    // of it is still expected.
    if (call.Failing()) {
        return call.Injected(call.Error());
    }
    LONG status = Real<RegCloseKey>()(key);
    // Reported after the real close and with its status, whether or not that succeeded: KeyClosed
    // needs the status to tell a clean close from a handle error.
    call.KeyClosed(key, status);
    return call.Result(status);
}

LONG WINAPI WrapRegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classLength, LPDWORD reserved,
                                 LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                                 LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                                 LPDWORD securityDescriptorSize, PFILETIME lastWriteTime) {
    // The record holds just the key, because the other arguments are buffers and counts for the
    // function to fill.
    InterposedCall call(Record("RegQueryInfoKeyA", key));
    return Forward(call, Real<RegQueryInfoKeyA>(), key, keyClass, classLength, reserved, subKeys,
                   maxSubKeyLength, maxClassLength, values, maxValueNameLength, maxValueLength,
                   securityDescriptorSize, lastWriteTime);
}

LONG WINAPI WrapRegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD reserved,
                                 LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                                 LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                                 LPDWORD securityDescriptorSize, PFILETIME lastWriteTime) {
    InterposedCall call(Record("RegQueryInfoKeyW", key));
    return Forward(call, Real<RegQueryInfoKeyW>(), key, keyClass, classLength, reserved, subKeys,
                   maxSubKeyLength, maxClassLength, values, maxValueNameLength, maxValueLength,
                   securityDescriptorSize, lastWriteTime);
}

LONG WINAPI WrapRegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength,
                              LPDWORD reserved, LPSTR keyClass, LPDWORD classLength,
                              PFILETIME lastWriteTime) {
    // The name is an output here, so the record has none. The index is the detail, which lets the
    // log show how far an enumeration went; index 0 is left out of the text.
    InterposedCall call(Record("RegEnumKeyExA", key, {}, index));
    return Forward(call, Real<RegEnumKeyExA>(), key, index, name, nameLength, reserved, keyClass,
                   classLength, lastWriteTime);
}

LONG WINAPI WrapRegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength,
                              LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    InterposedCall call(Record("RegEnumValueA", key, {}, index));
    return Forward(call, Real<RegEnumValueA>(), key, index, name, nameLength, reserved, type, data,
                   dataSize);
}

LONG WINAPI WrapRegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength,
                              LPDWORD reserved, LPWSTR keyClass, LPDWORD classLength,
                              PFILETIME lastWriteTime) {
    // As in the ANSI form, the end of the enumeration comes back as the real function's status and
    // is logged like any other result.
    InterposedCall call(Record("RegEnumKeyExW", key, {}, index));
    return Forward(call, Real<RegEnumKeyExW>(), key, index, name, nameLength, reserved, keyClass,
                   classLength, lastWriteTime);
}

LONG WINAPI WrapRegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength,
                              LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    InterposedCall call(Record("RegEnumValueW", key, {}, index));
    return Forward(call, Real<RegEnumValueW>(), key, index, name, nameLength, reserved, type, data,
                   dataSize);
}

LONG WINAPI WrapRegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                 LPDWORD dataSize) {
    // A null name and an empty one both mean the key's default value, yet the log keeps them
    // apart: the first appears as "(null)", the second is omitted.
    InterposedCall call(Record("RegQueryValueExA", key, Text(name)));
    return Forward(call, Real<RegQueryValueExA>(), key, name, reserved, type, data, dataSize);
}

LONG WINAPI WrapRegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type,
                                 LPBYTE data, LPDWORD dataSize) {
    InterposedCall call(Record("RegQueryValueExW", key, Text(name)));
    return Forward(call, Real<RegQueryValueExW>(), key, name, reserved, type, data, dataSize);
}

LONG WINAPI WrapRegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                               DWORD dataSize) {
    // The value type is the detail, so REG_SZ shows as 0x1 and REG_DWORD as 0x4. Data and size are
    // forwarded but not recorded.
    InterposedCall call(Record("RegSetValueExA", key, Text(name), type));
    return Forward(call, Real<RegSetValueExA>(), key, name, reserved, type, data, dataSize);
}

LONG WINAPI WrapRegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                               DWORD dataSize) {
    InterposedCall call(Record("RegSetValueExW", key, Text(name), type));
    return Forward(call, Real<RegSetValueExW>(), key, name, reserved, type, data, dataSize);
}

LONG WINAPI WrapRegDeleteKeyA(HKEY key, LPCSTR subKey) {
    // On a made-up failure the sub-key stays in the registry, because Forward returns before the
    // real function is reached.
    InterposedCall call(Record("RegDeleteKeyA", key, Text(subKey)));
    return Forward(call, Real<RegDeleteKeyA>(), key, subKey);
}

LONG WINAPI WrapRegDeleteValueA(HKEY key, LPCSTR name) {
    InterposedCall call(Record("RegDeleteValueA", key, Text(name)));
    return Forward(call, Real<RegDeleteValueA>(), key, name);
}

LONG WINAPI WrapRegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    InterposedCall call(Record("RegDeleteKeyW", key, Text(subKey)));
    return Forward(call, Real<RegDeleteKeyW>(), key, subKey);
}

LONG WINAPI WrapRegDeleteValueW(HKEY key, LPCWSTR name) {
    InterposedCall call(Record("RegDeleteValueW", key, Text(name)));
    return Forward(call, Real<RegDeleteValueW>(), key, name);
}

// kernel32 -------------------------------------------------------------------------------------

DWORD WINAPI WrapGetVersion() {
    InterposedCall call(Record("GetVersion"));
    // A version set by the test is logged as injected. Failures are not consulted here, in line
    // with the cannotFail mark in the table.
    if (std::optional<DWORD> version = call.Version()) {
        return call.Injected(*version);
    }
    return call.Result(Real<GetVersion>()());
}

HMODULE WINAPI WrapGetModuleHandleA(LPCSTR name) {
    // A null name asks for the module of the program's own executable and is logged as "(null)".
    InterposedCall call(Record("GetModuleHandleA", nullptr, Text(name)));
    return ForwardOrFail(call, HMODULE{}, Real<GetModuleHandleA>(), name);
}

// What GetProcAddress hands out for `name` in place of what it found.
FARPROC StandInFor(const InterposedCall& call, std::string_view name, FARPROC found) {
    if (!call.Active()) {
        return found;
    }
    for (const HookedFunction& function : HookedFunctions()) {
        // Matches on the name alone; the module the procedure was looked up in plays no part.
        if (!function.standIn || function.name != name) {
            continue;
        }
        if (found != nullptr) {
            function.setOriginal(reinterpret_cast<void*>(found));
        } else if (name != "IsWow64Process" || !call.Wow64().has_value()) {
            return nullptr;
        }
        return reinterpret_cast<FARPROC>(function.wrapper);
    }
    return found;
}

FARPROC WINAPI WrapGetProcAddress(HMODULE module, LPCSTR name) {
    // GetProcAddress also takes an ordinal in place of the pointer, a value below 0x10000. It must
    // not be read as a string, so ordinal 12 is logged as "#12".
    const bool byName = !IS_INTRESOURCE(name);
    InterposedCall call(
        Record("GetProcAddress", nullptr,
               byName ? Text(name) : "#" + std::to_string(reinterpret_cast<uintptr_t>(name))));
    if (call.Failing() || !byName) {
        return ForwardOrFail(call, FARPROC{}, Real<GetProcAddress>(), module, name);
    }
    // Hiding is tested before replacing, so a name registered for both is not found.
    if (call.Hidden(name)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return call.Injected(FARPROC{});
    }
    if (FARPROC replacement = call.Replacement(name)) {
        return call.Injected(replacement);
    }
    FARPROC found = Real<GetProcAddress>()(module, name);
    return call.Result(StandInFor(call, name, found));
}

HANDLE WINAPI WrapGetCurrentProcess() {
    InterposedCall call(Record("GetCurrentProcess"));
    return call.Result(Real<GetCurrentProcess>()());
}

DWORD WINAPI WrapGetLastError() {
    // Read before anything else in the wrapper, since building the record could already change the
    // thread's last error.
    DWORD error = Real<GetLastError>()();
    InterposedCall call(Record("GetLastError"));
    if (call.Failing()) {
        // Just the answer is made up; the thread's real last error stays as it was.
        return call.Injected(static_cast<DWORD>(call.Error()));
    }
    return call.Result(error);
}

int WINAPI WrapMultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int size, LPWSTR wide,
                                   int capacity) {
    // The code page is the detail, so CP_UTF8 shows as 0xfde9, while CP_ACP is 0 and left out. The
    // text is not logged; with an explicit size it need not end in a null.
    InterposedCall call(Record("MultiByteToWideChar", nullptr, {}, codePage));
    return ForwardOrFail(call, 0, Real<MultiByteToWideChar>(), codePage, flags, text, size, wide,
                         capacity);
}

int WINAPI WrapWideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int size, LPSTR text,
                                   int capacity, LPCCH defaultChar, LPBOOL usedDefault) {
    // Calls that Text makes for the log do not arrive here, because they go through the test
    // program's own import.
    InterposedCall call(Record("WideCharToMultiByte", nullptr, {}, codePage));
    return ForwardOrFail(call, 0, Real<WideCharToMultiByte>(), codePage, flags, wide, size, text,
                         capacity, defaultChar, usedDefault);
}

int WINAPI WrapLstrlenA(LPCSTR text) {
    // Records that the call happened but not its text.
    InterposedCall call(Record("lstrlenA"));
    return call.Result(Real<lstrlenA>()(text));
}

// Stand-ins handed out by GetProcAddress ---------------------------------------------------------

BOOL WINAPI StandInIsWow64Process(HANDLE process, PBOOL wow64) {
    InterposedCall call(Record("IsWow64Process"));
    // The failure is tested before the set answer. FailWow64Process depends on this order, because
    // it sets both.
    if (call.Failing()) {
        SetLastError(static_cast<DWORD>(call.Error()));
        return call.Injected(BOOL{FALSE});
    }
    if (std::optional<bool> answer = call.Wow64()) {
        if (wow64 != nullptr) {
            *wow64 = *answer ? TRUE : FALSE;
        }
        // Logged as injected although it reports success: the real function was not asked.
        return call.Injected(BOOL{TRUE});
    }
    if (Real<IsWow64Process>() == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return call.Injected(BOOL{FALSE});
    }
    return call.Result(Real<IsWow64Process>()(process, wow64));
}

LONG WINAPI StandInZwQueryKey(HANDLE key, int informationClass, void* information, ULONG length,
                              ULONG* resultLength) {
    InterposedCall call(
        Record("ZwQueryKey", static_cast<HKEY>(key), {}, static_cast<uint64_t>(informationClass)));
    // StandInFor hands this function out only after storing the real pointer, so there is one to
    // forward to. A scheduled error is returned unchanged as the NTSTATUS.
    return Forward(call, originalZwQueryKey.load(std::memory_order_acquire), key, informationClass,
                   information, length, resultLength);
}

LONG WINAPI StandInRegDeleteKeyExA(HKEY key, LPCSTR subKey, REGSAM access, DWORD reserved) {
    // The access mask, which selects the 32-bit or 64-bit registry view, is the detail; that makes
    // the chosen view visible in the log.
    InterposedCall call(Record("RegDeleteKeyExA", key, Text(subKey), access));
    return Forward(call, Real<RegDeleteKeyExA>(), key, subKey, access, reserved);
}

LONG WINAPI StandInRegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM access, DWORD reserved) {
    InterposedCall call(Record("RegDeleteKeyExW", key, Text(subKey), access));
    return Forward(call, Real<RegDeleteKeyExW>(), key, subKey, access, reserved);
}

// The table ---------------------------------------------------------------------------------------

constexpr bool canFail = true;
// For wrappers that do not ask Failing: a failure scheduled for them would have no effect, so
// FindFailing rejects the request.
constexpr bool cannotFail = false;
// Marks rows that are not patched into import slots but handed out by WrapGetProcAddress.
constexpr bool standIn = true;

// `Slot` is the pointer the wrapper forwards through; the wrapper must have its type.
template <auto& Slot>
HookedFunction Hooked(std::string_view name,
                      typename std::remove_reference_t<decltype(Slot)>::value_type wrapper,
                      bool failing, bool handedOut = false) {
    using Pointer = typename std::remove_reference_t<decltype(Slot)>::value_type;
    // The setter needs no capture, because Slot is a template argument and thus fixed at compile
    // time. Its release store makes the pointer visible to the acquire load in the wrapper on
    // another thread.
    return {
        name, reinterpret_cast<const void*>(wrapper),
        [](void* real) { Slot.store(reinterpret_cast<Pointer>(real), std::memory_order_release); },
        failing, handedOut};
}

}  // namespace

// The table is built on the first call and lives until the program ends, so the span and the names
// in it may be kept. A new function needs a wrapper and a row here, with canFail just where the
// wrapper checks for failures; a registry function also belongs in Interposer::RegistryFunctions.
std::span<const HookedFunction> HookedFunctions() {
    static const std::array table = {
        Hooked<original<RegOpenKeyExA>>("RegOpenKeyExA", WrapRegOpenKeyExA, canFail),
        Hooked<original<RegOpenKeyExW>>("RegOpenKeyExW", WrapRegOpenKeyExW, canFail),
        Hooked<original<RegCreateKeyExA>>("RegCreateKeyExA", WrapRegCreateKeyExA, canFail),
        Hooked<original<RegCloseKey>>("RegCloseKey", WrapRegCloseKey, canFail),
        Hooked<original<RegQueryInfoKeyA>>("RegQueryInfoKeyA", WrapRegQueryInfoKeyA, canFail),
        Hooked<original<RegQueryInfoKeyW>>("RegQueryInfoKeyW", WrapRegQueryInfoKeyW, canFail),
        Hooked<original<RegEnumKeyExA>>("RegEnumKeyExA", WrapRegEnumKeyExA, canFail),
        Hooked<original<RegEnumKeyExW>>("RegEnumKeyExW", WrapRegEnumKeyExW, canFail),
        Hooked<original<RegEnumValueA>>("RegEnumValueA", WrapRegEnumValueA, canFail),
        Hooked<original<RegEnumValueW>>("RegEnumValueW", WrapRegEnumValueW, canFail),
        Hooked<original<RegQueryValueExA>>("RegQueryValueExA", WrapRegQueryValueExA, canFail),
        Hooked<original<RegQueryValueExW>>("RegQueryValueExW", WrapRegQueryValueExW, canFail),
        Hooked<original<RegSetValueExA>>("RegSetValueExA", WrapRegSetValueExA, canFail),
        Hooked<original<RegSetValueExW>>("RegSetValueExW", WrapRegSetValueExW, canFail),
        Hooked<original<RegDeleteKeyA>>("RegDeleteKeyA", WrapRegDeleteKeyA, canFail),
        Hooked<original<RegDeleteKeyW>>("RegDeleteKeyW", WrapRegDeleteKeyW, canFail),
        Hooked<original<RegDeleteValueA>>("RegDeleteValueA", WrapRegDeleteValueA, canFail),
        Hooked<original<RegDeleteValueW>>("RegDeleteValueW", WrapRegDeleteValueW, canFail),
        Hooked<original<GetVersion>>("GetVersion", WrapGetVersion, cannotFail),
        Hooked<original<GetModuleHandleA>>("GetModuleHandleA", WrapGetModuleHandleA, canFail),
        Hooked<original<GetProcAddress>>("GetProcAddress", WrapGetProcAddress, canFail),
        Hooked<original<GetCurrentProcess>>("GetCurrentProcess", WrapGetCurrentProcess, cannotFail),
        Hooked<original<GetLastError>>("GetLastError", WrapGetLastError, canFail),
        Hooked<original<MultiByteToWideChar>>("MultiByteToWideChar", WrapMultiByteToWideChar,
                                              canFail),
        Hooked<original<WideCharToMultiByte>>("WideCharToMultiByte", WrapWideCharToMultiByte,
                                              canFail),
        Hooked<original<lstrlenA>>("lstrlenA", WrapLstrlenA, cannotFail),
        Hooked<original<IsWow64Process>>("IsWow64Process", StandInIsWow64Process, canFail, standIn),
        Hooked<originalZwQueryKey>("ZwQueryKey", StandInZwQueryKey, canFail, standIn),
        Hooked<original<RegDeleteKeyExA>>("RegDeleteKeyExA", StandInRegDeleteKeyExA, canFail,
                                          standIn),
        Hooked<original<RegDeleteKeyExW>>("RegDeleteKeyExW", StandInRegDeleteKeyExW, canFail,
                                          standIn),
    };
    return table;
}

}  // namespace win32_reg::test::detail

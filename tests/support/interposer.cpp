#include "support/interposer.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <utility>

#include "support/interposer_hooks.h"

namespace win32_reg::test {
namespace {

// At most 19 bytes are written: the prefix, 16 digits for a full 64-bit value and the terminating
// null.
std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// The hive constants are 32-bit values sign-extended to 64 bits, so HKEY_LOCAL_MACHINE arrives as
// 0xFFFFFFFF80000002 and not as 0x80000002.
bool IsPredefined(HKEY key) {
    auto value = reinterpret_cast<uintptr_t>(key);
    return value >= 0xFFFFFFFF80000000u && value <= 0xFFFFFFFF8000000Fu;
}

// The distance from the first hive indexes the table: 0xFFFFFFFF80000002 gives 2, hence HKLM. A
// value in the predefined range but past the seven names, such as 0xFFFFFFFF80000007, falls
// through to hex.
std::string KeyText(HKEY key) {
    static constexpr const char* hives[] = {"HKCR", "HKCU", "HKLM", "HKU", "HKPD", "HKCC", "HKDD"};
    auto value = reinterpret_cast<uintptr_t>(key);
    if (IsPredefined(key) && value - 0xFFFFFFFF80000000u < std::size(hives)) {
        return hives[value - 0xFFFFFFFF80000000u];
    }
    return Hex(value);
}

// Leaves out what is null, empty or zero: an open reads RegOpenKeyExA(HKLM, "Software", 0x20019),
// while RegEnumKeyExA for index 0 shows the key alone. The separator stays empty until a first
// argument is written, so a call without a key gets no leading comma.
std::string Arguments(const CallRecord& call) {
    std::string text(call.function);
    text += '(';
    std::string separator;
    if (call.key != nullptr) {
        text += KeyText(call.key);
        separator = ", ";
    }
    if (!call.name.empty()) {
        text += separator + '"' + call.name + '"';
        separator = ", ";
    }
    if (call.detail != 0) {
        text += separator + Hex(call.detail);
    }
    return text + ')';
}

using Lock = std::lock_guard<std::recursive_mutex>;

}  // namespace

// The result is in decimal and a key handle in hex, for example RegOpenKeyExA(HKCU, "Software",
// 0x1) = 0 -> 0x1a4.
std::string Describe(const CallRecord& call) {
    std::string text = Arguments(call) + " = " + std::to_string(call.result);
    if (call.opened != nullptr) {
        text += " -> " + KeyText(call.opened);
    }
    if (call.injected) {
        text += " (injected)";
    }
    return text;
}

// Wrappers are plain functions without an object argument, so they find the Interposer through
// this pointer; null makes them pass calls straight through.
std::atomic<Interposer*> Interposer::active_{nullptr};

namespace {

std::atomic<MisuseReporter> misuseReporter{nullptr};

// Gathers one message and hands it to the reporter when it ends: a test failure in the tests,
// a line on stderr in the tools.
class MisuseLine {
  public:
    ~MisuseLine() {
        const std::string text = line_.str();
        if (MisuseReporter report = misuseReporter.load()) {
            report(text);
        } else {
            std::fprintf(stderr, "interposer: %s\n", text.c_str());
        }
    }
    template <class T>
    MisuseLine& operator<<(const T& value) {
        line_ << value;
        return *this;
    }

  private:
    std::ostringstream line_;
};

MisuseLine Misuse() {
    return {};
}

}  // namespace

void SetMisuseReporter(MisuseReporter reporter) {
    misuseReporter.store(reporter);
}

Interposer::Interposer(HMODULE module) {
    const Lock lock(mutex_);
    for (const detail::HookedFunction& function : detail::HookedFunctions()) {
        functions_[function.name].canFail = function.canFail;
    }
    if (active_.load() != nullptr) {
        Misuse() << "another Interposer is still active; this one stays inert";
        return;
    }
    // The wrappers themselves call through the program's imports.
    if (module == nullptr || module == GetModuleHandleW(nullptr)) {
        Misuse() << "an Interposer needs a loaded module other than the test program";
        return;
    }
    for (const detail::HookedFunction& function : detail::HookedFunctions()) {
        if (function.standIn) {
            continue;
        }
        ImportPatch patch(module, function.name, function.wrapper);
        if (!patch.ok()) {
            continue;
        }
        function.setOriginal(patch.original());
        functions_[function.name].intercepted = true;
        patches_.push_back(std::move(patch));
    }
    if (Intercepts("GetProcAddress")) {
        for (const detail::HookedFunction& function : detail::HookedFunctions()) {
            functions_[function.name].intercepted |= function.standIn;
        }
    }
    isActive_ = true;
    active_.store(this);
}

Interposer::~Interposer() {
    // Taken off from the back so that patches end in reverse order of their start, as ImportPatch
    // asks.
    while (!patches_.empty()) {
        patches_.pop_back();
    }
    const Lock lock(mutex_);
    // An inert object must leave the pointer to the active one alone.
    if (isActive_) {
        active_.store(nullptr);
    }
}

Interposer::FunctionState* Interposer::Find(std::string_view function) {
    auto found = functions_.find(function);
    return found != functions_.end() ? &found->second : nullptr;
}

const Interposer::FunctionState* Interposer::Find(std::string_view function) const {
    auto found = functions_.find(function);
    return found != functions_.end() ? &found->second : nullptr;
}

Interposer::FunctionState* Interposer::FindFailing(std::string_view function) {
    FunctionState* state = Find(function);
    if (state == nullptr) {
        Misuse() << "the Interposer does not know " << function;
    } else if (!state->canFail) {
        Misuse() << function << " cannot be made to fail";
        state = nullptr;
    }
    return state;
}

bool Interposer::Intercepts(std::string_view function) const {
    const Lock lock(mutex_);
    const FunctionState* state = Find(function);
    return state != nullptr && state->intercepted;
}

uint32_t Interposer::Calls(std::string_view function) const {
    const Lock lock(mutex_);
    const FunctionState* state = Find(function);
    if (state == nullptr) {
        Misuse() << "the Interposer does not know " << function;
        return 0;
    }
    return state->calls;
}

void Interposer::ResetCounts() {
    const Lock lock(mutex_);
    // `seen` is left alone because the keys of failAt are measured against it.
    for (auto& [name, state] : functions_) {
        state.calls = 0;
    }
    log_.clear();
}

std::vector<CallRecord> Interposer::LogCopy() const {
    const Lock lock(mutex_);
    return log_;
}

void Interposer::KeepLog(bool keep) {
    const Lock lock(mutex_);
    keepLog_ = keep;
}

std::string Interposer::LogText() const {
    const Lock lock(mutex_);
    std::string text;
    for (const CallRecord& call : log_) {
        text += Describe(call) + '\n';
    }
    return text;
}

void Interposer::FailCall(std::string_view function, uint32_t nth, LONG winError) {
    if (nth == 0) {
        Misuse() << "FailCall counts calls from 1";
        return;
    }
    const Lock lock(mutex_);
    if (FunctionState* state = FindFailing(function)) {
        state->failAt[state->seen + nth] = winError;
    }
}

void Interposer::FailAll(std::string_view function, LONG winError) {
    const Lock lock(mutex_);
    if (FunctionState* state = FindFailing(function)) {
        state->failAlways = winError;
    }
}

void Interposer::StopFailing(std::string_view function) {
    const Lock lock(mutex_);
    if (FunctionState* state = FindFailing(function)) {
        state->failAt.clear();
        state->failAlways.reset();
    }
}

std::span<const std::string_view> Interposer::RegistryFunctions() {
    static constexpr std::string_view functions[] = {
        "RegOpenKeyExA",    "RegOpenKeyExW",    "RegCreateKeyExA",  "RegCloseKey",
        "RegQueryInfoKeyA", "RegQueryInfoKeyW", "RegEnumKeyExA",    "RegEnumKeyExW",
        "RegEnumValueA",    "RegEnumValueW",    "RegQueryValueExA", "RegQueryValueExW",
        "RegSetValueExA",   "RegSetValueExW",   "RegDeleteKeyA",    "RegDeleteKeyW",
        "RegDeleteValueA",  "RegDeleteValueW",  "RegDeleteKeyExA",  "RegDeleteKeyExW",
    };
    return functions;
}

void Interposer::FailNthAmong(std::span<const std::string_view> functions, uint32_t nth,
                              LONG winError) {
    const Lock lock(mutex_);
    among_ = Among{};
    if (nth == 0) {
        Misuse() << "FailNthAmong counts calls from 1";
        return;
    }
    for (std::string_view function : functions) {
        if (FindFailing(function) == nullptr) {
            among_ = Among{};
            return;
        }
        among_.functions.emplace(function);
    }
    among_.nth = nth;
    among_.error = winError;
    among_.armed = true;
}

std::string WideFormOf(std::string_view ansiFunction) {
    std::string wide(ansiFunction);
    if (!wide.empty() && wide.back() == 'A') {
        wide.back() = 'W';
    }
    return wide;
}

// Both forms must be in the hook table: RegCreateKeyExA has no wide wrapper there, so asking for
// it adds a test failure. The name has to end in A, or the same function is counted twice.
uint32_t Interposer::CallsInBothForms(std::string_view ansiFunction) const {
    const Lock lock(mutex_);
    return Calls(ansiFunction) + Calls(WideFormOf(ansiFunction));
}

uint32_t Interposer::CallsAmong() const {
    const Lock lock(mutex_);
    return among_.calls;
}

std::optional<CallRecord> Interposer::FailedAmong() const {
    const Lock lock(mutex_);
    // The bounds check covers a log that was cleared after the call was picked.
    if (!among_.failedIndex.has_value() || *among_.failedIndex >= log_.size()) {
        return std::nullopt;
    }
    return log_[*among_.failedIndex];
}

void Interposer::StopFailingAmong() {
    const Lock lock(mutex_);
    // Only disarms, so that CallsAmong and FailedAmong can still answer.
    among_.armed = false;
}

void Interposer::SetVersion(DWORD value) {
    const Lock lock(mutex_);
    version_ = value;
}

void Interposer::SetWow64(bool wow64) {
    const Lock lock(mutex_);
    wow64_ = wow64;
}

void Interposer::FailWow64Process(DWORD lastError) {
    const Lock lock(mutex_);
    if (!wow64_.has_value()) {
        wow64_ = false;
    }
    FailAll("IsWow64Process", static_cast<LONG>(lastError));
}

void Interposer::HideProcedure(std::string_view name) {
    const Lock lock(mutex_);
    hidden_.emplace(name);
}

void Interposer::ReplaceProcedure(std::string_view name, FARPROC replacement) {
    const Lock lock(mutex_);
    replaced_[std::string(name)] = replacement;
}

bool Interposer::Hidden(std::string_view procedure) const {
    const Lock lock(mutex_);
    return hidden_.contains(procedure);
}

FARPROC Interposer::Replacement(std::string_view procedure) const {
    const Lock lock(mutex_);
    auto found = replaced_.find(procedure);
    return found != replaced_.end() ? found->second : nullptr;
}

std::optional<DWORD> Interposer::Version() const {
    const Lock lock(mutex_);
    return version_;
}

std::optional<bool> Interposer::Wow64() const {
    const Lock lock(mutex_);
    return wow64_;
}

size_t Interposer::Enter(CallRecord record, std::optional<LONG>& failure) {
    const Lock lock(mutex_);
    // `seen` rises before the lookup, which makes it the one-based number of this call. An error
    // filed under that number wins over failAlways and is used up.
    if (FunctionState* state = Find(record.function)) {
        ++state->calls;
        ++state->seen;
        if (auto scheduled = state->failAt.find(state->seen); scheduled != state->failAt.end()) {
            failure = scheduled->second;
            state->failAt.erase(scheduled);
        } else {
            failure = state->failAlways;
        }
    }
    if (among_.armed && among_.functions.contains(record.function)) {
        // Counting goes on after the nth call, but the equality test picks just that one. If it
        // already fails for another reason it keeps that error and is still the picked call.
        if (++among_.calls == among_.nth) {
            if (!failure.has_value()) {
                failure = among_.error;
            }
            if (keepLog_) {
                // The record is appended below, so the current size is the index it will get.
                among_.failedIndex = log_.size();
            }
        }
    }
    if (!keepLog_) {
        return NOT_LOGGED;
    }
    log_.push_back(std::move(record));
    return log_.size() - 1;
}

void Interposer::Leave(size_t index, int64_t result, bool injected) {
    const Lock lock(mutex_);
    // Also turns away NOT_LOGGED, the largest size_t, which lies beyond the end of any log.
    if (index < log_.size()) {
        log_[index].result = result;
        log_[index].injected = injected;
    }
}

void Interposer::KeyOpened(size_t index, std::string_view function, HKEY key) {
    const Lock lock(mutex_);
    ++keysOpened_;
    std::string origin = std::string(function) + " (not logged)";
    if (index < log_.size()) {
        log_[index].opened = key;
        origin = Arguments(log_[index]);
    }
    openKeys_.push_back({key, std::move(origin)});
    // Windows reuses handle values, so a value closed earlier may be open again and must no longer
    // count as closed.
    closedKeys_.erase(key);
}

void Interposer::KeyClosed(HKEY key, LONG result) {
    const Lock lock(mutex_);
    std::string call = "RegCloseKey(" + KeyText(key) + ")";
    // Searches from the newest entry, so of two opens with the same handle value the later one is
    // closed first.
    auto open = std::find_if(openKeys_.rbegin(), openKeys_.rend(),
                             [key](const OpenKey& entry) { return entry.key == key; });
    if (open != openKeys_.rend()) {
        // The base of a reverse iterator lies one element after the one it refers to; stepping
        // once before taking it yields the entry found.
        openKeys_.erase(std::next(open).base());
        // The entry is gone even when the real close failed; the handle error is what remains of
        // it.
        if (result != ERROR_SUCCESS) {
            handleErrors_.push_back(call + " of an open key returned " + std::to_string(result));
        }
    } else {
        // The hive test comes first because a successful close of a hive puts it in closedKeys_ as
        // well, and the second reason would then hide the first.
        const char* why = IsPredefined(key)           ? "a predefined hive"
                          : closedKeys_.contains(key) ? "closed already"
                                                      : "not opened by the module";
        handleErrors_.push_back(call + ": " + why + ", returned " + std::to_string(result));
    }
    if (result == ERROR_SUCCESS) {
        closedKeys_.insert(key);
    }
}

void Interposer::Adopt(HKEY key) {
    const Lock lock(mutex_);
    // keysOpened_ stays as it is, since the module did not open this key.
    openKeys_.push_back({key, "adopted by the test"});
    closedKeys_.erase(key);
}

void Interposer::Release(HKEY key) {
    const Lock lock(mutex_);
    auto open = std::find_if(openKeys_.rbegin(), openKeys_.rend(),
                             [key](const OpenKey& entry) { return entry.key == key; });
    if (open == openKeys_.rend()) {
        Misuse() << "Release(" << KeyText(key) << "): the key is not open";
        return;
    }
    openKeys_.erase(std::next(open).base());
}

std::vector<HKEY> Interposer::OpenKeys() const {
    const Lock lock(mutex_);
    std::vector<HKEY> keys;
    for (const OpenKey& open : openKeys_) {
        keys.push_back(open.key);
    }
    return keys;
}

std::vector<std::string> Interposer::HandleErrors() const {
    const Lock lock(mutex_);
    return handleErrors_;
}

std::vector<std::string> Interposer::TakeHandleErrors() {
    const Lock lock(mutex_);
    // The exchange leaves an empty list, so a later ExpectBalanced sees just the errors made after
    // this.
    return std::exchange(handleErrors_, {});
}

size_t Interposer::KeysOpened() const {
    const Lock lock(mutex_);
    return keysOpened_;
}

void Interposer::ExpectBalanced() const {
    const Lock lock(mutex_);
    if (openKeys_.empty() && handleErrors_.empty()) {
        return;
    }
    std::string text;
    for (const OpenKey& open : openKeys_) {
        text += "\n  still open: " + KeyText(open.key) + " from " + open.origin;
    }
    for (const std::string& error : handleErrors_) {
        text += "\n  " + error;
    }
    Misuse() << "key handles are not balanced:" << text;
}

}  // namespace win32_reg::test

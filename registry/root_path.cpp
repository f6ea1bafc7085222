#include "registry/root_path.h"

#include <algorithm>
#include <cstring>

#include "frame/host/system.h"
#include "frame/trace.h"
#include "registry/name_limit.h"
#include "registry/root_keys.h"
#include "registry/user_hive.h"

namespace win32_reg {

namespace {

enum class HiveSource { Predefined, User, UserClasses };

struct HivePrefix {
    const char* text;
    uint32_t length;
    HiveSource source;
    HKEY key;  // the predefined hive, or the fallback of the user hives
};

// Tried in this order; the first that matches wins.
const HivePrefix HIVE_PREFIXES[] = {
    {"hklm", 4, HiveSource::Predefined, HKEY_LOCAL_MACHINE},
    {"HKEY_LOCAL_MACHINE", 18, HiveSource::Predefined, HKEY_LOCAL_MACHINE},
    {"hkcu", 4, HiveSource::User, HKEY_CURRENT_USER},
    {"HKEY_CURRENT_USER", 17, HiveSource::User, HKEY_CURRENT_USER},
    {"hkcr", 4, HiveSource::UserClasses, HKEY_CLASSES_ROOT},
    {"HKEY_CLASSES_ROOT", 17, HiveSource::UserClasses, HKEY_CLASSES_ROOT},
    {"hku", 3, HiveSource::Predefined, HKEY_USERS},
    {"HKEY_USERS", 10, HiveSource::Predefined, HKEY_USERS},
    {"hkpd", 4, HiveSource::Predefined, HKEY_PERFORMANCE_DATA},
    {"HKEY_PERFORMANCE_DATA", 21, HiveSource::Predefined, HKEY_PERFORMANCE_DATA},
    {"hkcc", 4, HiveSource::Predefined, HKEY_CURRENT_CONFIG},
    {"HKEY_CURRENT_CONFIG", 19, HiveSource::Predefined, HKEY_CURRENT_CONFIG},
    {"hkdd", 4, HiveSource::Predefined, HKEY_DYN_DATA},
    {"HKEY_DYN_DATA", 13, HiveSource::Predefined, HKEY_DYN_DATA},
};

constexpr uint32_t ABSOLUTE_SLACK = 262;
constexpr uint32_t RELATIVE_SLACK = 263;

// Compares only the prefix length and does not look at what follows: "hkcuSoftware" matches "hkcu"
// and leaves "Software" as the path. The length test comes first because the text may have no zero
// byte to stop the comparison.
const HivePrefix* MatchHivePrefix(const char* text, uint32_t available) {
    for (const HivePrefix& prefix : HIVE_PREFIXES) {
        if (available >= prefix.length && _strnicmp(text, prefix.text, prefix.length) == 0) {
            return &prefix;
        }
    }
    return nullptr;
}

// A backslash as the last character. In a double-byte code page the second byte of a
// character may have the backslash's value, so the text is read from its start, a character
// at a time.
bool EndsWithSeparator(const char* text, uint32_t length) {
    if (length == 0 || text[length - 1] != '\\') {
        return false;
    }
    // The last byte is a separator only if the walk lands exactly on it. With 0x83 as a lead byte,
    // the two bytes 0x83 0x5C move i from 0 to 2, past the last index 1, so the result is false;
    // for "a\" i stops at 1 and the result is true.
    uint32_t i = 0;
    while (i + 1 < length) {
        i += IsDBCSLeadByte(static_cast<BYTE>(text[i])) ? 2 : 1;
    }
    return i + 1 == length;
}

// Backslashes alone name no key: the registry takes them for the key they start from, so such
// a root path would bind the hive itself.
bool OnlySeparators(const char* text, uint32_t length) {
    return std::all_of(text, text + length, [](char c) { return c == '\\'; });
}

HKEY HiveKey(Object object, const HivePrefix& prefix, int32_t* owns) {
    *owns = 0;
    switch (prefix.source) {
        case HiveSource::User:
            return ResolveUserHive(object, false, owns);
        case HiveSource::UserClasses:
            return ResolveUserHive(object, true, owns);
        case HiveSource::Predefined:
            break;
    }
    return prefix.key;
}

// Writes the trace line. A text that fills its buffer without a zero byte reaches the host
// as a terminated copy.
void TraceRootPath(Object object, const char* traceFormat, const char* text, uint32_t length,
                   bool terminated, HKEY parentKey) {
    // The format prints 32 bits, so only the low half of the handle is shown.
    const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(parentKey));
    if (terminated) {
        Trace(object, TRACE_DETAIL, traceFormat, text, handle);
        return;
    }
    void* copy = nullptr;
    tessel::SysMemAlloc(object, &copy, length + 1u);
    // Without memory for the copy the trace line is dropped and parsing goes on.
    if (copy == nullptr) {
        return;
    }
    std::memcpy(copy, text, length);
    static_cast<char*>(copy)[length] = '\0';
    Trace(object, TRACE_DETAIL, traceFormat, static_cast<const char*>(copy), handle);
    tessel::SysMemFree(object, copy);
}

}  // namespace

void DiscardRootPath(Object object, ParsedRootPath* parsed) {
    if (parsed->path != nullptr) {
        tessel::SysMemFree(object, parsed->path);
        parsed->path = nullptr;
    }
    // After a relative parse, parentKey and the ownership flag are copies of the state's own.
    // Closing that handle here would leave the object with a dead parent key, so only a different
    // handle is closed.
    if (parsed->ownsParentKey != 0 && parsed->parentKey != StateOf(object)->parentKey) {
        RegCloseKey(parsed->parentKey);
    }
    parsed->ownsParentKey = 0;
    parsed->parentKey = nullptr;
}

Status ParseRootPath(Object object, const char* text, uint32_t limit, const char* traceFormat,
                     ParsedRootPath* parsed) {
    RegistryState* state = StateOf(object);
    state->lastWinError = 0;
    *parsed = ParsedRootPath{};

    const void* end = std::memchr(text, 0, limit);
    const bool terminated = end != nullptr;
    uint32_t available =
        terminated ? static_cast<uint32_t>(static_cast<const char*>(end) - text) : limit;
    bool skippedBackslash = false;
    if (available > 0 && text[0] == '\\') {
        skippedBackslash = true;
        ++text;
        --available;
    }
    const char* shown = text;
    const uint32_t shownLength = available;

    const HivePrefix* prefix = MatchHivePrefix(text, available);
    if (prefix != nullptr) {
        parsed->absolute = true;
        parsed->parentKey = HiveKey(object, *prefix, &parsed->ownsParentKey);
    } else if (skippedBackslash) {
        parsed->absolute = true;
        parsed->parentKey = HKEY_LOCAL_MACHINE;
    } else {
        parsed->parentKey = state->parentKey;
        parsed->ownsParentKey = state->ownsParentKey;
    }

    TraceRootPath(object, traceFormat, shown, shownLength, terminated, parsed->parentKey);

    if (prefix != nullptr) {
        if (parsed->parentKey == nullptr) {
            DiscardRootPath(object, parsed);
            return ERR_ROOT_UNRESOLVED;
        }
        text += prefix->length;
        available -= prefix->length;
        if (available > 0 && text[0] == '\\') {
            ++text;
            --available;
        }
    }

    const uint32_t length = available;
    const char* base = parsed->absolute ? nullptr : state->rootPath;
    const auto baseLength = static_cast<uint32_t>(base != nullptr ? std::strlen(base) : 0);
    const uint32_t blockSize =
        parsed->absolute ? length + ABSOLUTE_SLACK : length + baseLength + RELATIVE_SLACK;
    void* block = nullptr;
    Status status = tessel::SysMemAlloc(object, &block, blockSize);
    if (block == nullptr) {
        DiscardRootPath(object, parsed);
        return Failed(status) ? status : ERR_NO_MEMORY;
    }
    parsed->path = static_cast<char*>(block);

    uint32_t taken = length;
    if (EndsWithSeparator(text, taken)) {
        --taken;
    }
    // A path longer than the registry holds names no key, however it was built.
    const uint64_t pathLength = (baseLength > 0 ? baseLength + uint64_t{1} : 0) + taken;
    if (OnlySeparators(text, taken) || pathLength > MAX_REGISTRY_NAME) {
        DiscardRootPath(object, parsed);
        return ERR_BAD_PARAMETER;
    }

    char* out = parsed->path;
    if (baseLength > 0) {
        std::memcpy(out, base, baseLength);
        out[baseLength] = '\\';
        out += baseLength + 1;
    }
    std::memcpy(out, text, taken);
    out[taken] = '\0';
    parsed->remainder = out;
    parsed->remainderLength = taken;
    return 0;
}

void CommitRootPath(Object object, ParsedRootPath* parsed) {
    RegistryState* state = StateOf(object);
    // Must run while the state still holds the old parent key. A relative path brings the same
    // handle back, which therefore stays open.
    ReleaseParentKeyUnless(state, parsed->parentKey);
    // The old path can go now because a relative path has already copied it into the new block.
    FreeRootPath(object);
    state->rootPath = parsed->path;
    state->parentKey = parsed->parentKey;
    state->ownsParentKey = parsed->ownsParentKey;
    *parsed = ParsedRootPath{};
}

}  // namespace win32_reg

// The PROP_ROOT_POINT property: the setter records a root path and its parent key (the key
// is opened when the object becomes ready); the getter renders the recorded path.
#include <cstring>

#include "registry/root_keys.h"
#include "registry/root_path.h"

namespace win32_reg {

namespace {

// Reported for a size query of the setter: the longest name the module takes.
constexpr uint32_t ROOT_POINT_SIZE_QUERY = 260;
// Room for the longest short name, its separator and the terminating zero.
constexpr uint32_t SHORT_NAME_ROOM = 6;

// Compares handle values, so only the predefined constants listed here have a name. For another
// key, such as a user hive opened separately, the result is null and GetRootPoint writes the path
// without a prefix.
const char* ShortHiveName(HKEY key) {
    struct Entry {
        HKEY key;
        const char* name;
    };
    static const Entry names[] = {
        {HKEY_CLASSES_ROOT, "hkcr"}, {HKEY_CURRENT_USER, "hkcu"},     {HKEY_LOCAL_MACHINE, "hklm"},
        {HKEY_USERS, "hku"},         {HKEY_PERFORMANCE_DATA, "hkpd"}, {HKEY_CURRENT_CONFIG, "hkcc"},
        {HKEY_DYN_DATA, "hkdd"},
    };
    for (const Entry& entry : names) {
        if (entry.key == key) {
            return entry.name;
        }
    }
    return nullptr;
}

void SetCount(uint32_t* outCount, uint32_t count) {
    if (outCount != nullptr) {
        *outCount = count;
    }
}

}  // namespace

Status SetRootPoint(Object object, uint32_t* outCount, uint32_t, void* buffer,
                    uint32_t bufferSize) {
    if (buffer == nullptr) {
        SetCount(outCount, ROOT_POINT_SIZE_QUERY);
        return 0;
    }
    if (bufferSize == 0) {
        SetCount(outCount, 0);
        return ERR_BAD_PARAMETER;
    }
    const auto* text = static_cast<const char*>(buffer);
    // An empty text drops only the path. The parent key and its ownership flag stay, so a relative
    // text set later starts directly below that key. The count is not written.
    if (text[0] == '\0') {
        StateOf(object)->lastWinError = 0;
        FreeRootPath(object);
        return 0;
    }
    ParsedRootPath parsed;
    Status status =
        ParseRootPath(object, text, bufferSize,
                      "reg\tRegistry_PROP_set_root_point RegPath: %s RegHandle: %08x", &parsed);
    if (Failed(status)) {
        // A text that names no key leaves the caller's count as it was; other failures set it to
        // 0.
        if (status != ERR_BAD_PARAMETER) {
            SetCount(outCount, 0);
        }
        return status;
    }
    // Read before the commit, which resets parsed. The count covers the path part alone:
    // "hklm\Software\" yields 8.
    const uint32_t taken = parsed.remainderLength;
    CommitRootPath(object, &parsed);
    SetCount(outCount, taken);
    return 0;
}

Status GetRootPoint(Object object, uint32_t* outCount, uint32_t, void* buffer,
                    uint32_t bufferSize) {
    const RegistryState* state = StateOf(object);
    const auto pathLength =
        static_cast<uint32_t>(state->rootPath != nullptr ? std::strlen(state->rootPath) : 0);
    if (buffer == nullptr) {
        // An upper bound, since the hive name is not looked up here. For the path "Software" the
        // answer is 8 + 6 = 14, exactly what "hklm\Software" needs with its zero; "hku\Software"
        // needs 13 and a path without a prefix 9.
        SetCount(outCount, pathLength + SHORT_NAME_ROOM);
        return 0;
    }
    if (bufferSize == 0) {
        SetCount(outCount, 0);
        return ERR_BAD_PARAMETER;
    }
    auto* out = static_cast<char*>(buffer);
    // Without a path the parent key is not shown either, even if one is recorded; the answer is
    // one zero byte.
    if (pathLength == 0) {
        out[0] = '\0';
        SetCount(outCount, 1);
        return 0;
    }
    const char* shortName = ShortHiveName(state->parentKey);
    const auto shortLength =
        static_cast<uint32_t>(shortName != nullptr ? std::strlen(shortName) : 0);
    const uint32_t prefixLength = shortName != nullptr ? shortLength + 1 : 0;
    const uint32_t total = prefixLength + pathLength + 1;
    // Checked against the full size before the first write, so a buffer that is too small stays
    // unchanged.
    if (bufferSize < total) {
        SetCount(outCount, 0);
        return ERR_BUFFER_TOO_SMALL;
    }
    if (shortName != nullptr) {
        std::memcpy(out, shortName, shortLength);
        out[shortLength] = '\\';
    }
    // The extra byte copies the terminating zero.
    std::memcpy(out + prefixLength, state->rootPath, pathLength + 1);
    SetCount(outCount, total);
    return 0;
}

}  // namespace win32_reg

#include "registry/user_hive.h"

#include <cstring>

#include "frame/host/system.h"
#include "frame/trace.h"

namespace win32_reg {

namespace {

constexpr uint32_t TOKEN_NAME_SIZE = 256;
constexpr char CLASSES_SUFFIX[] = "_Classes";

// The token's name as an ANSI text that fits the buffer with the classes suffix.
Status ReadTokenName(Object object, char (&name)[TOKEN_NAME_SIZE]) {
    Object token = nullptr;
    Status status = tessel::SysCreateChildObject(object, &token, tessel::IID_TOKEN);
    if (Failed(status) || token == nullptr) {
        Trace(object, TRACE_INFO, "reg\tcannot get token (err = %terr)",
              Failed(status) ? status : ERR_UNEXPECTED);
        return Failed(status) ? status : ERR_UNEXPECTED;
    }
    status = tessel::SysGetStringProperty(token, tessel::PROP_TOKEN_FULL_NAME, name,
                                          TOKEN_NAME_SIZE, tessel::CP_HOST_ANSI);
    tessel::SysCloseObject(token);
    // A name that leaves no room for the suffix and its zero would open the wrong key if cut;
    // an empty one names no user, and would open HKEY_USERS itself.
    if (!Failed(status)) {
        if (std::memchr(name, 0, TOKEN_NAME_SIZE) == nullptr ||
            std::strlen(name) + sizeof(CLASSES_SUFFIX) > TOKEN_NAME_SIZE) {
            status = ERR_BUFFER_TOO_SMALL;
        } else if (name[0] == '\0') {
            status = ERR_KEY_NOT_FOUND;
        }
    }
    if (Failed(status)) {
        Trace(object, TRACE_INFO, "reg\tcannot get token full name (err = %terr)", status);
    }
    return status;
}

}  // namespace

HKEY ResolveUserHive(Object object, bool classes, int32_t* mustClose) {
    HKEY fallback = classes ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER;
    *mustClose = 0;
    char name[TOKEN_NAME_SIZE] = {};
    if (Failed(ReadTokenName(object, name))) {
        return fallback;
    }
    if (classes) {
        std::strcat(name, CLASSES_SUFFIX);
    }
    Trace(object, TRACE_INFO, "reg\ttry to open key \"%s\"", name);
    HKEY key = nullptr;
    LONG result =
        RegOpenKeyExA(HKEY_USERS, name, 0, KEY_ALL_ACCESS | ViewFlags(StateOf(object)), &key);
    if (result != ERROR_SUCCESS) {
        Trace(object, TRACE_INFO, "reg\tcannot open key \"%s\" (winerr = %u)", name,
              static_cast<unsigned>(result));
        // mustClose is still 0 here, since the predefined key was not opened by this call.
        return fallback;
    }
    *mustClose = 1;
    return key;
}

}  // namespace win32_reg

// GetValue: reads a named value in the form that the requested type id selects, then reports
// the host type of what the registry holds.
#include "frame/host/system.h"
#include "frame/module_state.h"
#include "registry/name_limit.h"
#include "registry/value_read.h"

namespace win32_reg {

namespace {

enum class ReadPath { Raw, WideText, StringObject, NotImplemented, Serialized, Buffer };

ReadPath PathOf(uint32_t requested) {
    switch (requested) {
        case value_type::WideText:
            return ReadPath::WideText;
        case value_type::StringObject:
            return ReadPath::StringObject;
        case value_type::NotImplemented:
            return ReadPath::NotImplemented;
        case value_type::Serialized:
            return ReadPath::Serialized;
        case value_type::Buffer:
            return ReadPath::Buffer;
        default:
            return ReadPath::Raw;
    }
}

bool IsTextId(uint32_t requested) {
    return requested == value_type::AnsiText || requested == value_type::WideText;
}

// The default value (a null or empty name) is read as text only, unless the object accepts
// the empty name for every type; a null name stays text only. A name longer than the
// registry holds names no value.
bool NameAccepted(const RegistryState* state, const char* name, uint32_t requested) {
    if (name != nullptr && name[0] != '\0') {
        return !NameTooLong(name);
    }
    if (IsTextId(requested)) {
        return true;
    }
    return name != nullptr && state->emptyNameAnyType != 0;
}

uint32_t ReportedType(DWORD storedType, ReadPath path, uint32_t requested) {
    switch (storedType) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            return path == ReadPath::WideText || path == ReadPath::StringObject
                       ? value_type::WideText
                       : value_type::AnsiText;
        case REG_BINARY:
            return value_type::Bytes;
        case REG_DWORD:
            return value_type::U32;
        case REG_QWORD:
            return value_type::U64;
        default:
            return requested;
    }
}

// The value's bytes as the ANSI registry function gives them, text in its exact ANSI form; a
// null target asks for the size. An empty text is one zero byte.
Status ReadRaw(Object object, uint32_t& size, HKEY key, const char* name, DWORD& storedType,
               void* target) {
    RegistryState* state = StateOf(object);
    const uint32_t capacity = size;
    DWORD length = capacity;
    Status status = StoreResult(
        state->lastWinError,
        RegQueryValueExA(key, name, nullptr, &storedType, static_cast<BYTE*>(target), &length));
    size = length;
    auto* bytes = static_cast<uint8_t*>(target);
    if (!Failed(status) && NeedsExactText(storedType, bytes, size)) {
        status = ReplaceWithExactText(object, key, name, storedType, bytes, capacity, size);
    }
    if (Failed(status) || size != 0 || !IsTextType(storedType)) {
        return status;
    }
    size = 1;
    if (target != nullptr) {
        if (capacity == 0) {
            return ERR_BUFFER_TOO_SMALL;
        }
        static_cast<char*>(target)[0] = '\0';
    }
    return 0;
}

Status ReadPathOf(Object object, ReadPath path, uint32_t& size, HKEY key, const char* name,
                  DWORD& storedType, void* target) {
    RegistryState* state = StateOf(object);
    switch (path) {
        case ReadPath::Raw:
            return ReadRaw(object, size, key, name, storedType, target);
        case ReadPath::WideText:
            return ReadWideText(object, size, key, name, storedType, target, size);
        case ReadPath::StringObject:
            return ReadStringObject(object, size, key, name, storedType,
                                    static_cast<TextRecord*>(target));
        case ReadPath::NotImplemented:
            return ERR_NOT_IMPLEMENTED;
        case ReadPath::Serialized:
            // An empty value resets the target through its own table, so it must be a live
            // host object.
            if (target == nullptr || Failed(tessel::SysIsValidObject(object, target))) {
                return ERR_BAD_PARAMETER;
            }
            return ReadSerializedObject(state->lastWinError, key, name, storedType,
                                        static_cast<Object>(target), size);
        case ReadPath::Buffer:
            if (target == nullptr) {
                return ERR_BAD_PARAMETER;
            }
            return ReadBufferObject(object, key, name, storedType,
                                    static_cast<ScratchBuffer*>(target), size);
    }
    return ERR_UNEXPECTED;
}

void SetSize(uint32_t* sizeOut, uint32_t size) {
    if (sizeOut != nullptr) {
        *sizeOut = size;
    }
}

}  // namespace

Status GetValue(Object object, uint32_t* sizeOut, HKEY key, const char* name, uint32_t* valueType,
                void* target, uint32_t capacity) {
    RegistryState* state = StateOf(object);
    state->lastWinError = 0;
    const uint32_t requested = valueType != nullptr ? *valueType : value_type::Default;
    if (!NameAccepted(state, name, requested)) {
        SetSize(sizeOut, 0);
        return ERR_BAD_PARAMETER;
    }
    Status status = ResolveKey(state, &key);
    if (Failed(status)) {
        SetSize(sizeOut, 0);
        return status;
    }

    const ReadPath path = PathOf(requested);
    uint32_t size = capacity;
    DWORD storedType = REG_NONE;
    status = ReadPathOf(object, path, size, key, name, storedType, target);

    if (Failed(status) && status != ERR_BUFFER_TOO_SMALL) {
        SetSize(sizeOut, 0);
        return status;
    }
    const uint32_t reported = ReportedType(storedType, path, requested);
    if (valueType != nullptr) {
        *valueType = reported;
    }
    if (!Failed(status) && (path == ReadPath::Raw || path == ReadPath::WideText) &&
        isWow64Process != 0) {
        ExpandProgramFiles(reported, target, size);
    }
    SetSize(sizeOut, size);
    return status;
}

}  // namespace win32_reg

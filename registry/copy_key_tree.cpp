// CopyKeyTree: a depth-first walk that reads every value of a key raw from the source and
// writes it into the destination, then does the same for each sub-key. Both objects are
// called through their method tables, so each applies its own root, views and read-only
// setting. The first failure ends the walk; what was written stays.
#include "registry/method_call.h"
#include "util/scratch_buffer.h"
#include "util/local_buffer.h"

namespace win32_reg {

namespace {

// One buffer of the walk on the source's heap: a level holds one for the names it reads and
// one for the data.
using CopyBuffer = LocalBuffer<InlineBuffer256>;

// The registry nests keys at most MAX_KEY_DEPTH levels deep, so a walk gets further only when
// the destination lies inside the source's tree and every level copied adds one more below.
// Without a bound such a copy would recurse until the stack overflows (Wine does not bound
// the depth).
constexpr uint32_t MAX_COPY_DEPTH = MAX_KEY_DEPTH;

Status CopyLevel(Object source, HKEY sourceKey, Object destination, HKEY destinationKey,
                 uint32_t depth);

// Copies the key's values, in the source's index order, each under its name.
Status CopyValues(Object source, HKEY sourceKey, Object destination, HKEY destinationKey,
                  CopyBuffer& name, CopyBuffer& data) {
    uint32_t count = 0;
    Status status = CallMethod<GetValueCount, method_pos::GetValueCount>(source, &count, sourceKey);
    if (Failed(status)) {
        return status;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameSize = 0;
        status = CallMethod<GetValueNameByIndex, method_pos::GetValueNameByIndex>(
            source, &nameSize, sourceKey, i, static_cast<char*>(nullptr), 0u);
        if (Failed(status)) {
            return status;
        }
        auto* nameText = reinterpret_cast<char*>(name.EnsureSize(nameSize));
        if (nameText == nullptr) {
            return ERR_NO_MEMORY;
        }
        status = CallMethod<GetValueNameByIndex, method_pos::GetValueNameByIndex>(
            source, static_cast<uint32_t*>(nullptr), sourceKey, i, nameText, nameSize);
        if (Failed(status)) {
            return status;
        }

        // The data is read by the name just read, not by the index again: a value written or
        // removed meanwhile shifts the indexes, and the name would travel with another
        // value's data.
        uint32_t dataSize = 0;
        status = CallMethod<GetValue, method_pos::GetValue>(
            source, &dataSize, sourceKey, static_cast<const char*>(nameText),
            static_cast<uint32_t*>(nullptr), static_cast<void*>(nullptr), 0u);
        if (Failed(status)) {
            return status;
        }
        uint8_t* bytes = data.EnsureSize(dataSize);
        if (bytes == nullptr) {
            return ERR_NO_MEMORY;
        }
        // Type 0 reads raw and reports the host type of what the registry holds. The bytes
        // written are those the read delivered: a value that shrank since the size query
        // must not carry the buffer's stale tail along.
        uint32_t valueType = 0;
        uint32_t readSize = 0;
        status = CallMethod<GetValue, method_pos::GetValue>(
            source, &readSize, sourceKey, static_cast<const char*>(nameText), &valueType,
            static_cast<void*>(bytes), dataSize);
        if (Failed(status)) {
            return status;
        }
        status = CallMethod<SetValue, method_pos::SetValue>(
            destination, destinationKey, static_cast<const char*>(nameText), valueType,
            static_cast<const void*>(bytes), readSize);
        if (Failed(status)) {
            return status;
        }
    }
    return 0;
}

// Copies the sub-key at `index`: opens it on the source, opens or creates it on the
// destination, and descends.
Status CopySubKey(Object source, HKEY sourceKey, Object destination, HKEY destinationKey,
                  uint32_t index, CopyBuffer& name, uint32_t depth) {
    if (depth > MAX_COPY_DEPTH) {
        return ERR_BAD_PARAMETER;
    }
    uint32_t nameSize = 0;
    Status status = CallMethod<GetKeyNameByIndex, method_pos::GetKeyNameByIndex>(
        source, &nameSize, sourceKey, index, static_cast<char*>(nullptr), 0u, 0u);
    if (Failed(status)) {
        return status;
    }
    auto* nameText = reinterpret_cast<char*>(name.EnsureSize(nameSize));
    if (nameText == nullptr) {
        return ERR_NO_MEMORY;
    }
    status = CallMethod<GetKeyNameByIndex, method_pos::GetKeyNameByIndex>(
        source, static_cast<uint32_t*>(nullptr), sourceKey, index, nameText, nameSize, 0u);
    if (Failed(status)) {
        return status;
    }

    HKEY sourceSubKey = nullptr;
    HKEY destinationSubKey = nullptr;
    status = CallMethod<OpenKey, method_pos::OpenKey>(source, &sourceSubKey, sourceKey,
                                                      static_cast<const char*>(nameText), 0u);
    const bool sourceOpen = !Failed(status);
    bool destinationOpen = false;
    if (sourceOpen) {
        // A created key (WARN_KEY_CREATED) is as good as an existing one.
        status = CallMethod<OpenKey, method_pos::OpenKey>(destination, &destinationSubKey,
                                                          destinationKey,
                                                          static_cast<const char*>(nameText), 1u);
        destinationOpen = !Failed(status);
    }
    // The levels above hold no name block while the walk is deeper down.
    name.Release();
    if (sourceOpen && destinationOpen) {
        status = CopyLevel(source, sourceSubKey, destination, destinationSubKey, depth);
    }
    // The closes tidy up after a failure too; each side's last error keeps the failure's.
    const int32_t sourceError = StateOf(source)->lastWinError;
    const int32_t destinationError = StateOf(destination)->lastWinError;
    if (destinationOpen) {
        CallMethod<CloseKey, method_pos::CloseKey>(destination, destinationSubKey);
    }
    if (sourceOpen) {
        CallMethod<CloseKey, method_pos::CloseKey>(source, sourceSubKey);
    }
    if (Failed(status)) {
        StateOf(source)->lastWinError = sourceError;
        StateOf(destination)->lastWinError = destinationError;
        return status;
    }
    return 0;
}

Status CopyLevel(Object source, HKEY sourceKey, Object destination, HKEY destinationKey,
                 uint32_t depth) {
    // Both grow on the source's heap; the data buffer gives its block back first.
    CopyBuffer name(source);
    CopyBuffer data(source);
    Status status = CopyValues(source, sourceKey, destination, destinationKey, name, data);
    if (Failed(status)) {
        return status;
    }
    uint32_t count = 0;
    status = CallMethod<GetKeyCount, method_pos::GetKeyCount>(source, &count, sourceKey);
    for (uint32_t j = 0; j < count && !Failed(status); ++j) {
        status = CopySubKey(source, sourceKey, destination, destinationKey, j, name, depth + 1);
    }
    return Failed(status) ? status : 0;
}

}  // namespace

Status CopyKeyTree(Object source, HKEY sourceKey, Object destination, HKEY destinationKey) {
    return CopyLevel(source, sourceKey, destination, destinationKey, 0);
}

}  // namespace win32_reg

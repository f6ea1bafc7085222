#include "value_reader.h"

#include <algorithm>

#include "encoding.h"
#include "frame/status.h"
#include "registry/interface.h"

namespace tessel_reg {
namespace {

namespace vt = win32_reg::value_type;
using win32_reg::ERR_BUFFER_TOO_SMALL;
using win32_reg::ERR_TYPE_MISMATCH;
using win32_reg::Failed;

// A value that keeps growing between its size query and its read gives up after this many
// reads.
constexpr int kReadAttempts = 8;

}  // namespace

ReadBytes ReadValueBytes(const tessel::RegistryObject& registry, HKEY key, const char* name,
                         uint32_t requestedId) {
    ReadBytes out;
    uint32_t size = 0;
    uint32_t typeId = requestedId;
    tessel::Status status = registry.GetValue(&size, key, name, &typeId, nullptr, 0);
    if (Failed(status)) {
        out.failure = FailureOf(registry, status);
        return out;
    }
    // A buffer that is given has room for one character of the requested form.
    const uint32_t minimum = requestedId == vt::WideText ? 2 : 1;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        std::vector<std::byte> buffer(std::max(size, minimum));
        const auto capacity = static_cast<uint32_t>(buffer.size());
        uint32_t read = 0;
        typeId = requestedId;
        status = registry.GetValue(&read, key, name, &typeId, buffer.data(), capacity);
        if (status == ERR_BUFFER_TOO_SMALL && read > capacity) {
            size = read;
            continue;
        }
        if (Failed(status)) {
            break;
        }
        buffer.resize(std::min(read, capacity));
        out.typeId = typeId;
        out.size = read;
        out.bytes = std::move(buffer);
        return out;
    }
    out.failure = FailureOf(registry, status);
    return out;
}

ReadShown ReadForListing(const tessel::RegistryObject& registry, HKEY key, const std::string& name,
                         bool emptyNameAnyType) {
    ReadShown out;
    const bool byTextId = name.empty() && !emptyNameAnyType;
    ReadBytes raw =
        ReadValueBytes(registry, key, name.c_str(), byTextId ? vt::AnsiText : vt::Default);
    if (raw.failure) {
        out.failure = raw.failure;
        return out;
    }
    if (raw.typeId != vt::AnsiText) {
        out.value = ShowValue(Utf8FromAnsi(name), raw.typeId, raw.size, raw.bytes);
        return out;
    }
    ReadBytes wide = ReadValueBytes(registry, key, name.c_str(), vt::WideText);
    if (!wide.failure) {
        out.value = ShowValue(Utf8FromAnsi(name), wide.typeId, wide.size, wide.bytes);
    } else if (byTextId && wide.failure->status == ERR_TYPE_MISMATCH) {
        // Read through the text id, a type without a host id keeps that id: it is what a raw
        // read reports as id 1.
        out.value = ShowValue(Utf8FromAnsi(name), vt::Default, raw.size, raw.bytes);
    } else {
        out.failure = wide.failure;
    }
    return out;
}

}  // namespace tessel_reg

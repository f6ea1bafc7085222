// The serializer of the root interface. A sample object is written as a 16-byte header
// (magic "TSO1", interface id, payload length, FNV-1a hash of the payload; four
// little-endian 32-bit words) followed by the payload.
#include <cstring>
#include <vector>

#include "frame/status.h"
#include "host_state.h"
#include "object_table.h"
#include "table_functions.h"
#include "host_lock.h"

namespace tessel {
namespace {

using win32_reg::ERR_BAD_PARAMETER;
using win32_reg::ERR_BUFFER_TOO_SMALL;
using win32_reg::ERR_NOT_IMPLEMENTED;
using win32_reg::Failed;

constexpr uint32_t MAGIC = 0x314f5354;  // "TSO1"
constexpr uint32_t HEADER_BYTES = 16;
constexpr uint32_t ALL_PARTS = 0xFFFFFFFFu;
constexpr uint32_t MODE = 3;

uint32_t Hash(const std::byte* bytes, size_t count) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < count; ++i) {
        hash = (hash ^ static_cast<uint32_t>(bytes[i])) * 16777619u;
    }
    return hash;
}

uint32_t Word(const std::byte* bytes, int index) {
    uint32_t word;
    std::memcpy(&word, bytes + 4 * index, 4);
    return word;
}

}  // namespace

// Only the arguments 0xFFFFFFFF and 3 are served (else ERR_BAD_PARAMETER); objects other
// than samples give ERR_NOT_IMPLEMENTED. A buffer too small (or null) gets nothing and the
// count receives the size needed.
Status SerializeObject(Object root, Object object, uint32_t allParts, void* buffer, uint32_t size,
                       uint32_t* outCount, uint32_t mode) noexcept {
    const HostLock lock;
    HostState* host = RootHost(root);
    if (host == nullptr || allParts != ALL_PARTS || mode != MODE) {
        return ERR_BAD_PARAMETER;
    }
    if (Status refusal = host->Refusal(HostObserver::Operation::SerializeObject); Failed(refusal)) {
        return refusal;
    }
    ObjectRecord* record = FindObject(object);
    if (record == nullptr) {
        return ERR_BAD_PARAMETER;
    }
    if (record->kind != ObjectKind::Sample) {
        return ERR_NOT_IMPLEMENTED;
    }
    const std::vector<std::byte>& payload = record->payload;
    uint32_t length = static_cast<uint32_t>(payload.size());
    uint32_t needed = HEADER_BYTES + length;
    if (outCount != nullptr) {
        *outCount = needed;
    }
    if (buffer == nullptr || size < needed) {
        return ERR_BUFFER_TOO_SMALL;
    }
    const uint32_t header[4] = {MAGIC, record->interfaceId, length,
                                Hash(payload.data(), payload.size())};
    std::memcpy(buffer, header, HEADER_BYTES);
    if (length != 0) {
        std::memcpy(static_cast<std::byte*>(buffer) + HEADER_BYTES, payload.data(), length);
    }
    return 0;
}

// The target must be a live sample; bytes that are not a complete sample form leave it as it
// was and give ERR_BAD_PARAMETER.
Status DeserializeObject(Object root, Object* target, const void* bytes, uint32_t count,
                         uint32_t reserved) noexcept {
    const HostLock lock;
    HostState* host = RootHost(root);
    if (host == nullptr || target == nullptr || reserved != 0) {
        return ERR_BAD_PARAMETER;
    }
    if (Status refusal = host->Refusal(HostObserver::Operation::DeserializeObject);
        Failed(refusal)) {
        return refusal;
    }
    ObjectRecord* record = FindObject(*target);
    if (record == nullptr) {
        return ERR_BAD_PARAMETER;
    }
    if (record->kind != ObjectKind::Sample) {
        return ERR_NOT_IMPLEMENTED;
    }
    if (bytes == nullptr || count < HEADER_BYTES) {
        return ERR_BAD_PARAMETER;
    }
    const auto* data = static_cast<const std::byte*>(bytes);
    uint32_t length = Word(data, 2);
    if (Word(data, 0) != MAGIC || Word(data, 1) != record->interfaceId ||
        length != count - HEADER_BYTES || Word(data, 3) != Hash(data + HEADER_BYTES, length)) {
        return ERR_BAD_PARAMETER;
    }
    record->payload.assign(data + HEADER_BYTES, data + count);
    return 0;
}

}  // namespace tessel

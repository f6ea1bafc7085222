#include "key_walk.h"

#include "frame/status.h"
#include "registry/interface.h"

namespace tessel_reg {
namespace {

using win32_reg::Failed;

// A name buffer for the longest name the module reads (PROP_MAX_NAME_LEN) and its zero; the
// name's own size query would cost the enumeration a second walk.
std::vector<char> NameBuffer(const tessel::RegistryObject& registry) {
    auto [status, maxName] = registry.MaxNameLen();
    return std::vector<char>(
        (Failed(status) || maxName == 0 ? win32_reg::MAX_NAME_LEN : maxName) + 1, '\0');
}

uint32_t Capacity(const std::vector<char>& buffer) {
    return static_cast<uint32_t>(buffer.size());
}

// Counts the names with count(&n), then reads each index with nameAt(&size, index, buffer,
// capacity) into one buffer; the first failure ends the walk.
template <typename Count, typename NameAt>
Names WalkNames(const tessel::RegistryObject& registry, Count count, NameAt nameAt) {
    Names out;
    uint32_t total = 0;
    tessel::Status status = count(&total);
    if (Failed(status)) {
        out.failure = FailureOf(registry, status);
        return out;
    }
    std::vector<char> buffer = NameBuffer(registry);
    for (uint32_t index = 0; index < total; ++index) {
        uint32_t size = 0;
        buffer[0] = '\0';
        status = nameAt(&size, index, buffer.data(), Capacity(buffer));
        if (Failed(status)) {
            out.failure = FailureOf(registry, status);
            return out;
        }
        out.names.emplace_back(buffer.data());
    }
    return out;
}

}  // namespace

Names ValueNames(const tessel::RegistryObject& registry, HKEY key) {
    return WalkNames(
        registry, [&](uint32_t* count) { return registry.GetValueCount(count, key); },
        [&](uint32_t* size, uint32_t index, char* buffer, uint32_t capacity) {
            return registry.GetValueNameByIndex(size, key, index, buffer, capacity);
        });
}

Names SubKeyNames(const tessel::RegistryObject& registry, HKEY key) {
    return WalkNames(
        registry, [&](uint32_t* count) { return registry.GetKeyCount(count, key); },
        [&](uint32_t* size, uint32_t index, char* buffer, uint32_t capacity) {
            return registry.GetKeyNameByIndex(size, key, index, buffer, capacity);
        });
}

}  // namespace tessel_reg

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

}  // namespace

Names ValueNames(const tessel::RegistryObject& registry, HKEY key) {
    Names out;
    uint32_t count = 0;
    tessel::Status status = registry.GetValueCount(&count, key);
    if (Failed(status)) {
        out.failure = FailureOf(registry, status);
        return out;
    }
    std::vector<char> buffer = NameBuffer(registry);
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t size = 0;
        buffer[0] = '\0';
        status = registry.GetValueNameByIndex(&size, key, index, buffer.data(), Capacity(buffer));
        if (Failed(status)) {
            out.failure = FailureOf(registry, status);
            return out;
        }
        out.names.emplace_back(buffer.data());
    }
    return out;
}

Names SubKeyNames(const tessel::RegistryObject& registry, HKEY key) {
    Names out;
    uint32_t count = 0;
    tessel::Status status = registry.GetKeyCount(&count, key);
    if (Failed(status)) {
        out.failure = FailureOf(registry, status);
        return out;
    }
    std::vector<char> buffer = NameBuffer(registry);
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t size = 0;
        buffer[0] = '\0';
        status = registry.GetKeyNameByIndex(&size, key, index, buffer.data(), Capacity(buffer));
        if (Failed(status)) {
            out.failure = FailureOf(registry, status);
            return out;
        }
        out.names.emplace_back(buffer.data());
    }
    return out;
}

}  // namespace tessel_reg

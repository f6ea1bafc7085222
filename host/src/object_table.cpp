#include "object_table.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "host_state.h"

namespace tessel {
namespace {

struct LiveTable {
    std::mutex mutex;
    std::unordered_map<uintptr_t, ObjectRecord*> objects;
    std::vector<HostState*> hosts;
};

LiveTable& Live() {
    static LiveTable table;
    return table;
}

uintptr_t AddressOf(const void* address) {
    return reinterpret_cast<uintptr_t>(address);
}

}  // namespace

void AddLiveObject(ObjectRecord* object) {
    LiveTable& live = Live();
    std::lock_guard lock(live.mutex);
    live.objects[AddressOf(&object->handle)] = object;
}

void RemoveLiveObject(ObjectRecord* object) {
    LiveTable& live = Live();
    std::lock_guard lock(live.mutex);
    live.objects.erase(AddressOf(&object->handle));
}

ObjectRecord* FindObject(const void* address) {
    if (address == nullptr) {
        return nullptr;
    }
    LiveTable& live = Live();
    std::lock_guard lock(live.mutex);
    auto it = live.objects.find(AddressOf(address));
    return it == live.objects.end() ? nullptr : it->second;
}

ObjectRecord* FindSelf(const void* address) {
    if (ObjectRecord* object = FindObject(address)) {
        return object;
    }
    constexpr uintptr_t secondWord = offsetof(ObjectHandle, system);
    uintptr_t value = AddressOf(address);
    if (value < secondWord) {
        return nullptr;
    }
    LiveTable& live = Live();
    std::lock_guard lock(live.mutex);
    auto it = live.objects.find(value - secondWord);
    return it == live.objects.end() ? nullptr : it->second;
}

void AddLiveHost(HostState* host) {
    LiveTable& live = Live();
    std::lock_guard lock(live.mutex);
    live.hosts.push_back(host);
}

void RemoveLiveHost(HostState* host) {
    LiveTable& live = Live();
    std::lock_guard lock(live.mutex);
    live.hosts.erase(std::remove(live.hosts.begin(), live.hosts.end(), host), live.hosts.end());
}

HostState* LatestHost() {
    LiveTable& live = Live();
    std::lock_guard lock(live.mutex);
    return live.hosts.empty() ? nullptr : live.hosts.back();
}

}  // namespace tessel

// Host construction, teardown, its observer and queries.
#include "tessel/host.h"

#include <cstdlib>
#include <string>

#include "host_state.h"
#include "object_table.h"
#include "host_lock.h"

namespace tessel {

// TESSEL_TRACE_LEVEL in the environment sets the print level of a new host's trace sink.
Host::Host() : state_(std::make_unique<HostState>()) {
    // Held until the host is complete and listed, so other threads that take the lock do not find
    // it half built.
    const HostLock lock;
    // Made first, so the root has the lowest serial; the destructor relies on this when it closes
    // from the highest serial down.
    state_->root = state_->NewObject(ObjectKind::Root, IID_ROOT, RootTable(), nullptr);
    if (const char* level = std::getenv("TESSEL_TRACE_LEVEL")) {
        // Text that does not start with a number gives level 0, as strtoul returns.
        state_->trace.SetPrintLevel(static_cast<uint32_t>(std::strtoul(level, nullptr, 10)));
    }
    AddLiveHost(state_.get());
}

// Takes things down in order of dependence: objects first, while their OnClose code is still
// loaded, then the root, the interfaces and at last the modules. The host stays listed until the
// end, so callbacks can still reach it.
Host::~Host() {
    const HostLock lock;
    HostState& state = *state_;
    // Newest first, so that children go before the objects that made them.
    while (state.objects.size() > 1) {
        // Looked up afresh each round, because Close may remove children and OnClose may create
        // further objects.
        ObjectRecord* newest = std::prev(state.objects.end())->second.get();
        // Close refuses an object that is already closing, so without this branch the loop would
        // not end.
        if (newest->closing) {  // only when torn down from inside its own OnClose
            state.Bury(newest);
            continue;
        }
        state.Close(newest);
    }
    ObjectRecord* root = state.root;
    // Close denies the root, so its remaining blocks are released and reported here.
    state.heap.ReleaseOwner(&root->handle, state.Describe(root));
    RemoveLiveObject(root);
    state.objects.clear();
    state.interfaces.clear();
    for (auto& [module, references] : state.modules) {
        // One FreeLibrary for each successful LoadImage of the module, since Windows counts the
        // loads.
        for (int i = 0; i < references; ++i) {
            FreeLibrary(module);
        }
    }
    RemoveLiveHost(state_.get());
}

Object Host::root() const {
    const HostLock lock;
    return &state_->root->handle;
}

// Null for an unknown id. The pointer refers to the host's own entry and ends with it, for
// instance when Unload drops the interfaces of its module.
const Host::Interface* Host::FindInterface(uint32_t interfaceId) const {
    const HostLock lock;
    auto it = state_->interfaces.find(interfaceId);
    return it == state_->interfaces.end() ? nullptr : it->second.get();
}

void Host::SetObserver(HostObserver* observer) {
    const HostLock lock;
    state_->observer = observer;
    state_->trace.SetObserver(observer);
}

Status HostState::Refusal(HostObserver::Operation operation) const {
    return observer != nullptr ? observer->Refusal(operation) : 0;
}

std::optional<uint32_t> HostState::PlatformLevel() const {
    constexpr uint32_t level = 4;
    return observer != nullptr ? observer->PlatformLevel(level) : level;
}

// The object table spans all hosts of the process, so finding the handle is not enough; the record
// must also name this host.
bool Host::IsLive(Object o) const {
    const HostLock lock;
    ObjectRecord* object = FindObject(o);
    return object != nullptr && object->host == state_.get();
}

std::optional<uint32_t> Host::InterfaceOf(Object o) const {
    const HostLock lock;
    ObjectRecord* object = FindObject(o);
    if (object == nullptr || object->host != state_.get()) {
        return std::nullopt;
    }
    return object->interfaceId;
}

// Null has two meanings: the handle is not a live object of this host, or the object has no
// parent, as with the root and objects from CreateObject.
Object Host::ParentOf(Object o) const {
    const HostLock lock;
    ObjectRecord* object = FindObject(o);
    if (object == nullptr || object->host != state_.get() || object->parent == nullptr) {
        return nullptr;
    }
    return &object->parent->handle;
}

// Includes the root, so a new host answers 1.
size_t Host::LiveObjects() const {
    const HostLock lock;
    return state_->objects.size();
}

// Needs no host lock, because the heap guards its methods with its own mutex. The reference is
// valid as long as the host.
Heap& Host::heap() {
    return state_->heap;
}

TraceSink& Host::trace() {
    return state_->trace;
}

}  // namespace tessel

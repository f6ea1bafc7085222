// Object life: creation, readiness, closing.
#include <cstdio>
#include <new>
#include <string>

#include "frame/status.h"
#include "host_state.h"
#include "object_table.h"
#include "tessel/host.h"
#include "host_lock.h"

namespace tessel {
namespace {

using win32_reg::ERR_ACCESS_DENIED;
using win32_reg::ERR_BAD_PARAMETER;
using win32_reg::ERR_NO_MEMORY;
using win32_reg::ERR_NOT_IMPLEMENTED;
using win32_reg::Failed;

// Null covers an object without an interface, a lifecycle table that is too short and an empty
// slot; callers take it as nothing to run. A negative position turns into a huge size_t and also
// gives null.
LifecycleFn LifecycleAt(const ObjectRecord* object, int position) {
    if (object->iface == nullptr) {
        return nullptr;
    }
    std::span<const LifecycleFn> lifecycle = object->iface->lifecycle;
    return static_cast<size_t>(position) < lifecycle.size()
               ? lifecycle[static_cast<size_t>(position)]
               : nullptr;
}

// Children still open, then the object's own blocks, then the object itself.
void Destroy(HostState& host, ObjectRecord* object) {
    size_t leftOpen = 0;
    // Searches again from the newest object each time, since closing a child can remove its own
    // descendants and run OnClose.
    for (;;) {
        ObjectRecord* child = nullptr;
        for (auto it = host.objects.rbegin(); it != host.objects.rend(); ++it) {
            // A child that is already closing is being handled further up the call stack.
            if (it->second->parent == object && !it->second->closing) {
                child = it->second.get();
                break;
            }
        }
        if (child == nullptr) {
            break;
        }
        ++leftOpen;
        host.Close(child);
    }
    if (leftOpen != 0) {
        host.heap.ReportError("leak: " + host.Describe(object) + " closed with " +
                              std::to_string(leftOpen) + " child object(s) still open");
    }
    // The characters are a heap block owned by the string itself; freeing them first keeps
    // ReleaseOwner from reporting a leak for every string.
    if (object->kind == ObjectKind::String) {
        host.heap.Free(&object->handle, object->text.chars);
        object->text = {};
    }
    // Must precede Bury: the blocks are found by the handle's address, and the description needs
    // the record.
    host.heap.ReleaseOwner(&object->handle, host.Describe(object));
    host.Bury(object);
}

}  // namespace

// Registers the object with this host and in the process-wide table. The returned pointer stays
// valid when the map changes, because the map holds only a unique_ptr to the record.
ObjectRecord* HostState::NewObject(ObjectKind kind, uint32_t interfaceId, const AnyFn* methods,
                                   ObjectRecord* parent) {
    auto object = std::make_unique<ObjectRecord>();
    object->handle = {methods, SystemTable(), nullptr};
    object->host = this;
    object->kind = kind;
    object->interfaceId = interfaceId;
    object->parent = parent;
    // Serials only rise, so the order of the map is the order of creation, which closing newest
    // first depends on.
    object->serial = nextSerial++;
    ObjectRecord* raw = object.get();
    objects.emplace(raw->serial, std::move(object));
    AddLiveObject(raw);
    return raw;
}

void HostState::Bury(ObjectRecord* object) {
    RemoveLiveObject(object);
    auto it = objects.find(object->serial);
    std::unique_ptr<ObjectRecord> record = std::move(it->second);
    objects.erase(it);
    record->record.reset();
    record->payload = {};
    record->hostBools.clear();
    closed.push_back(std::move(record));
    if (closed.size() > CLOSED_KEPT) {
        closed.pop_front();
    }
}

// Requires a non-null out, which stays null unless creation succeeds. The parent may be null.
Status HostState::CreateRegistered(uint32_t interfaceId, ObjectRecord* parent, Object* out) {
    *out = nullptr;
    auto it = interfaces.find(interfaceId);
    if (it == interfaces.end()) {
        return ERR_NOT_IMPLEMENTED;
    }
    const Host::Interface* iface = it->second.get();
    std::unique_ptr<std::byte[]> record;
    try {
        // Allocated before the object exists, so running out of memory leaves nothing to undo. It
        // does not come from the host's heap and so is not part of its counts or injected
        // failures.
        record = std::make_unique<std::byte[]>(iface->recordSize);  // zeroed
    } catch (const std::bad_alloc&) {
        return ERR_NO_MEMORY;
    }
    ObjectRecord* object =
        NewObject(ObjectKind::Registered, interfaceId, iface->methods.data(), parent);
    object->iface = iface;
    object->record = std::move(record);
    // The record must be attached before OnCreate runs, as the callback gets only the handle.
    object->handle.data = object->record.get();
    Status status = 0;
    if (LifecycleFn onCreate = LifecycleAt(object, lifecycle_pos::OnCreate)) {
        status = onCreate(&object->handle);
    }
    if (Failed(status)) {
        // Set by hand because Close is bypassed: OnClose does not run for an object whose OnCreate
        // failed, and a nested Close is refused. Destroy still removes children and blocks that
        // OnCreate left.
        object->closing = true;
        Destroy(*this, object);
        return status;
    }
    *out = &object->handle;
    return status;
}

// Runs the object's own OnClose before its children are closed. A failing status is returned, but
// the object is destroyed all the same.
Status HostState::Close(ObjectRecord* object) {
    if (object->kind == ObjectKind::Root) {
        return ERR_ACCESS_DENIED;
    }
    if (object->closing) {
        return ERR_BAD_PARAMETER;
    }
    // Set before the callback, so that closing the same object again from OnClose gets
    // ERR_BAD_PARAMETER instead of recursing.
    object->closing = true;
    Status status = 0;
    if (LifecycleFn onClose = LifecycleAt(object, lifecycle_pos::OnClose)) {
        status = onClose(&object->handle);
    }
    Destroy(*this, object);
    return status;
}

std::string HostState::Describe(const ObjectRecord* object) const {
    char text[64];
    // At most 48 characters: 9 of text, 16 hex digits, 12 of text, 10 decimal digits and the
    // bracket.
    std::snprintf(text, sizeof text, "object 0x%llx (interface %u)",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&object->handle)),
                  object->interfaceId);
    return text;
}

Status Host::CreateObject(uint32_t interfaceId, Object* out) {
    const HostLock lock;
    if (out == nullptr) {
        return ERR_BAD_PARAMETER;
    }
    return state_->CreateRegistered(interfaceId, nullptr, out);
}

// An object without OnReady counts as ready and gives 0. No state is kept, so a second call runs
// the callback again.
Status Host::ReadyObject(Object o) {
    const HostLock lock;
    ObjectRecord* object = FindObject(o);
    if (object == nullptr || object->host != state_.get()) {
        return ERR_BAD_PARAMETER;
    }
    LifecycleFn onReady = LifecycleAt(object, lifecycle_pos::OnReady);
    return onReady != nullptr ? onReady(o) : 0;
}

Status Host::CloseObject(Object o) {
    const HostLock lock;
    ObjectRecord* object = FindObject(o);
    if (object == nullptr || object->host != state_.get()) {
        return ERR_BAD_PARAMETER;
    }
    return state_->Close(object);
}

// A handle that is not a live object of this host is ignored without notice.
void Host::SetHostBool(Object o, uint32_t id, bool value) {
    const HostLock lock;
    ObjectRecord* object = FindObject(o);
    if (object != nullptr && object->host == state_.get()) {
        object->hostBools[id] = value;
    }
}

// Returns the whole table, not the method, once the slot at position is known to exist and be
// filled.
const AnyFn* Host::MethodTable(Object o, int position) const {
    const HostLock lock;
    ObjectRecord* object = FindObject(o);
    if (object == nullptr || object->host != state_.get() || position < 0) {
        return nullptr;
    }
    // Objects without a registered interface use a host table, which carries no length of its own,
    // so the fixed size bounds it.
    size_t count = object->iface != nullptr ? object->iface->methods.size()
                                            : static_cast<size_t>(HOST_TABLE_SIZE);
    const AnyFn* table = object->handle.methods;
    if (static_cast<size_t>(position) >= count || table == nullptr || table[position] == nullptr) {
        return nullptr;
    }
    return table;
}

}  // namespace tessel

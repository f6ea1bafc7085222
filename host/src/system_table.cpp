// The system table that every object's handle carries. The first argument of each
// operation is the object acted for, as its handle or as the address of the handle's second
// word; it is looked up among the live handles and never dereferenced.
#include <cstdio>
#include <string>

#include "frame/status.h"
#include "host_state.h"
#include "object_table.h"
#include "table_functions.h"
#include "host_lock.h"

namespace tessel {
namespace {

using win32_reg::ERR_ACCESS_DENIED;
using win32_reg::ERR_BAD_PARAMETER;
using win32_reg::ERR_NOT_IMPLEMENTED;
using win32_reg::ERR_TYPE_MISMATCH;
using win32_reg::Failed;

// A heap operation through a pointer that is no live object: recorded on the most recent
// host's heap, as no owner can be named.
Status UnknownOwner(const char* operation, const void* self) {
    if (HostState* host = LatestHost()) {
        char text[96];
        std::snprintf(text, sizeof text, "unknown owner: %s through 0x%llx", operation,
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(self)));
        host->heap.ReportError(text);
    }
    return ERR_BAD_PARAMETER;
}

int32_t GetBoolProperty(SystemSelf self, uint32_t propertyId) noexcept {
    const HostLock lock;
    ObjectRecord* object = FindSelf(self);
    if (object == nullptr) {
        return 0;
    }
    auto it = object->hostBools.find(propertyId);
    return it != object->hostBools.end() && it->second ? 1 : 0;
}

// ERR_BAD_PARAMETER when other is no live object, ERR_TYPE_MISMATCH when it is one of
// another interface. The flag does not change the answer; the observer of the host of the
// object acted for hears of the call.
Status CheckInterface(SystemSelf self, const void* other, uint32_t interfaceId, uint32_t reserved1,
                      uint32_t reserved2, uint32_t flag) noexcept {
    const HostLock lock;
    ObjectRecord* object = FindObject(other);
    Status status = 0;
    if (object == nullptr) {
        status = ERR_BAD_PARAMETER;
    } else if (object->interfaceId != interfaceId) {
        status = ERR_TYPE_MISMATCH;
    }
    if (ObjectRecord* acting = FindSelf(self); acting != nullptr && acting->host->observer) {
        acting->host->observer->InterfaceChecked(&acting->handle, other, interfaceId, reserved1,
                                                 reserved2, flag, status);
    }
    return status;
}

Status IsValidObject(SystemSelf /*self*/, const void* other) noexcept {
    const HostLock lock;
    return FindObject(other) != nullptr ? 0 : ERR_BAD_PARAMETER;
}

Status CloseObject(SystemSelf self) noexcept {
    const HostLock lock;
    ObjectRecord* object = FindSelf(self);
    if (object == nullptr) {
        return ERR_BAD_PARAMETER;
    }
    if (object->kind == ObjectKind::Root) {
        return ERR_ACCESS_DENIED;
    }
    return object->host->Close(object);
}

// Tokens, strings, samples and objects of registered interfaces; the child is the caller's
// to close with CloseObject.
Status CreateChildObject(SystemSelf self, Object* outObject, uint32_t interfaceId,
                         uint32_t /*reserved1*/, uint32_t /*reserved2*/) noexcept {
    const HostLock lock;
    if (outObject == nullptr) {
        return ERR_BAD_PARAMETER;
    }
    *outObject = nullptr;
    ObjectRecord* parent = FindSelf(self);
    if (parent == nullptr) {
        return ERR_BAD_PARAMETER;
    }
    HostState* host = parent->host;
    ObjectRecord* child = nullptr;
    switch (interfaceId) {
        case IID_TOKEN:
            if (Status refusal = host->Refusal(HostObserver::Operation::CreateToken);
                Failed(refusal)) {
                return refusal;
            }
            child = host->NewObject(ObjectKind::Token, IID_TOKEN, TokenTable(), parent);
            break;
        case IID_STRING:
            child = host->NewObject(ObjectKind::String, IID_STRING, StringTable(), parent);
            break;
        case IID_SAMPLE:
            child = host->NewObject(ObjectKind::Sample, IID_SAMPLE, SampleTable(), parent);
            break;
        default:
            return host->CreateRegistered(interfaceId, parent, outObject);
    }
    *outObject = &child->handle;
    return 0;
}

Status MemAlloc(SystemSelf self, void** outBlock, uint32_t size) noexcept {
    const HostLock lock;
    ObjectRecord* object = FindSelf(self);
    if (object == nullptr) {
        if (outBlock != nullptr) {
            *outBlock = nullptr;
        }
        return UnknownOwner("MemAlloc", self);
    }
    return object->host->heap.Alloc(&object->handle, outBlock, size);
}

Status MemRealloc(SystemSelf self, void** outBlock, void* oldBlock, uint32_t size) noexcept {
    const HostLock lock;
    ObjectRecord* object = FindSelf(self);
    if (object == nullptr) {
        if (outBlock != nullptr) {
            *outBlock = nullptr;
        }
        return UnknownOwner("MemRealloc", self);
    }
    return object->host->heap.Realloc(&object->handle, outBlock, oldBlock, size);
}

Status MemFree(SystemSelf self, void* block) noexcept {
    const HostLock lock;
    ObjectRecord* object = FindSelf(self);
    if (object == nullptr) {
        return UnknownOwner("MemFree", self);
    }
    return object->host->heap.Free(&object->handle, block);
}

Status GetStringProperty(SystemSelf self, void* /*reserved*/, uint32_t propertyId, char* buffer,
                         uint32_t size, int32_t codePage) noexcept {
    const HostLock lock;
    ObjectRecord* object = FindSelf(self);
    if (object == nullptr) {
        return ERR_BAD_PARAMETER;
    }
    if (object->kind != ObjectKind::Token) {
        return ERR_NOT_IMPLEMENTED;
    }
    return TokenStringProperty(object, propertyId, buffer, size, codePage);
}

}  // namespace

const AnyFn* SystemTable() {
    static const std::array<AnyFn, HOST_TABLE_SIZE> table = [] {
        std::array<AnyFn, HOST_TABLE_SIZE> t = StubTable();
        t[system_pos::GetBoolProperty] = ToAnyFn(&GetBoolProperty);
        t[system_pos::CheckInterface] = ToAnyFn(&CheckInterface);
        t[system_pos::IsValidObject] = ToAnyFn(&IsValidObject);
        t[system_pos::CloseObject] = ToAnyFn(&CloseObject);
        t[system_pos::CreateChildObject] = ToAnyFn(&CreateChildObject);
        t[system_pos::MemAlloc] = ToAnyFn(&MemAlloc);
        t[system_pos::MemRealloc] = ToAnyFn(&MemRealloc);
        t[system_pos::MemFree] = ToAnyFn(&MemFree);
        t[system_pos::GetStringProperty] = ToAnyFn(&GetStringProperty);
        return t;
    }();
    return table.data();
}

}  // namespace tessel

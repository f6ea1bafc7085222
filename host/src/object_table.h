// The process-wide table of live host objects and of live hosts.
#pragma once

#include <cstdint>

namespace tessel {

struct HostState;
struct ObjectRecord;

void AddLiveObject(ObjectRecord* object);
void RemoveLiveObject(ObjectRecord* object);
// The object whose handle is exactly at address, or null. Never dereferences address.
ObjectRecord* FindObject(const void* address);
// As FindObject, also accepting the address of a handle's second word (handle + 8), the
// form scratch buffers pass to the heap operations.
ObjectRecord* FindSelf(const void* address);

void AddLiveHost(HostState* host);
void RemoveLiveHost(HostState* host);
// The most recently created host still alive, or null: where the trace function and the
// heap record what comes from an unknown object.
HostState* LatestHost();

}  // namespace tessel
